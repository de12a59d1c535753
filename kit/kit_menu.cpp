#include "kit/kit_menu.h"
#include "kit/zub_buttons.h"

namespace
{
int shownMenus = 0;

// While a sub-menu of a kit menu is open (or a combo box's list opened from one), the framework
// holds every click on the menus below it for that sub-menu, which takes it only to close itself
// when the click is not over its own menus: a click on the parent's close box, made before the
// parent has taken the sub-menu down, closes nothing. Blocked clicks still reach the desktop's
// mouse listeners, so while kit menus are shown this one hands them to the close box.
struct BLOCKED_CLOSE_CLICKS : juce::MouseListener
{
    void mouseDown(const juce::MouseEvent& e) override
    {
        auto* close = dynamic_cast<zub_button_close*>(e.originalComponent);
        if (close != nullptr && close->isShowing() &&
            close->isCurrentlyBlockedByAnotherModalComponent())
            close->mouseDown(e.getEventRelativeTo(close));
    }
};

BLOCKED_CLOSE_CLICKS blockedCloseClicks;

void menuShown()
{
    if (shownMenus++ == 0)
        juce::Desktop::getInstance().addGlobalMouseListener(&blockedCloseClicks);
    kitMenuOpen = true;
}

void menuClosed()
{
    if (--shownMenus > 0)
        return;
    juce::Desktop::getInstance().removeGlobalMouseListener(&blockedCloseClicks);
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
