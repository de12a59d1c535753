/*
 * Clears the kit-menu flag, then inverts whether any popup was dismissed.
 */
#include "editor/close_all_menus.h"
#include "kit/kit_menu_state.h"
#include <juce_gui_basics/juce_gui_basics.h>

bool closeAllMenus()
{
    kitMenuOpen = false;
    return !juce::PopupMenu::dismissAllActiveMenus();
}
