#pragma once
// Plays the user while a kit menu runs its modal loop: each step waits until an item with its
// title shows under the given root (the menu's parent component), then acts on it. Gives up,
// closing every menu, after a few seconds. Needs a display.

#include "kit/zub_item_base.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <vector>

namespace menu_driver
{
// A showing kit item with this title among the children of a component, at any depth.
inline zub_item_base* findShownItem(juce::Component& in, const juce::String& title)
{
    for (auto* child : in.getChildren())
    {
        if (auto* item = dynamic_cast<zub_item_base*>(child);
            item != nullptr && item->getTitle() == title && item->isShowing())
            return item;
        if (auto* found = findShownItem(*child, title))
            return found;
    }
    return nullptr;
}

struct STEP
{
    juce::String title;
    std::function<void(zub_item_base&)> act;
};

struct DRIVER
{
    DRIVER(juce::Component& r, std::vector<STEP> s) : root(r), steps(std::move(s)) {}
    // A poll still pending when the test ends must not reach a driver that has gone.
    ~DRIVER() { *alive = false; }
    DRIVER(const DRIVER&) = delete;
    DRIVER& operator=(const DRIVER&) = delete;

    juce::Component& root;
    std::vector<STEP> steps;
    size_t next = 0;
    int polls = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    void start()
    {
        // A bare X server moves the keyboard focus with the pointer, which a host's window
        // manager does not: without a focused window the framework closes a shown menu. The
        // window the menu belongs to takes the focus, as it has it in a host.
        if (auto* peer = root.getPeer(); peer != nullptr && !peer->isFocused())
            peer->grabFocus();
        juce::Timer::callAfterDelay(20,
                                    [this, token = alive]
                                    {
                                        if (*token)
                                            poll();
                                    });
    }

    void poll()
    {
        if (next == steps.size())
            return;
        if (++polls > 250)
        {
            ADD_FAILURE() << "no \"" << steps[next].title << "\" in the shown menu";
            closeAllMenus();
            return;
        }
        if (auto* item = findShownItem(root, steps[next].title))
        {
            // The pointer goes where a user's would be: over the item. A menu shown for longer
            // than a moment closes when the pointer rests outside it.
            juce::Desktop::setMousePosition(item->getScreenBounds().getCentre());
            steps[next++].act(*item);
        }
        if (next < steps.size())
            start();
    }
};
} // namespace menu_driver
