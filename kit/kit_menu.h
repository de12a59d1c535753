#pragma once
// A popup menu of kit items together with the items it shows. The menu owns only the
// framework's wrappers; the items live here, so a menu can be built in one function and shown
// (synchronously) in another, and the items outlive the show.

#include "kit/zub_item_base.h"

#include <memory>
#include <utility>
#include <vector>

class KIT_MENU
{
  public:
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

    // Shows the menu and returns when it has closed; kitMenuOpen is set just before and put back
    // as it was once the menu has closed.
    int show(const juce::PopupMenu::Options& options);

    int numItems() const { return (int)items.size(); }
    zub_item_base& item(int i) const { return *items[(size_t)i]; }

    juce::PopupMenu menu;

  private:
    static juce::String titleOf(const zub_item_base& item);

    std::vector<std::unique_ptr<zub_item_base>> items;
};
