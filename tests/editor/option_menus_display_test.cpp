// The option menus shown for real, in the editor's window on the X display: each tab's menu
// opens above its tab and closes, a second click on the tab closes its menu without opening it
// again, and choosing "Audio" as an LFO's trigger brings its menu back with the audio rows.

#include "kit/zub_combobox.h"
#include "support/editor_fixture.h"

#include <memory>

namespace
{
void showOnDesktop(KestrunAudioProcessorEditor& editor)
{
    editor.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    editor.setVisible(true);
    // The window takes the display's focus, as a host's window has it: a menu closes itself
    // when no window of the process is focused.
    editor.grabKeyboardFocus();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

bool aMenuIsShowing()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
}

// Shows the menus for real, counting them; `whileShown` runs once each menu is on screen.
struct SHOW_COUNTER
{
    std::function<void(KIT_MENU&, int shownBefore)> whileShown;
    int shows = 0;
    juce::Rectangle<int> lastTarget;

    CV_SELECTOR::MENU_SHOW function()
    {
        return [this](KIT_MENU& kit, const juce::PopupMenu::Options& options)
        {
            lastTarget = options.getTargetScreenArea();
            const int before = shows++;
            auto showing = std::make_shared<bool>(true);
            // A safety net: whatever happens, no menu stays open for long.
            juce::Timer::callAfterDelay(3000,
                                        [showing]
                                        {
                                            if (*showing)
                                                closeAllMenus();
                                        });
            juce::Timer::callAfterDelay(100,
                                        [this, &kit, before, showing]
                                        {
                                            if (!*showing)
                                                return;
                                            EXPECT_TRUE(aMenuIsShowing());
                                            whileShown(kit, before);
                                        });
            const auto t0 = juce::Time::getMillisecondCounter();
            const int result = kit.show(options);
            *showing = false;
            shownFor.push_back(juce::Time::getMillisecondCounter() - t0);
            return result;
        };
    }

    // How long each menu stayed, in ms.
    std::vector<juce::uint32> shownFor;
};
} // namespace

TEST(OptionMenusDisplay, EachTabsMenuOpensAboveItsTabAndCloses)
{
    EditorHarness h;
    auto& editor = h.open();
    h.listener.reset();
    showOnDesktop(editor);
    auto& selector = editor.cvContainer.selector;
    SHOW_COUNTER counter;
    counter.whileShown = [](KIT_MENU&, int) { closeAllMenus(); };
    selector.showMenu = counter.function();
    for (int tab = 0; tab < CV_SELECTOR::numTabs; ++tab)
    {
        SCOPED_TRACE(tab);
        selector.showOptionsMenu(tab);
        EXPECT_EQ(counter.shows, tab + 1);
        EXPECT_GE(counter.shownFor.back(), 90u) << "the menu stayed until it was closed";
        EXPECT_EQ(counter.lastTarget, selector.localAreaToGlobal(selector.cellArea[(size_t)tab])
                                          .getSmallestIntegerContainer());
        EXPECT_FALSE(kitMenuOpen);
        EXPECT_FALSE(aMenuIsShowing());
    }
    h.close();
}

TEST(OptionMenusDisplay, ASecondClickOnTheTabClosesItsMenu)
{
    EditorHarness h;
    auto& editor = h.open();
    h.listener.reset();
    showOnDesktop(editor);
    auto& selector = editor.cvContainer.selector;
    SHOW_COUNTER counter;
    bool closedBySecondClick = false;
    counter.whileShown = [&](KIT_MENU&, int)
    {
        gui_events::down(selector, selector.menuIconArea[curve_role::shaper].getCentre());
        closedBySecondClick = !aMenuIsShowing() || !kitMenuOpen;
    };
    selector.showMenu = counter.function();
    gui_events::down(selector, selector.menuIconArea[curve_role::shaper].getCentre());
    EXPECT_EQ(counter.shows, 1) << "the second click did not open the menu again";
    EXPECT_TRUE(closedBySecondClick);
    EXPECT_FALSE(kitMenuOpen);
    EXPECT_FALSE(aMenuIsShowing());
    h.close();
}

TEST(OptionMenusDisplay, ChoosingAudioBringsTheShownMenuBackWithTheAudioRows)
{
    EditorHarness h;
    auto& editor = h.open();
    h.listener.reset();
    showOnDesktop(editor);
    auto& selector = editor.cvContainer.selector;
    h.data().lfos.lfo[1].setTrigMode(trig_mode::loop);
    SHOW_COUNTER counter;
    std::vector<int> itemCounts;
    counter.whileShown = [&](KIT_MENU& kit, int before)
    {
        itemCounts.push_back(kit.numItems());
        auto* mode = dynamic_cast<zub_combobox*>(&kit.item(1));
        if (before == 0 && mode != nullptr)
            mode->applyChoice(trig_mode::audio + 1);
        else
            closeAllMenus();
    };
    selector.showMenu = counter.function();
    selector.showOptionsMenu(curve_role::lfo2);
    EXPECT_EQ(counter.shows, 2);
    ASSERT_EQ(itemCounts.size(), 2u);
    EXPECT_EQ(itemCounts[1] - itemCounts[0], 9) << "the nine audio rows";
    EXPECT_FALSE(kitMenuOpen);
    EXPECT_FALSE(aMenuIsShowing());
    h.close();
}
