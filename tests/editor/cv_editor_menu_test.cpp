// The curve menu: what each form holds, the shape list with its undo step, Copy and Paste across
// modules, the shape presets, the LFO grids; on a display, the menu as a press opens it.

#include "support/curve_editor_fixture.h"
#include "engine/curve_clipboard.h"
#include "kit/cv_editor_menu.h"
#include "kit/zub_bools.h"
#include "kit/zub_buttons.h"
#include "kit/zub_choosers.h"
#include "kit/zub_combobox.h"
#include "support/menu_driver.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using namespace gui_events;

// The names a menu shows at its top level: item titles and sub-menu names.
juce::StringArray shownNames(const juce::PopupMenu& menu)
{
    // Separators have no title and are skipped, so a name in the list is always a shown title.
    juce::StringArray names;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (!it.getItem().isSeparator)
            names.add(it.getItem().text);
    return names;
}

// Returns the first item of the given type with an exactly matching title, or null.
template <typename ITEM> ITEM* itemTitled(const KIT_MENU& kit, const juce::String& title)
{
    for (int i = 0; i < kit.numItems(); ++i)
        if (auto* item = dynamic_cast<ITEM*>(&kit.item(i)); item && item->getTitle() == title)
            return item;
    return nullptr;
}

// Calls the button's handler directly. The ASSERT ends the calling test's step if the lookup found
// no button.
void click(zub_button_cb* button)
{
    ASSERT_NE(button, nullptr);
    button->onChange();
}
} // namespace

class CurveMenuTest : public CurveEditorTest
{
};

// Rows pair a module with a whole or point form. The four toggles must appear in every form.
TEST_F(CurveMenuTest, EachFormHoldsItsItems)
{
    const juce::StringArray toggles{"Link tans", "Move x", "Move y", "Draw mode"};
    struct Row
    {
        const char* name;
        int module;
        bool full;
        juce::StringArray present, absent;
    } rows[] = {
        {"point menu",
         curve_role::phase,
         false,
         {"Type:"},
         {"Init", "Copy", "Paste", "Process", "Shapes", "Grid", "Spectro"}},
        {"whole menu",
         curve_role::phase,
         true,
         {"Init", "Copy", "Paste", "Process", "Shapes", "Spectro"},
         {"Type:", "Grid"}},
        {"whole menu of an LFO", curve_role::lfo1, true, {"Grid", "Spectro"}, {"Type:"}},
        {"point menu of an LFO", curve_role::lfo2, false, {"Type:"}, {"Grid", "Spectro"}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        showModule(row.module);
        // The second argument is the point the menu was opened on; here it is point 3.
        const auto built = buildCurveMenu(data(), 3, row.full);
        const auto names = shownNames(built->main.menu);
        for (const auto& name : toggles)
            EXPECT_TRUE(names.contains(name)) << name;
        for (const auto& name : row.present)
            EXPECT_TRUE(names.contains(name)) << name;
        for (const auto& name : row.absent)
            EXPECT_FALSE(names.contains(name)) << name;
    }
}

TEST_F(CurveMenuTest, TypeListChangesThePointsSegmentAsOneUndoStep)
{
    showModule(curve_role::phase);
    curve().initDefault();
    // The press that opened the menu recorded its step.
    data().pgm.storeUndoStep(KIND_CURVE);
    // Two choices, each in a menu of its own: each press of the list records the curve before
    // its change, so one undo takes back one choice.
    for (int type : {CV_LINEAR, CV_STEP})
    {
        const auto built = buildCurveMenu(data(), 3, false);
        auto* list = itemTitled<zub_listbox>(built->main, "Type:");
        ASSERT_NE(list, nullptr);
        // Gives the list a size, so its cells have areas to press.
        list->setSize(100, 125);
        down(*list, list->cells[type].getCentre().toFloat());
        EXPECT_EQ(curve().points[3].segType, type);
        EXPECT_EQ(curve().points[0].segType, CV_BEZIER2) << "only the menu's segment changes";
    }
    EXPECT_EQ(curve().lastSegType, CV_STEP);
    // Building a menu stores the opened point's segment type, so opening one on point 0 replaces
    // the CV_STEP the list left.
    buildCurveMenu(data(), 0, false);
    EXPECT_EQ(curve().lastSegType, CV_BEZIER2) << "opening stores the point's shape";

    // Two undos are needed, one per press of the list: the first returns CV_LINEAR, the second the
    // original CV_BEZIER2.
    data().pgm.undo();
    EXPECT_EQ(curve().points[3].segType, CV_LINEAR);
    data().pgm.undo();
    EXPECT_EQ(curve().points[3].segType, CV_BEZIER2);
}

TEST_F(CurveMenuTest, PasteAcrossModulesKeepsTheTargetsIdentity)
{
    auto& d = data();
    showModule(curve_role::phase);
    curve().insertPoint(0.3f, 0.95f);
    curve().dryWet = 0.3f;
    const auto copied = pointsOf(curve());
    click(itemTitled<zub_button_cb>(buildCurveMenu(d, 0, true)->main, "Copy"));

    showModule(curve_role::freq);
    // The count of table builds before the paste, to show that pasting rebuilt the magnitude
    // table.
    const int buildsBefore = d.curveTables.curveBuilds.load();
    click(itemTitled<zub_button_cb>(buildCurveMenu(d, 0, true)->main, "Paste"));
    EXPECT_EQ(pointsOf(curve()), copied);
    // The pasted points and dryWet come from the copy, while kind stays the target's and the curve
    // is on.
    EXPECT_EQ(curve().kind, curve_role::freq);
    EXPECT_FLOAT_EQ(curve().dryWet.load(), 0.3f);
    EXPECT_TRUE(curve().isOn.load());
    EXPECT_GT(d.curveTables.curveBuilds.load(), buildsBefore) << "the magnitude table follows";
    const auto& mag = d.curveTables.live().mag;
    float highest = 0.0f;
    for (int i = 0; i < d.stft.getNumBins(); ++i)
        highest = juce::jmax(highest, mag[i]);
    EXPECT_GT(highest, 1.5f) << "the pasted peak boosts, as a magnitude curve";
}

TEST_F(CurveMenuTest, ProcessesShapesGridsAndSpectro)
{
    auto& d = data();
    // Sin 4 gives 10 points with main points at 0, 3, 6 and 9, in each module tried.
    for (int module : {curve_role::phase, curve_role::dyna, curve_role::lfo1})
    {
        SCOPED_TRACE(module);
        showModule(module);
        auto built = buildCurveMenu(d, 0, true);
        click(itemTitled<zub_button_cb>(built->shapes, "Sin 4"));
        ASSERT_EQ(curve().points.size(), 10);
        for (int i : {0, 3, 6, 9})
            EXPECT_EQ(curve().points[i].segType, CV_BEZIER2);
        EXPECT_FLOAT_EQ(curve().points[3].x, 0.25f);
        EXPECT_FLOAT_EQ(curve().points[6].x, 0.75f);
        EXPECT_FLOAT_EQ(curve().points[9].x, 1.0f);

        const auto before = pointsOf(curve());
        auto* invert = itemTitled<zub_button_cb>(built->process, "Invert Y");
        click(invert);
        EXPECT_NE(pointsOf(curve()), before);
        // Invert Y applied twice gives the original points back.
        click(invert);
        EXPECT_EQ(pointsOf(curve()), before) << "a second click inverts back";
    }

    showModule(curve_role::lfo1);
    auto built = buildCurveMenu(d, 0, true);
    auto* xGrid = itemTitled<zub_combobox>(built->grid, "X grid:");
    ASSERT_NE(xGrid, nullptr);
    xGrid->applyChoice(7); // the seventh name, "12"
    EXPECT_EQ(curve().xGrid, 12);
    // 5 is set directly on the curve. The rebuilt combo box finds no matching choice and shows
    // index -1.
    curve().yGrid = 5; // not among the offered counts
    const auto rebuilt = buildCurveMenu(d, 0, true);
    auto* yGrid = itemTitled<zub_combobox>(rebuilt->grid, "Y grid:");
    ASSERT_NE(yGrid, nullptr);
    EXPECT_EQ(yGrid->index.get(), -1);

    // Looked up in the menu built before the rebuild, which still acts on the same data.
    auto* spectro = itemTitled<zub_bool>(built->main, "Spectro");
    ASSERT_NE(spectro, nullptr);
    const bool was = d.spectrogram.showSpectro.load();
    spectro->toggle();
    EXPECT_NE(d.spectrogram.showSpectro.load(), was);
}

TEST_F(CurveMenuTest, GridChoicesWaitForAProgramLoadHoldingTheStateLock)
{
    // A MIDI slot switch loads the grids on the audio thread under the state lock: a choice
    // made meanwhile lands only after the load has let the lock go.
    showModule(curve_role::lfo1);
    const auto built = buildCurveMenu(data(), 0, true);
    struct Row
    {
        const char* title;
        int CV_CURVE::*field;
    } rows[] = {{"X grid:", &CV_CURVE::xGrid}, {"Y grid:", &CV_CURVE::yGrid}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.title);
        auto* combo = itemTitled<zub_combobox>(built->grid, row.title);
        ASSERT_NE(combo, nullptr);
        curve().*row.field = 4;
        // The load thread sets this flag after taking the state lock. The main thread spins on it,
        // so the choice is made while the lock is held.
        std::atomic<bool> held{false};
        int seenByTheLoad = -1;
        std::thread load(
            [&]
            {
                const juce::ScopedLock hold(data().pgm.stateLock);
                held = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                // Read after 100 ms, still under the lock. If the choice had not waited for the
                // lock, the load would see 12 here.
                seenByTheLoad = curve().*row.field;
            });
        while (!held)
            std::this_thread::yield();
        combo->applyChoice(7); // "12"
        load.join();
        EXPECT_EQ(seenByTheLoad, 4) << "the choice did not wait for the lock";
        EXPECT_EQ(curve().*row.field, 12);
    }
}

// Shown menus need a display.
class CurveMenuDisplay : public CurveEditorTest
{
  protected:
    // Menus only show on a display, so the editor is put on the desktop and made visible.
    void SetUp() override
    {
        CurveEditorTest::SetUp();
        editor().addToDesktop(0);
        editor().setVisible(true);
    }
    void TearDown() override { editor().removeFromDesktop(); }

    template <typename ITEM> ITEM* shown(const juce::String& title)
    {
        return findIn<ITEM>(editor(), title);
    }

    // Depth-first search through every descendant of in, returning the first item of that type and
    // title.
    template <typename ITEM> static ITEM* findIn(juce::Component& in, const juce::String& title)
    {
        for (auto* child : in.getChildren())
        {
            if (auto* item = dynamic_cast<ITEM*>(child); item && item->getTitle() == title)
                return item;
            if (auto* found = findIn<ITEM>(*child, title))
                return found;
        }
        return nullptr;
    }

    // Runs `step` once the menu shows an item of that title; closes every menu after a while.
    template <typename ITEM, typename STEP>
    void whenShown(const juce::String& title, STEP step, int polls = 100)
    {
        // Polls every 30 ms, up to polls times: about three seconds by default. If the item never
        // shows, every menu is closed so the test cannot hang.
        juce::Timer::callAfterDelay(30,
                                    [this, title, step, polls]
                                    {
                                        if (auto* item = shown<ITEM>(title);
                                            item && item->isShowing())
                                            step(*item);
                                        else if (polls > 0)
                                            whenShown<ITEM>(title, step, polls - 1);
                                        else
                                            closeAllMenus();
                                    });
    }
};

TEST_F(CurveMenuDisplay, MiddleClickOpensTheWholeMenuAndATangentItsPointMenu)
{
    showModule(curve_role::phase);
    curve().initDefault();
    const juce::Point<float> empty{0.3f * width(), *freeY(0.3f * width())};
    bool spectroClicked = false;
    whenShown<zub_bool>("Spectro",
                        [&](zub_bool& item)
                        {
                            down(item, {10.0f, 10.0f});
                            spectroClicked = true;
                            // The close button has an empty title, and the press at (80, 10) lands
                            // on it once it shows.
                            whenShown<zub_button_close>("",
                                                        [](zub_button_close& close) {
                                                            down(close, {80.0f, 10.0f});
                                                        });
                        });
    hover(empty);
    down(cv(), empty, juce::ModifierKeys::middleButtonModifier);
    // The press itself opens the menu, and the test waits for it to close.
    EXPECT_TRUE(menu_driver::waitForMenusToClose());
    EXPECT_TRUE(spectroClicked);
    EXPECT_TRUE(data().spectrogram.showSpectro.load()) << "Spectro left the menu open";
    EXPECT_FALSE(kitMenuOpen);
    // Ends the middle press that opened the menu.
    up(cv(), empty, empty, {});

    // A right click on a tangent opens the point menu of its main point.
    bool typeShown = false;
    whenShown<zub_listbox>("Type:",
                           [&](zub_listbox& list)
                           {
                               typeShown = true;
                               down(list, list.cells[CV_STEP].getCentre().toFloat());
                               // The framework closes the menu on a real click of this item.
                               closeAllMenus();
                           });
    const auto tangent = screenOf(5);
    hover(tangent);
    // Point 5 is a tangent. Hovering must pick it before the right press, so the menu opens for
    // its main point, 3.
    ASSERT_EQ(cv().hoveredIndex, 5);
    down(cv(), tangent, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE(menu_driver::waitForMenusToClose());
    EXPECT_TRUE(typeShown);
    EXPECT_EQ(curve().points[3].segType, CV_STEP) << "tangent 5 belongs to main point 3";
    EXPECT_FALSE(kitMenuOpen);
    up(cv(), tangent, tangent, {});
}
