// The option menus shown for real, in the editor's window on the X display: each tab's menu
// opens above its tab and closes, a second click on the tab closes its menu without opening it
// again, and choosing "Audio" as an LFO's trigger brings its menu back with the audio rows.

#include "kit/zub_combobox.h"
#include "support/editor_fixture.h"
#include "support/menu_driver.h"
#include "tools/host/message_loop.h"

namespace
{
void showOnDesktop(KestrunAudioProcessorEditor& editor)
{
    editor.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    editor.setVisible(true);
    // The window takes the display's focus, as a host's window has it: a menu closes itself
    // when no window of the process is focused.
    editor.grabKeyboardFocus();
    message_loop::runFor(50);
}

bool aMenuIsShowing()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
}

// Shows the menus for real, counting them; `whileShown` runs once each menu has been on screen
// for 100 ms, and a menu still open after 3 s is closed whatever happens.
struct SHOW_COUNTER : juce::Timer
{
    std::function<void(KIT_MENU&, int shownBefore)> whileShown;
    int shows = 0;
    juce::Rectangle<int> lastTarget;
    // How long each menu stayed, in ms.
    std::vector<juce::uint32> shownFor;

    CV_SELECTOR::MENU_SHOW function()
    {
        return
            [this](KIT_MENU& kit, const juce::PopupMenu::Options& options, KIT_MENU::CLOSED closed)
        {
            lastTarget = options.getTargetScreenArea();
            current = &kit;
            shownBefore = shows++;
            ticks = 0;
            startTimer(100);
            const auto t0 = juce::Time::getMillisecondCounter();
            kit.menu.showMenuAsync(options,
                                   [this, t0, closed](int result)
                                   {
                                       stopTimer();
                                       current = nullptr;
                                       shownFor.push_back(juce::Time::getMillisecondCounter() - t0);
                                       closed(result);
                                   });
        };
    }

    void timerCallback() override
    {
        if (current == nullptr)
            return;
        if (++ticks == 1)
        {
            EXPECT_TRUE(aMenuIsShowing());
            whileShown(*current, shownBefore);
        }
        else if (ticks >= 30)
            closeAllMenus();
    }

  private:
    KIT_MENU* current = nullptr;
    int shownBefore = 0;
    int ticks = 0;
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
        EXPECT_TRUE(menu_driver::waitForMenusToClose());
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
    EXPECT_TRUE(menu_driver::waitForMenusToClose());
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
    EXPECT_TRUE(menu_driver::waitForMenusToClose());
    EXPECT_EQ(counter.shows, 2);
    ASSERT_EQ(itemCounts.size(), 2u);
    EXPECT_EQ(itemCounts[1] - itemCounts[0], 9) << "the nine audio rows";
    EXPECT_FALSE(kitMenuOpen);
    EXPECT_FALSE(aMenuIsShowing());
    h.close();
}
