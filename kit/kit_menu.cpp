#include "kit/kit_menu.h"

namespace
{
int shownMenus = 0;

void menuShown()
{
    ++shownMenus;
    kitMenuOpen = true;
}

void menuClosed()
{
    if (--shownMenus == 0)
        kitMenuOpen = false;
}
} // namespace

void KIT_MENU::show(const juce::PopupMenu::Options& options, std::shared_ptr<const void> owner,
                    CLOSED onClosed, const PRESENTER& presenter)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    menuShown();
    // The owner rides in the close handler, which the framework deletes only after its window.
    CLOSED closed = [owner = std::move(owner), onClosed = std::move(onClosed)](int result)
    {
        menuClosed();
        if (onClosed)
            onClosed(result);
    };
    // The framework shows no window for an empty menu and drops the handler without calling it.
    if (presenter == nullptr && !juce::PopupMenu::MenuItemIterator(menu).next())
    {
        closed(0);
        return;
    }
    // Nothing of this menu is touched below: a stand-in may close it, and let its owner go,
    // before it returns.
    if (presenter)
        presenter(*this, options, std::move(closed));
    else
        menu.showMenuAsync(options, std::move(closed));
}

int KIT_MENU::numShown()
{
    return shownMenus;
}

juce::String KIT_MENU::titleOf(const zub_item_base& item)
{
    if (item.getTitle().isNotEmpty())
        return item.getTitle();
    if (item.text.trim().isNotEmpty())
        return item.text.trim();
    return "Menu item";
}
