// Every menu and dialog opened from its panel in the shown editor, as a user opens it: the call
// that opens it returns while it is shown (the host's own loop keeps running), and closing the
// editor with it open leaves nothing behind (run under AddressSanitizer as well). A menu's close
// box closes it while a sub-menu is open, and a combo box's list hands its choice over.

#include "kit/zub_buttons.h"
#include "support/editor_fixture.h"
#include "support/temp_home.h"
#include "tools/host/message_loop.h"

#include <functional>
#include <memory>
#include <vector>

namespace
{
using Mods = juce::ModifierKeys;

// Runs the message loop until done() holds or the time is up; returns done().
bool runUntil(const std::function<bool()>& done, int timeoutMs = 4000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (!done() && juce::Time::getMillisecondCounter() < end)
        message_loop::runFor(5);
    return done();
}

// The popup menu windows the editor shows (menus are parented to it), in the order they opened.
std::vector<juce::Component*> menuWindows(juce::Component& editor)
{
    std::vector<juce::Component*> windows;
    for (auto* child : editor.getChildren())
        if (child->getName() == "menu" && child->isVisible())
            windows.push_back(child);
    return windows;
}

// The first alert window on the desktop, or null.
juce::AlertWindow* dialogOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* dialog = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)))
            return dialog;
    return nullptr;
}

// A showing kit item with this title under a component, at any depth.
zub_item_base* shownItem(juce::Component& in, const juce::String& title)
{
    for (auto* child : in.getChildren())
    {
        if (auto* item = dynamic_cast<zub_item_base*>(child);
            item != nullptr && item->getTitle() == title && item->isShowing())
            return item;
        if (auto* found = shownItem(*child, title))
            return found;
    }
    return nullptr;
}

class MenusAndDialogsDisplay : public ::testing::Test
{
  public:
    void SetUp() override { openShown(); }
    void TearDown() override { harness.close(); }

    KestrunAudioProcessorEditor& openShown()
    {
        auto& editor = harness.open();
        harness.listener.reset();
        editor.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        editor.setVisible(true);
        // The window has the display's focus, as a host's window has it: a menu closes itself
        // when no window of the process is focused.
        editor.grabKeyboardFocus();
        message_loop::runFor(50);
        return editor;
    }

    KestrunAudioProcessorEditor& editor() { return *harness.editor; }
    DATA_MANAGER& data() { return harness.data(); }

    // Opens the row's menu or dialog. Where the show would block (a modal loop), the watchdog
    // closes whatever is open after a while, so the call comes back and the test fails instead
    // of hanging.
    void open(const std::function<void()>& opening)
    {
        watchdog.startTimer(1500);
        opening();
    }

    struct WATCHDOG : juce::Timer
    {
        void timerCallback() override
        {
            stopTimer();
            closeAllMenus();
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        }
    } watchdog;

    // Every way in, from the panel that offers it. menuWindows: the menu windows then shown;
    // dialog: the title of the dialog then shown, and the text field it holds (none: null).
    struct ROW
    {
        const char* name;
        std::function<void(MenusAndDialogsDisplay&)> opening;
        int menuWindows;
        const char* dialog;
        const char* field = nullptr;
    };

    static std::vector<ROW> rows()
    {
        using T = MenusAndDialogsDisplay;
        auto downAt = [](juce::Component& c, juce::Point<float> at,
                         Mods mods = Mods::leftButtonModifier) { gui_events::down(c, at, mods); };
        return {
            {"Setup menu", [=](T& t) { downAt(t.toolbar(), t.toolbar().setupBox.getCentre()); }, 1,
             nullptr},
            {"Setup menu's FFT list",
             [=](T& t)
             {
                 downAt(t.toolbar(), t.toolbar().setupBox.getCentre());
                 zub_item_base* fft = nullptr;
                 runUntil([&] { return (fft = shownItem(t.editor(), "FFT:")) != nullptr; }, 1000);
                 if (fft != nullptr)
                     downAt(*fft, fft->getLocalBounds().getCentre().toFloat());
             },
             2, nullptr},
            {"Library menu", [=](T& t) { downAt(t.toolbar(), t.toolbar().nameBox.getCentre()); }, 1,
             nullptr},
            {"Curve menu",
             [=](T& t) {
                 downAt(t.editor().cvContainer, {2.0f, 2.0f});
             },
             1, nullptr},
            {"Module option menu",
             [=](T& t)
             {
                 auto& s = t.editor().cvContainer.selector;
                 downAt(s, s.menuIconArea[curve_role::phase].getCentre());
             },
             1, nullptr},
            {"Scope options",
             [=](T& t)
             {
                 auto& overlay = t.editor().scopeOverlay;
                 downAt(overlay, overlay.menuBox.getCentre());
             },
             1, nullptr},
            {"Limiter menu",
             [=](T& t)
             {
                 auto& right = t.editor().right;
                 downAt(right, right.limiterSettingsArea.getCentre().toFloat());
             },
             1, nullptr},
            {"LFO 1 rate menu",
             [=](T& t) { downAt(t.rates(), t.rates().settingsArea[0].getCentre()); }, 1, nullptr},
            {"Recorder rate menu",
             [=](T& t) { downAt(t.rates(), t.rates().settingsArea[2].getCentre()); }, 1, nullptr},
            {"Envelope follower menu",
             [=](T& t) { downAt(t.rates(), t.rates().settingsArea[3].getCentre()); }, 1, nullptr},
            {"Decibel entry",
             [](T& t)
             {
                 auto& pot = t.toolbar().inputPot;
                 const auto c = pot.getLocalBounds().getCentre().toFloat();
                 gui_events::deliver(pot, &juce::MouseListener::mouseDoubleClick,
                                     gui_events::make(pot, c, Mods::leftButtonModifier, 2, c));
             },
             0, "Volume", "text"},
            {"Write dialog",
             [=](T& t)
             {
                 auto& bar = t.toolbar();
                 downAt(bar, bar.buttons.cells[PGM_TOOLBAR::writeButton].area.getCentre());
             },
             0, "Write program", "name"},
            {"Replace question",
             [=](T& t)
             {
                 auto& bar = t.toolbar();
                 t.data().pgm.presetName = "Warm pad";
                 bar.writeProgram("Warm pad");
                 downAt(bar, bar.buttons.cells[PGM_TOOLBAR::writeButton].area.getCentre());
                 // The name is kept: the question comes once the name dialog has closed.
                 if (auto* named = dialogOnDesktop(); named != nullptr && named->isCurrentlyModal())
                 {
                     named->exitModalState(1);
                     runUntil(
                         []
                         {
                             auto* d = dialogOnDesktop();
                             return d != nullptr && d->getTextEditor("name") == nullptr;
                         },
                         1000);
                 }
             },
             0, "Write program"},
            {"Slot name and colour",
             [](T& t)
             {
                 auto& sw = t.editor().switcher;
                 gui_events::doubleClick(sw, sw.cells.cells[9].area.getCentre(),
                                         Mods(Mods::leftButtonModifier | Mods::ctrlModifier));
             },
             0, "Enter new cell name:", "text"},
        };
    }

    // What the row shows now, once its opening call has returned.
    void expectShown(const ROW& row)
    {
        if (row.dialog == nullptr)
        {
            EXPECT_EQ((int)menuWindows(editor()).size(), row.menuWindows);
            EXPECT_TRUE(kitMenuOpen);
            return;
        }
        auto* dialog = dialogOnDesktop();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isCurrentlyModal());
        EXPECT_EQ(dialog->getName(), row.dialog);
        EXPECT_EQ(dialog->getTextEditor(row.field != nullptr ? row.field : "name") != nullptr,
                  row.field != nullptr);
    }

    PGM_TOOLBAR& toolbar() { return editor().toolbar; }
    BOT_LFO_RATES& rates() { return editor().right.rates; }

    TEMP_HOME home;
    EditorHarness harness;
};
} // namespace

TEST_F(MenusAndDialogsDisplay, EachOpensFromItsPanelAndTheCallReturnsWhileItIsShown)
{
    data().pgm.presetFolder = {};
    for (const auto& row : rows())
    {
        SCOPED_TRACE(row.name);
        const auto t0 = juce::Time::getMillisecondCounter();
        open([&] { row.opening(*this); });
        EXPECT_LT(juce::Time::getMillisecondCounter() - t0, 1500u) << "the call came back at once";
        watchdog.stopTimer();
        expectShown(row);

        // Closed as a click beside it or "Cancel" closes it.
        if (row.dialog == nullptr)
            EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
        else if (auto* dialog = dialogOnDesktop())
            dialog->exitModalState(0);
        EXPECT_TRUE(runUntil(
            [this]
            {
                return menuWindows(editor()).empty() && dialogOnDesktop() == nullptr &&
                       juce::Component::getNumCurrentlyModalComponents() == 0;
            }));
        message_loop::runFor(10);
        EXPECT_FALSE(kitMenuOpen);
    }
}

TEST_F(MenusAndDialogsDisplay, ClosingTheEditorWithEachOpenLeavesNothingBehind)
{
    data().pgm.presetFolder = {};
    for (const auto& row : rows())
    {
        SCOPED_TRACE(row.name);
        open([&] { row.opening(*this); });
        watchdog.stopTimer();
        expectShown(row);
        harness.close();
        // The menus' callbacks run now and find their panels gone; the dialogs went with the
        // editor.
        EXPECT_EQ(dialogOnDesktop(), nullptr);
        EXPECT_TRUE(runUntil(
            [] {
                return KIT_MENU::numShown() == 0 &&
                       juce::Component::getNumCurrentlyModalComponents() == 0;
            }));
        message_loop::runFor(20);
        EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus()) << "no menu window is left";
        EXPECT_FALSE(kitMenuOpen);
        openShown();
    }
}

namespace
{
// Opens the sub-menu of a shown menu that holds the titled item, from the keyboard: down to the
// next item that can be highlighted, then right, until that sub-menu shows (left closes others).
bool openSubMenuWith(juce::Component& editor, juce::Component& menu, const juce::String& title)
{
    const auto before = menuWindows(editor).size();
    for (int i = 0; i < 30; ++i)
    {
        menu.keyPressed(juce::KeyPress(juce::KeyPress::downKey));
        menu.keyPressed(juce::KeyPress(juce::KeyPress::rightKey));
        if (menuWindows(editor).size() == before)
            continue;
        if (shownItem(editor, title) != nullptr)
            return true;
        menuWindows(editor).back()->keyPressed(juce::KeyPress(juce::KeyPress::leftKey));
    }
    return false;
}

// The first showing item of a type under a component, at any depth.
template <typename ITEM> ITEM* shownOfType(juce::Component& in)
{
    for (auto* child : in.getChildren())
    {
        if (auto* item = dynamic_cast<ITEM*>(child); item != nullptr && item->isShowing())
            return item;
        if (auto* found = shownOfType<ITEM>(*child))
            return found;
    }
    return nullptr;
}
} // namespace

// Setup > Graphics and the curve menu's Grid (also with a combo box's list open from it): the
// parent's close box, clicked at once while the sub-menu is open, closes everything and leaves
// nothing modal.
TEST_F(MenusAndDialogsDisplay, TheParentsCloseBoxClosesItsSubMenusAndWhatTheyOpened)
{
    struct NESTED
    {
        const char* name;
        std::function<void(MenusAndDialogsDisplay&)> opening;
        // An item of the sub-menu; with opensList, a combo box whose list is opened as well.
        const char* subMenuItem;
        bool opensList;
    };
    // The curve menu opens where the pointer is, so the pointer goes where the opening click
    // lands, as a user's does: from the menu symbol at the curve area's corner, or by a middle
    // click in the curve area (there the menus leave room for the parent's close box while the
    // X grid's list is open; opened from the corner, the list covers it).
    auto curveMenuAt = [](juce::Point<float> (*where)(juce::Component&), bool middle)
    {
        return [=](MenusAndDialogsDisplay& t)
        {
            auto& d = t.data();
            d.currentCurveIndex = curve_role::lfo1;
            d.currentCurve = &d.curves[curve_role::lfo1];
            juce::Component& area =
                middle ? static_cast<juce::Component&>(t.editor().cvContainer.editor)
                       : t.editor().cvContainer;
            const auto at = where(area);
            juce::Desktop::setMousePosition(area.localPointToGlobal(at).roundToInt());
            gui_events::down(area, at,
                             middle ? Mods::middleButtonModifier : Mods::leftButtonModifier);
        };
    };
    auto corner = [](juce::Component&) { return juce::Point<float>{2.0f, 2.0f}; };
    auto centre = [](juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); };
    const NESTED rows[] = {
        {"Setup > Graphics",
         [](MenusAndDialogsDisplay& t)
         { gui_events::down(t.toolbar(), t.toolbar().setupBox.getCentre()); },
         "Optimize paint", false},
        {"Curve menu > Grid", curveMenuAt(corner, false), "X grid:", false},
        {"Curve menu > Grid > X grid's list", curveMenuAt(centre, true), "X grid:", true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        row.opening(*this);
        auto shown = menuWindows(editor());
        ASSERT_EQ(shown.size(), 1u);
        auto* parent = shown[0];
        ASSERT_TRUE(openSubMenuWith(editor(), *parent, row.subMenuItem));
        if (row.opensList)
        {
            auto* combo = shownItem(editor(), row.subMenuItem);
            ASSERT_NE(combo, nullptr);
            gui_events::down(*combo, combo->getLocalBounds().getCentre().toFloat());
            ASSERT_EQ(menuWindows(editor()).size(), 3u);
        }
        auto* close = shownOfType<zub_button_close>(*parent);
        ASSERT_NE(close, nullptr);
        // A user can click it: nothing the menus opened lies over it.
        const auto closeCentre = close->getLocalBounds().getCentre();
        auto* hit = editor().getComponentAt(editor().getLocalPoint(close, closeCentre));
        ASSERT_TRUE(hit == close || close->isParentOf(hit)) << "the close box is covered";
        gui_events::peerClick(*close, close->getLocalBounds().getCentre().toFloat());
        EXPECT_TRUE(runUntil(
            [this]
            {
                return menuWindows(editor()).empty() && KIT_MENU::numShown() == 0 &&
                       juce::Component::getNumCurrentlyModalComponents() == 0;
            },
            2000));
        message_loop::runFor(10);
        EXPECT_FALSE(kitMenuOpen);
    }
}

// The Setup menu's FFT list: a name chosen in it reaches the setting once the list has closed,
// and the Setup menu stays open.
TEST_F(MenusAndDialogsDisplay, AChoiceInAComboBoxsListIsTakenOnceTheListHasClosed)
{
    auto& choice = data().fftSettings.fftSizeChoice;
    choice = 3;
    gui_events::down(toolbar(), toolbar().setupBox.getCentre());
    auto* fft = shownItem(editor(), "FFT:");
    ASSERT_NE(fft, nullptr);
    gui_events::down(*fft, fft->getLocalBounds().getCentre().toFloat());
    auto windows = menuWindows(editor());
    ASSERT_EQ(windows.size(), 2u);
    // The first name, from the keyboard.
    windows.back()->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    windows.back()->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(runUntil([this] { return menuWindows(editor()).size() == 1; }, 2000));
    message_loop::runFor(10);
    EXPECT_EQ(choice.load(), 0);
    EXPECT_TRUE(kitMenuOpen) << "the Setup menu is still open";
    closeAllMenus();
    EXPECT_TRUE(runUntil([] { return KIT_MENU::numShown() == 0; }));
}
