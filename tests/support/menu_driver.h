#pragma once
// Plays the user while kit menus are shown. Menus and dialogs open without a modal loop: the
// call that shows one returns at once, and the test then runs the message loop (finish, or the
// waits below) while the driver's steps act on the shown items. Each step waits until an item
// with its title shows under the given root (the menu's parent component), then acts on it.
// Gives up, closing every menu, after a few seconds. Needs a display.

#include "kit/kit_menu.h"
#include "tools/host/message_loop.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <vector>

namespace menu_driver
{
// Runs the message loop until done() holds or the time is up; returns done().
inline bool runUntil(const std::function<bool()>& done, int timeoutMs = 4000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (!done() && juce::Time::getMillisecondCounter() < end)
        message_loop::runFor(5);
    return done();
}

// The first alert window on the desktop, or null.
inline juce::AlertWindow* dialogOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* dialog = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)))
            return dialog;
    return nullptr;
}

// Every menu closed and its callback run: no kit menu waits for its close, nothing is modal,
// and the messages already posted (a closed menu's callback) have been handled.
inline bool waitForMenusToClose(int timeoutMs = 4000)
{
    const bool closed = runUntil(
        []
        {
            return KIT_MENU::numShown() == 0 &&
                   !juce::ModalComponentManager::getInstance()->getNumModalComponents();
        },
        timeoutMs);
    message_loop::runFor(10);
    return closed && KIT_MENU::numShown() == 0;
}

// Every dialog closed, its callback run and its window gone.
inline bool waitForDialogsToClose(int timeoutMs = 4000)
{
    return runUntil([] { return dialogOnDesktop() == nullptr; }, timeoutMs);
}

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

    // Runs the message loop until every step has acted and every menu has closed.
    void finish()
    {
        runUntil([this] { return next == steps.size() || polls > 250; }, 8000);
        waitForMenusToClose();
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
