#pragma once
// A popup menu of kit items together with the items it shows. The menu owns only the
// framework's wrappers; the items live here, so a menu can be built in one function and shown
// in another. The show never runs a modal loop: it returns at once, and whoever shows the menu
// keeps it (and its items) alive until it has closed by handing its owner to the show.

#include "kit/zub_item_base.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class KIT_MENU
{
  public:
    // Gets the menu's result once it has closed (0: closed without a chosen item).
    using CLOSED = std::function<void(int result)>;
    // Stands in for the framework's show (tests): shows the menu as it likes and calls closed
    // exactly once, whenever the menu counts as closed.
    using PRESENTER = std::function<void(KIT_MENU&, const juce::PopupMenu::Options&, CLOSED)>;

    // Makes an item and places it in the menu at the given size. With closesMenuOnClick, a click
    // on the item closes the menu with result 1 once the item has handled it.
    template <typename ITEM, typename... ARGS>
    ITEM& add(int width, int height, bool closesMenuOnClick, ARGS&&... args)
    {
        auto item = std::make_unique<ITEM>(std::forward<ARGS>(args)...);
        auto& added = *item;
        items.push_back(std::move(item));
        // The framework asserts on a clickable item without an accessible title.
        menu.addCustomItem(1, added, width, height, closesMenuOnClick, nullptr, titleOf(added));
        return added;
    }

    // Shows the menu and returns at once. owner holds this menu (with any sub-menus and whatever
    // its items write to) and is kept until the menu has closed; it may be null when the caller
    // keeps the menu alive itself. kitMenuOpen is set now and cleared once this menu and every
    // kit menu shown meanwhile have closed (a menu shown from an item of another keeps it set
    // until the outer one closes). onClosed then runs with the result, after the menu's window
    // has gone; an empty menu shows nothing and calls it at once with 0.
    void show(const juce::PopupMenu::Options& options, std::shared_ptr<const void> owner,
              CLOSED onClosed = {}, const PRESENTER& presenter = {});

    // Kit menus shown whose close has not been handled yet.
    static int numShown();

    int numItems() const { return (int)items.size(); }
    zub_item_base& item(int i) const { return *items[(size_t)i]; }

    juce::PopupMenu menu;

  private:
    static juce::String titleOf(const zub_item_base& item);

    std::vector<std::unique_ptr<zub_item_base>> items;
};
