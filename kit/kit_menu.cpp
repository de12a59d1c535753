#include "kit/kit_menu.h"

int KIT_MENU::show(const juce::PopupMenu::Options& options)
{
    // The show is synchronous: once it returns this menu is closed, however it was closed (a
    // click outside clears nothing else). A menu shown from inside another leaves it open.
    const bool outerMenuOpen = kitMenuOpen;
    kitMenuOpen = true;
    const int result = menu.showMenu(options);
    kitMenuOpen = outerMenuOpen;
    return result;
}

juce::String KIT_MENU::titleOf(const zub_item_base& item)
{
    if (item.getTitle().isNotEmpty())
        return item.getTitle();
    if (item.text.trim().isNotEmpty())
        return item.text.trim();
    return "Menu item";
}
