// The module option menus, built headless and driven item by item: every row's binding, range,
// right-click value and undo kind, then the rules between rows (the shifter's Q, the phase link,
// the band edges, the LFO trigger mode with its "Audio" rows), the release-only and fading
// rows, and settings loaded from outside the items' ranges.

#include "kit/zub_bools.h"
#include "kit/zub_buttons.h"
#include "kit/zub_choosers.h"
#include "kit/zub_combobox.h"
#include "kit/zub_sliders.h"
#include "support/editor_fixture.h"
#include "support/undo_sections.h"

#include <cmath>
#include <limits>

namespace
{
using namespace gui_events;
// Builds each module's option menu through the editor's selector and drives its rows with
// synthetic presses, drags and wheel turns, then reads the data manager to check what each row
// changed. Before every build, both LFOs are put in audio trigger mode, so the LFO menus contain
// all their rows. Rows are found by title and occurrence and are sized to the menu width before
// any event, because press positions come from their bounds. Undo checks record only what a single
// press stores and compare it with the sections a given kind stores. Each loop pass rebuilds the
// menu, so items always reflect the current settings.
const auto rightButton = juce::ModifierKeys::rightButtonModifier;
using READ = float (*)(DATA_MANAGER&);

// The n-th item of the menu with this title (labels are titled without their outer spaces).
zub_item_base* findItem(const KIT_MENU& kit, const juce::String& title, int occurrence = 0)
{
    // The occurrence count drops only on a title match, so occurrence 1 returns the second
    // matching row. For example, on tab 1 the two "Max dB" rows bind the EQ maximum and then the
    // screen maximum. If there are fewer matches than asked for, the result is nullptr.
    for (int i = 0; i < kit.numItems(); ++i)
        if (kit.item(i).getTitle() == title && occurrence-- == 0)
            return &kit.item(i);
    return nullptr;
}

// Titles in item order, so a shown menu can be checked for which rows it held and in what order.
juce::StringArray titles(const KIT_MENU& kit)
{
    juce::StringArray all;
    for (int i = 0; i < kit.numItems(); ++i)
        all.add(kit.item(i).getTitle());
    return all;
}

// Adds selector access, menu building, typed row lookup and a drag helper to the editor fixture;
// every menu in these tests is built and shown through the one selector.
class OptionMenusTest : public EditorTest
{
  public:
    CV_SELECTOR& selector() { return editor().cvContainer.selector; }

    // Both LFOs listen to audio, so their menus hold every row.
    KIT_MENU build(int tab)
    {
        // The LFO menus add their audio rows only in audio mode; the loop-mode menu in the
        // trigger-mode test ends at "Transport:". Setting both LFOs here lets the LFO 1 and LFO 2
        // tabs list every row.
        for (auto& lfo : data().lfos.lfo)
            lfo.setTrigMode(trig_mode::audio);
        return selector().buildOptionsMenu(tab);
    }

    // The dynamic_cast makes a row of the wrong widget type count as missing. The lookup then adds
    // a gtest failure and throws, since a reference has to be returned. The default height is 25;
    // dual toggles are looked up at 20 and the sync grid at 150.
    template <typename ITEM = zub_item_base>
    ITEM& item(const KIT_MENU& kit, const juce::String& title, int occurrence = 0, int height = 25)
    {
        auto* found = dynamic_cast<ITEM*>(findItem(kit, title, occurrence));
        if (found == nullptr)
        {
            ADD_FAILURE() << "no item \"" << title << "\"";
            throw std::runtime_error("missing item");
        }
        // Centre points, grid cells and fixed press positions are all taken from this size, so it
        // must be set before any event reaches the row.
        found->setSize(CV_SELECTOR::menuItemWidth, height);
        return *found;
    }

    // A vertical drag over the whole item, pressed and released at its centre.
    static void dragBy(juce::Component& c, float dy)
    {
        // Press, drag and release all start from the centre. A negative dy moves upward, which the
        // slider rows read as an increase.
        const auto centre = c.getLocalBounds().getCentre().toFloat();
        down(c, centre);
        drag(c, centre, centre + juce::Point<float>(0.0f, dy));
        up(c, centre, centre + juce::Point<float>(0.0f, dy));
    }
};

// A thousandth of the item's range. For example, Hz (20..800) gets 0.78 Hz and Freq (40..15000)
// gets 14.96 Hz.
float tolerance(float lo, float hi)
{
    return 1.0e-3f * (hi - lo);
}
} // namespace

// For every slider row: a 400 px drag up must reach the top of its range, and a right press must
// restore its default and store the undo sections of its kind. A 400 px drag down must then reach
// the bottom, so both ends also check clamping.
TEST_F(OptionMenusTest, EverySliderRowBindsItsSettingWithItsRangeDefaultAndUndoKind)
{
    // One slider row: its tab and title, which match of that title to take, how to read the bound
    // setting, the range ends, the value a right press sets, and the undo kind that press stores.
    struct ROW
    {
        int tab;
        const char* title;
        int occurrence;
        READ read;
        float lo, hi, rightClick;
        int undoKind;
    };
    // clang-format off
    const ROW rows[] = {
        {0, "Stack", 0, [](DATA_MANAGER& d) { return (float)d.iirShifter.poles.load(); }, 1, 32, 4, KIND_PHASE},
        {0, "Hz", 0, [](DATA_MANAGER& d) { return d.iirShifter.params.freq.load(); }, 20, 800, 50, KIND_PHASE},
        {0, "Q", 0, [](DATA_MANAGER& d) { return d.iirShifter.params.q.load(); }, 0.01f, 4, 0.7f, KIND_PHASE},
        {0, "Spread", 0, [](DATA_MANAGER& d) { return d.iirShifter.params.spread.load(); }, -1, 1, 0, KIND_PHASE},
        {0, "L degrees", 0, [](DATA_MANAGER& d) { return d.firPhase.generalL.load(); }, -180, 180, 0, KIND_PHASE},
        {0, "R degrees", 0, [](DATA_MANAGER& d) { return d.firPhase.generalR.load(); }, -180, 180, 0, KIND_PHASE},
        {0, "Curve Depth", 0, [](DATA_MANAGER& d) { return d.firPhase.depthMult.load(); }, 1, 1000, 1, KIND_PHASE},
        {0, "Octave", 0, [](DATA_MANAGER& d) { return d.firPhase.octaveLevel.load(); }, 0, 1, 0.5f, KIND_PHASE},
        {0, "Base", 0, [](DATA_MANAGER& d) { return d.firPhase.baseLevel.load(); }, 0, 1, 0.5f, KIND_PHASE},
        {1, "Cross slope", 0, [](DATA_MANAGER& d) { return d.fftSettings.bandSplit.crossSlope.load(); }, 0, 1, 0.25f, KIND_FFT},
        {1, "Max dB", 0, [](DATA_MANAGER& d) { return d.fftSettings.eqMaxDb.load(); }, 0, 36, 18, KIND_FFT},
        {1, "Max dB", 1, [](DATA_MANAGER& d) { return d.fftSettings.maxScreenDb.load(); }, -24, 24, 0, KIND_FFT},
        {1, "Min dB", 0, [](DATA_MANAGER& d) { return d.fftSettings.minScreenDb.load(); }, -120, -24, -80, KIND_FFT},
        {1, "Tilt", 0, [](DATA_MANAGER& d) { return d.fftSettings.tiltFactor.load(); }, 0, 1, 0.5f, KIND_FFT},
        {1, "speed / avg", 0, [](DATA_MANAGER& d) { return d.fftSettings.avgMagSpeed.load(); }, 0.1f, 1, 0.5f, 0},
        {2, "haas ms", 0, [](DATA_MANAGER& d) { return d.corro.haasDelayMs.load(); }, 1, 40, 10, KIND_CORRO},
        {2, "Mid / Side", 0, [](DATA_MANAGER& d) { return d.corro.msBalance.load(); }, -1, 1, 0, KIND_CORRO},
        {2, "Pan", 0, [](DATA_MANAGER& d) { return d.corro.pan.load(); }, -1, 1, 0, KIND_CORRO},
        {2, "Speed / avg", 0, [](DATA_MANAGER& d) { return d.corro.avgSpeed.load(); }, 0.1f, 1, 0.15f, KIND_CORRO},
        {2, "Sub max Hz", 0, [](DATA_MANAGER& d) { return d.corro.subMaxHz.load(); }, 30, 800, 200, KIND_CORRO},
        {3, "In gain", 0, [](DATA_MANAGER& d) { return d.dyna.inDb.load(); }, -6.02f, 6.02f, 0, 0},
        {3, "Attack", 0, [](DATA_MANAGER& d) { return d.dyna.attackMs.load(); }, 0.01f, 30, 0.1f, 0},
        {3, "Hold", 0, [](DATA_MANAGER& d) { return d.dyna.holdMs.load(); }, 0.1f, 30, 10, 0},
        {3, "Release", 0, [](DATA_MANAGER& d) { return d.dyna.releaseMs.load(); }, 1, 300, 60, 0},
        {3, "Amount", 0, [](DATA_MANAGER& d) { return d.dyna.amount.load(); }, 0, 1, 0.5f, 0},
        {3, "Out gain", 0, [](DATA_MANAGER& d) { return d.dyna.outDb.load(); }, -6.02f, 6.02f, 0, 0},
        {4, "In gain", 0, [](DATA_MANAGER& d) { return d.shaper.inGainDb.load(); }, -24, 24, 0, KIND_SHAPER},
        {4, "Out gain", 0, [](DATA_MANAGER& d) { return d.shaper.outGainDb.load(); }, -12, 12, 0, KIND_SHAPER},
        {5, "Smooth ms", 0, [](DATA_MANAGER& d) { return d.lfos.smoothMs; }, 0.1f, 10, 1, KIND_LFO1},
        {5, "LookHead ms", 0, [](DATA_MANAGER& d) { return d.lfos.lookAheadMs; }, 0.1f, 10, 1, KIND_LFO1},
        {5, "Transients", 0, [](DATA_MANAGER& d) { return d.transientDetector.scale.load(); }, 0.1f, 1, 0.5f, 0},
        {5, "Release ms", 0, [](DATA_MANAGER& d) { return d.transientDetector.releaseMs.load(); }, 5, 500, 50, 0},
        {5, "Freq", 0, [](DATA_MANAGER& d) { return d.triggerFilter.freq.load(); }, 40, 15000, 1700, 0},
        {5, "Q", 0, [](DATA_MANAGER& d) { return d.triggerFilter.q.load(); }, 0.5f, 3, 1.5f, 0},
        {6, "Smooth ms", 0, [](DATA_MANAGER& d) { return d.lfos.smoothMs; }, 0.1f, 10, 1, KIND_LFO2},
        {6, "LookHead ms", 0, [](DATA_MANAGER& d) { return d.lfos.lookAheadMs; }, 0.1f, 10, 1, KIND_LFO2},
    };
    // clang-format on
    auto& d = data();
    // The menu is rebuilt per row, so each row starts from items made for the current settings.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(tabNames[row.tab]) + " / " + row.title);
        auto kit = build(row.tab);
        auto& slider = item(kit, row.title, row.occurrence);
        const auto centre = slider.getLocalBounds().getCentre().toFloat();
        const float tol = tolerance(row.lo, row.hi);

        dragBy(slider, -400.0f);
        EXPECT_NEAR(row.read(d), row.hi, tol);
        // Only the right press is captured, so the release and the drags do not count toward the
        // stored sections.
        const auto stored = sectionsStoredBy(d, [&] { down(slider, centre, rightButton); });
        up(slider, centre, centre);
        EXPECT_NEAR(row.read(d), row.rightClick, tol);
        // Rows given kind 0 are compared with what sectionsOfKind(0) gives.
        EXPECT_EQ(stored, sectionsOfKind(row.undoKind));
        dragBy(slider, 400.0f);
        EXPECT_NEAR(row.read(d), row.lo, tol);
    }
}

// For every toggle, dual toggle, combo and grid row: a press, or a choice, must leave the expected
// value. The sections stored during the press must match the row's undo kind.
TEST_F(OptionMenusTest, EveryToggleAndChoiceRowBindsItsSettingAndUndoKind)
{
    struct ROW
    {
        int tab;
        const char* title;
        int choice; // -1 toggles (a dual toggle: 0 its left half, 1 its right half)
        READ read;
        int undoKind;
    };
    // clang-format off
    const ROW rows[] = {
        {0, "Inv L / Inv R", 0, [](DATA_MANAGER& d) { return (float)d.firPhase.invertL.load(); }, KIND_PHASE},
        {0, "Inv L / Inv R", 1, [](DATA_MANAGER& d) { return (float)d.firPhase.invertR.load(); }, KIND_PHASE},
        {0, "Toggle", -1, [](DATA_MANAGER& d) { return (float)(d.firPhase.invertL.load() + 2 * d.firPhase.invertR.load()); }, KIND_PHASE},
        {0, "IIR Shifter", -1, [](DATA_MANAGER& d) { return (float)d.iirShifter.isOn.load(); }, KIND_PHASE},
        {0, "Type:", 1, [](DATA_MANAGER& d) { return (float)d.iirShifter.tapType.load(); }, KIND_PHASE},
        {0, "use dry/wet", -1, [](DATA_MANAGER& d) { return (float)d.iirShifter.useDryWet.load(); }, KIND_PHASE},
        {0, "even if spectra off", -1, [](DATA_MANAGER& d) { return (float)d.iirShifter.evenIfSpectralOff.load(); }, KIND_PHASE},
        {0, "FIR Spectral", -1, [](DATA_MANAGER& d) { return (float)d.firPhase.firOn.load(); }, KIND_PHASE},
        {0, "Link", -1, [](DATA_MANAGER& d) { return (float)d.firPhase.lrLink.load(); }, 0},
        {0, "RT Octaver", -1, [](DATA_MANAGER& d) { return (float)d.firPhase.octaverOn.load(); }, KIND_PHASE},
        {1, "constant power", -1, [](DATA_MANAGER& d) { return (float)d.corro.crossShape.load(); }, KIND_FFT},
        {2, "Inv L / Inv R", 0, [](DATA_MANAGER& d) { return (float)d.corro.invertL.load(); }, KIND_CORRO},
        {2, "Inv L / Inv R", 1, [](DATA_MANAGER& d) { return (float)d.corro.invertR.load(); }, KIND_CORRO},
        {2, "HAAS", -1, [](DATA_MANAGER& d) { return (float)d.corro.useHaas.load(); }, KIND_CORRO},
        {2, "Mono src: L/R", -1, [](DATA_MANAGER& d) { return (float)d.corro.monoRefChan.load(); }, KIND_CORRO},
        {2, "Sym view type", -1, [](DATA_MANAGER& d) { return (float)d.corro.viewTypeSym.load(); }, KIND_CORRO},
        {2, "SC vs Input monos", -1, [](DATA_MANAGER& d) { return (float)d.corro.analyseSc.load(); }, KIND_CORRO},
        {3, "Rms", -1, [](DATA_MANAGER& d) { return (float)d.dyna.peakRms.load(); }, 0},
        {3, "Make Up", -1, [](DATA_MANAGER& d) { return (float)d.dyna.makeUp.load(); }, 0},
        {3, "Bezier ultra", -1, [](DATA_MANAGER& d) { return (float)d.dyna.hiQBezier.load(); }, KIND_DYNA},
        {4, "Make Up", -1, [](DATA_MANAGER& d) { return (float)d.shaper.autoCompensate.load(); }, KIND_SHAPER},
        {4, "Bezier ultra", -1, [](DATA_MANAGER& d) { return (float)d.shaper.hiQBezier.load(); }, KIND_SHAPER},
        {4, "oversampling", -1, [](DATA_MANAGER& d) { return (float)d.shaper.oversamplingOn.load(); }, 0},
        {4, "factor:", 2, [](DATA_MANAGER& d) { return (float)d.shaper.ovrFactor.load(); }, 0},
        {5, "Lfo 1:", 1, [](DATA_MANAGER& d) { return (float)d.lfos.lfo[0].trigMode.load(); }, KIND_LFO1},
        {5, "Sync:", 8, [](DATA_MANAGER& d) { return (float)d.lfos.lfo[0].syncIndex.load(); }, KIND_LFO1},
        {5, "Visualize Trigger", -1, [](DATA_MANAGER& d) { return (float)d.lfos.visualizeEnv.load(); }, KIND_LFO1},
        {5, "Transport:", 2, [](DATA_MANAGER& d) { return (float)d.lfos.showTransport; }, KIND_LFO1},
        {5, "Source:", 1, [](DATA_MANAGER& d) { return (float)(d.lfos.audioSrc.load() + 2 * d.lfos.activeAudioSrc.load()); }, 0},
        {5, "Pre-Filter", -1, [](DATA_MANAGER& d) { return (float)d.triggerFilter.usePreFilter.load(); }, 0},
        {5, "Type:", 2, [](DATA_MANAGER& d) { return (float)(d.triggerFilter.typeChoice + 4 * d.triggerFilter.type.load()); }, 0},
        {5, "Show filtered", -1, [](DATA_MANAGER& d) { return (float)d.triggerFilter.showFiltered.load(); }, 0},
        {5, "Listen", -1, [](DATA_MANAGER& d) { return (float)d.lfos.scListen.load(); }, 0},
        {6, "Lfo 2:", 1, [](DATA_MANAGER& d) { return (float)d.lfos.lfo[1].trigMode.load(); }, KIND_LFO2},
        {6, "Sync:", 12, [](DATA_MANAGER& d) { return (float)d.lfos.lfo[1].syncIndex.load(); }, KIND_LFO2},
        {6, "Visualize Trigger", -1, [](DATA_MANAGER& d) { return (float)d.lfos.visualizeEnv.load(); }, KIND_LFO2},
    };
    // clang-format on
    // What each row's press and choice leave, when it is not a plain flip of 0 and 1.
    auto expectedAfter = [](const ROW& row, float before)
    {
        // Toggle reads invertL + 2 × invertR. After the two "Inv L / Inv R" rows on tab 0 have set
        // L to 1 and R to 0, before is 1 and the result is 3 − 1 = 2, so L is off and R is on.
        // Source reads audioSrc + 2 × activeAudioSrc, so choice 1 gives 1 + 2 = 3. On tab 5, Type
        // reads typeChoice + 4 × type, so choice 2 gives 2 + 8 = 10.
        const juce::String title(row.title);
        if (title == "Toggle")
            return 3.0f - before; // both flip
        if (title == "Source:")
            return 3.0f; // the source and the source in use
        if (title == "Type:" && row.tab == 5)
            return 2.0f + 4.0f * 2.0f; // the choice and the filter type
        // Combos and grids land on the chosen index. Dual toggles, whose choice only picks a half,
        // and plain toggles flip between 0 and 1.
        if (row.choice >= 0 && title != "Inv L / Inv R")
            return (float)row.choice;
        return 1.0f - before;
    };
    auto& d = data();
    d.firPhase.invertR = true; // "Toggle" flips two different values
    // The row order matters: the tab 0 rows run in sequence on the same settings, so each "before"
    // is whatever the earlier rows left.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(tabNames[row.tab]) + " / " + row.title + " " +
                     juce::String(row.choice));
        auto kit = build(row.tab);
        // The sync grid needs 150 px of height for its cells to have usable centres.
        const bool grid = juce::String(row.title) == "Sync:";
        auto& control = item(kit, row.title, 0, grid ? 150 : 25);
        const float before = row.read(d);
        juce::StringArray stored;
        // The captured sections come from the press alone. applyChoice runs afterwards and stands
        // in for the pick from the names' sub-menu.
        if (auto* combo = dynamic_cast<zub_combobox*>(&control))
        {
            // The press would show the names' sub-menu; the choice is taken as it would be.
            stored = sectionsStoredBy(d,
                                      [combo]
                                      {
                                          if (combo->onMouseDown)
                                              combo->onMouseDown();
                                      });
            // Choices are 1-based ids. As the Q test shows, applyChoice(2) sets tapType to 1, so
            // index 1 is passed here as id 2.
            combo->applyChoice(row.choice + 1);
        }
        else
        {
            juce::Point<float> at = control.getLocalBounds().getCentre().toFloat();
            // Grid rows are pressed at the centre of the chosen cell. Dual toggles are pressed at
            // x = 20 for the left half or x = 130 for the right half. Plain toggles are pressed at
            // their centre.
            if (auto* mx = dynamic_cast<zub_mx*>(&control))
                at = mx->cells[row.choice].getCentre().toFloat();
            else if (row.choice >= 0)
                at = {row.choice == 0 ? 20.0f : 130.0f, 12.0f};
            stored = sectionsStoredBy(d, [&] { down(control, at); });
            up(control, at, at);
        }
        EXPECT_EQ(row.read(d), expectedAfter(row, before));
        EXPECT_EQ(stored, sectionsOfKind(row.undoKind));
    }
}

// Tabs −1, 7 and 1000 give empty menus, and showOptionsMenu never reaches showMenu for them. On
// tabs 0..6 the first row is a close button.
TEST_F(OptionMenusTest, OnlyTheSevenTabsHaveMenus)
{
    for (const int tab : {-1, 7, 1000})
    {
        EXPECT_EQ(selector().buildOptionsMenu(tab).numItems(), 0) << tab;
        int shows = 0;
        // This stub stands in for showing the popup: it counts the call and closes it at once with
        // result 0.
        selector().showMenu =
            [&shows](KIT_MENU&, const juce::PopupMenu::Options&, KIT_MENU::CLOSED closed)
        {
            ++shows;
            closed(0);
        };
        selector().showOptionsMenu(tab);
        EXPECT_EQ(shows, 0) << tab;
    }
    // Each menu starts with the close button, which closes every menu.
    for (int tab = 0; tab < 7; ++tab)
    {
        auto kit = build(tab);
        ASSERT_GT(kit.numItems(), 1);
        auto* close = dynamic_cast<zub_button_close*>(&kit.item(0));
        ASSERT_NE(close, nullptr) << tab;
        // kitMenuOpen is set beforehand, so that clearing it can only come from the press on the
        // close button near its right edge.
        kitMenuOpen = true;
        close->setSize(150, 25);
        down(*close, {140.0f, 12.0f});
        EXPECT_FALSE(kitMenuOpen);
        EXPECT_TRUE(selector().menuCloseFlag);
    }
}

// Entering "Hz" sends its help text. Entering "Bass-Mids", which has no help, must leave that text
// in place rather than send an empty one.
TEST_F(OptionMenusTest, ItemsSendTheirHelpToTheStatusLine)
{
    juce::String shown = "none";
    data().statusLineSetter = [&shown](const juce::String& text) { shown = text; };
    // curve_role values are passed as tab indices, phase for the phase menu and freq for the FFT
    // menu.
    auto kit = build(curve_role::phase);
    auto& hz = item(kit, "Hz");
    hz.mouseEnter(make(hz, {5.0f, 5.0f}, {}));
    EXPECT_EQ(shown, "Cutoff frequency of the APF filters.");
    auto freqKit = build(curve_role::freq);
    auto& edge = item(freqKit, "Bass-Mids");
    edge.mouseEnter(make(edge, {5.0f, 5.0f}, {}));
    EXPECT_EQ(shown, "Cutoff frequency of the APF filters.") << "a row without help sends none";
}

// Q is active exactly while tapType is 1. Id 2 sets 1 and activates Q, and id 1 sets 0 and
// deactivates it. A wheel step down moves from index 0 to index 1 and turns Q back on. This holds
// whichever type the menu was built with.
TEST_F(OptionMenusTest, QIsActiveExactlyWhileTheShifterIsIir)
{
    auto& shifter = data().iirShifter;
    for (const int builtWith : {0, 1})
    {
        shifter.tapType = builtWith;
        auto kit = build(curve_role::phase);
        auto& q = item(kit, "Q");
        auto& type = item<zub_combobox>(kit, "Type:");
        EXPECT_EQ(q.isActive(), builtWith == 1);
        type.applyChoice(2);
        EXPECT_TRUE(q.isActive());
        type.applyChoice(1);
        EXPECT_FALSE(q.isActive());
        type.step(-1.0f); // the wheel, down: the next name
        EXPECT_TRUE(q.isActive());
    }
}

// With the link on, R is inactive and follows each L edit. Turning the link off keeps both values
// and frees R. Turning it on again copies L into R and refreshes R's text.
TEST_F(OptionMenusTest, LinkedDegreesMoveTogether)
{
    auto& phase = data().firPhase;
    phase.lrLink = true;
    auto kit = build(curve_role::phase);
    auto& left = item<zub_slider>(kit, "L degrees");
    auto& right = item<zub_slider>(kit, "R degrees");
    auto& link = item<zub_bool_2_names>(kit, "Link", 0, 20);
    EXPECT_FALSE(right.isActive());

    // setValue is followed by a call to onChange, which runs the row's handler as a user edit
    // would.
    left.setValue(30.0f);
    left.onChange();
    EXPECT_FLOAT_EQ(phase.generalR.load(), 30.0f);
    EXPECT_EQ(right.valueText, "30.00");

    // The press at x = 75 lands on the 20 px high link toggle and flips it.
    down(link, {75.0f, 10.0f}); // off
    EXPECT_FALSE(phase.lrLink.load());
    EXPECT_TRUE(right.isActive());
    EXPECT_FLOAT_EQ(phase.generalL.load(), 30.0f);
    EXPECT_FLOAT_EQ(phase.generalR.load(), 30.0f);
    left.setValue(-45.0f);
    left.onChange();
    EXPECT_FLOAT_EQ(phase.generalR.load(), 30.0f);

    down(link, {75.0f, 10.0f}); // on again: R takes L at once
    EXPECT_FLOAT_EQ(phase.generalR.load(), -45.0f);
    EXPECT_EQ(right.valueText, "-45.00");
}

// Edge 0 is dragged from 200 Hz up past edge 1 at 2000 Hz, 5 px at a time over 30 steps. The three
// edges stay in order after every step. At the end, the passed edge has become edge 0 at 2000 Hz
// and the dragged one has gone on to 20000 Hz as edge 1.
TEST_F(OptionMenusTest, BandEdgesStayInOrderAndSwapWhenDraggedPast)
{
    auto& edges = data().fftSettings.bandSplit.edges;
    edges[0].freq = 200.0f;
    edges[1].freq = 2000.0f;
    auto kit = build(curve_role::freq);
    auto& lower = item<zub_slider>(kit, "Bass-Mids");
    auto& upper = item<zub_slider>(kit, "Mids-Hi");

    // A drag of "Bass-Mids" from 200 Hz up past 2000 Hz, in steps.
    const auto centre = lower.getLocalBounds().getCentre().toFloat();
    down(lower, centre);
    for (int step = 1; step <= 30; ++step)
    {
        drag(lower, centre, centre - juce::Point<float>(0.0f, 5.0f * (float)step));
        EXPECT_LE(edges[0].freq.load(), edges[1].freq.load()) << step;
        EXPECT_LE(edges[1].freq.load(), edges[2].freq.load()) << step;
    }
    up(lower, centre, centre);
    // The edges swapped: the passed edge is kept as the lower one, the dragged one went on up.
    EXPECT_FLOAT_EQ(edges[0].freq.load(), 2000.0f);
    EXPECT_FLOAT_EQ(edges[1].freq.load(), 20000.0f);
    EXPECT_EQ(lower.valueText, "2000.00");
    EXPECT_EQ(upper.valueText, "20000.00");

    // A later gesture on "Bass-Mids" moves the lower edge again.
    wheel(lower, centre, -1.0f);
    EXPECT_LT(edges[0].freq.load(), 2000.0f);
    EXPECT_FLOAT_EQ(edges[1].freq.load(), 20000.0f);
    down(lower, centre, rightButton);
    EXPECT_FLOAT_EQ(edges[0].freq.load(), 200.0f);
    EXPECT_FLOAT_EQ(edges[1].freq.load(), 20000.0f);
}

// LFO 1 starts in loop mode, and the stub picks Audio in the first shown menu. The selector must
// then show the menu a second time with the audio rows. It must also leave kitMenuOpen cleared,
// switch the active trigger mode, and turn off the clock's loop flag.
TEST_F(OptionMenusTest, ChoosingAudioBringsTheMenuBackWithItsRowsAndClearsTheTraces)
{
    auto& d = data();
    auto& s = selector();
    d.lfos.lfo[0].setTrigMode(trig_mode::loop);
    std::vector<juce::StringArray> shown;
    s.showMenu = [&](KIT_MENU& kit, const juce::PopupMenu::Options&, KIT_MENU::CLOSED closed)
    {
        shown.push_back(titles(kit));
        // The user picks "Audio" in the first menu; the second is closed as it is.
        if (shown.size() == 1)
            if (auto* mode = dynamic_cast<zub_combobox*>(findItem(kit, "Lfo 1:")))
                mode->applyChoice(trig_mode::audio + 1);
        closed(0);
    };
    auto& h = d.scopeHistory;
    // Both scope channels are filled with 0.5, so a later clear is visible at every index.
    for (const int channel : {scope_channel::triggerEnvelope, scope_channel::dynaLevel})
        std::fill(std::begin(h[channel]), std::end(h[channel]), 0.5f);

    // The menu is shown directly, not through build, so LFO 1 is still in loop mode when the first
    // menu is made.
    s.showOptionsMenu(curve_role::lfo1);

    // There are exactly two shows: the loop-mode menu, and the one shown again after Audio was
    // chosen.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0][shown[0].size() - 1], "Transport:") << "Loop ends after the transport";
    EXPECT_FALSE(shown[0].contains("Source:"));
    const juce::StringArray audioRows{"Source:",    "Transients",    "Release ms",
                                      "Pre-Filter", "Type:",         "Freq",
                                      "Q",          "Show filtered", "Listen"};
    // The nine audio rows must sit together in this order, starting at "Source:".
    const int first = shown[1].indexOf("Source:");
    ASSERT_GE(first, 0);
    for (int i = 0; i < audioRows.size(); ++i)
        EXPECT_EQ(shown[1][first + i], audioRows[i]);
    EXPECT_FALSE(kitMenuOpen);
    EXPECT_EQ(d.lfos.lfo[0].activeTrigMode.load(), trig_mode::audio);
    EXPECT_FALSE(d.clocks.clocks[clock_role::lfo1].loop.load());

    // The traces go with the next block, even while the host is stopped.
    EXPECT_EQ(h[scope_channel::triggerEnvelope][100], 0.5f);
    // One 64-sample block of silence clears each whole trace, from index 0 to scopeLength − 1.
    // Once the block has acted on the request, scopeTracesClear is back at 0.
    processSilence(*harness.processor, 64);
    for (const int channel : {scope_channel::triggerEnvelope, scope_channel::dynaLevel})
    {
        EXPECT_EQ(h[channel][0], 0.0f);
        EXPECT_EQ(h[channel][DATA_MANAGER::scopeLength - 1], 0.0f);
    }
    EXPECT_EQ(d.scopeTracesClear.load(), 0);

    // A new source clears them too.
    auto kit = build(curve_role::lfo1);
    // Choosing a source raises the clear request to 1 and keeps it there, since no block runs
    // afterwards.
    item<zub_combobox>(kit, "Source:").applyChoice(2);
    EXPECT_EQ(d.scopeTracesClear.load(), 1);
}

// Wheel turns on the trigger mode combo, up and then down, leave it at audio. On the sync grid,
// deltaY +1 lowers the index from 8 to 7, then to 6, then stays at 6, and −1 goes back to 7. After
// each turn, the clock's cycle length equals syncRateBeats at the new index.
TEST_F(OptionMenusTest, TheWheelLeavesTheTriggerModeAndStepsTheSyncFromSixteenths)
{
    auto& lfo = data().lfos.lfo[1];
    auto kit = build(curve_role::lfo2);
    auto& mode = item<zub_combobox>(kit, "Lfo 2:");
    wheel(mode, {10.0f, 10.0f}, 1.0f);
    wheel(mode, {10.0f, 10.0f}, -1.0f);
    EXPECT_EQ(lfo.trigMode.load(), trig_mode::audio);

    auto& sync = item<zub_mx>(kit, "Sync:", 0, 150);
    lfo.setRate(8);
    for (const auto& [deltaY, expected] :
         std::vector<std::pair<float, int>>{{1.0f, 7}, {1.0f, 6}, {1.0f, 6}, {-1.0f, 7}})
    {
        wheel(sync, sync.cells[8].getCentre().toFloat(), deltaY);
        EXPECT_EQ(lfo.syncIndex.load(), expected);
        // The clock's cycle follows the rate at once.
        EXPECT_EQ(lfo.clock->cycleBeats.load(), syncRateBeats[expected]);
    }
}

// While dragging, lookAheadMs changes but lookAheadSamples does not. On release the sample count
// is recomputed as a truncated (ms / 1000) × clockRate; for example, 2 ms at 48000 gives 96. The
// smoothing coefficient follows during the drag.
TEST_F(OptionMenusTest, LookAheadTakesEffectOnReleaseAndSmoothingDuringTheDrag)
{
    auto& lfos = data().lfos;
    auto kit = build(curve_role::lfo1);
    auto& lookAhead = item(kit, "LookHead ms");
    auto& smooth = item(kit, "Smooth ms");
    const int samplesBefore = lfos.lookAheadSamples.load();
    const float coeffBefore = lfos.smoothCoeff.load();

    // Both rows have the same size, so this centre also serves for the smoothing row.
    const auto c = lookAhead.getLocalBounds().getCentre().toFloat();
    down(lookAhead, c);
    drag(lookAhead, c, c - juce::Point<float>(0.0f, 100.0f));
    EXPECT_GT(lfos.lookAheadMs, 1.0f);
    EXPECT_EQ(lfos.lookAheadSamples.load(), samplesBefore);
    up(lookAhead, c, c - juce::Point<float>(0.0f, 100.0f));
    EXPECT_EQ(lfos.lookAheadSamples.load(),
              (int)((double)(lfos.lookAheadMs / 1000.0f) * lfos.clockRate()));

    down(smooth, c);
    drag(smooth, c, c - juce::Point<float>(0.0f, 100.0f));
    EXPECT_NE(lfos.smoothCoeff.load(), coeffBefore);
    // The coefficient is exp(ln 0.01 / samples), a decay to 1% over the smoothing time. For
    // example, 1 ms at 48000 gives 48 samples and a coefficient of exp(−4.605 / 48) ≈ 0.9085.
    EXPECT_FLOAT_EQ(lfos.smoothCoeff.load(),
                    (float)std::exp(std::log(0.01) /
                                    ((double)(float)lfos.clockRate() * lfos.smoothMs * 0.001)));
    up(smooth, c, c);
}

// The right press sets the default of 4, which equals the current count, so no fade starts. A
// wheel turn up to 5 starts a fade and updates the shown text.
TEST_F(OptionMenusTest, StackFadesOnlyWhenTheCountChanges)
{
    auto& shifter = data().iirShifter;
    auto kit = build(curve_role::phase);
    auto& stack = item<zub_sliderInt>(kit, "Stack", 0, 20);
    shifter.fading = false;
    down(stack, {75.0f, 10.0f}, rightButton); // already 4
    EXPECT_EQ(shifter.poles.load(), 4);
    EXPECT_FALSE(shifter.fading.load());
    wheel(stack, {75.0f, 10.0f}, 1.0f);
    EXPECT_EQ(shifter.poles.load(), 5);
    EXPECT_TRUE(shifter.fading.load());
    EXPECT_EQ(stack.valueText, "5");
}

// The frequency is set to 300 so that the right press back to 1700 is a real change. The dirty
// flag is taken first, so a 1 afterwards must come from the press.
TEST_F(OptionMenusTest, PreFilterEditsRedesignTheFilter)
{
    auto& filter = data().triggerFilter;
    auto kit = build(curve_role::lfo1);
    auto& freq = item(kit, "Freq");
    takeFlag(filter.coefficientsDirty);
    filter.freq = 300.0f;
    down(freq, {75.0f, 12.0f}, rightButton);
    EXPECT_FLOAT_EQ(filter.freq.load(), 1700.0f);
    EXPECT_EQ(filter.coefficientsDirty.load(), 1);
}

// A full state is stored first. Then two drags are made, on Hz and on Spread. One undo must take
// back only the Spread drag, which shows that each drag is a single undo step.
TEST_F(OptionMenusTest, APhaseMenuGestureIsUndoneAsOneStep)
{
    auto& d = data();
    auto& shifter = d.iirShifter;
    d.pgm.storeState(KIND_FULL);
    auto kit = build(curve_role::phase);
    auto& hz = item(kit, "Hz");
    auto& spread = item(kit, "Spread");
    dragBy(hz, -60.0f);
    dragBy(spread, -60.0f);
    const float hzAfterFirst = shifter.params.freq.load();
    EXPECT_GT(hzAfterFirst, 50.0f);
    EXPECT_GT(shifter.params.spread.load(), 0.0f);

    d.pgm.undo();
    EXPECT_FLOAT_EQ(shifter.params.spread.load(), 0.0f);
    EXPECT_FLOAT_EQ(shifter.params.freq.load(), hzAfterFirst);
}

// Out-of-range and NaN values are loaded into four modules. Each row then shows its value as a
// proportion within 0..1 with no "nan" or "inf" text, and paints. Three wheel turns and a 35 px
// drag down must each bring the value inside the item's range.
TEST_F(OptionMenusTest, SettingsLoadedBeyondTheItemsRangesShowAndEditSafely)
{
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    constexpr float kept = std::numeric_limits<float>::quiet_NaN();
    struct ROW
    {
        const char* name;
        const juce::Identifier& node;
        const juce::Identifier& key;
        double stored;
        int tab;
        const char* title;
        READ read;
        // Two rows show the loader's behaviour: an in gain of −100 dB loads as −24, while +24 dB
        // loads unchanged.
        float loaded; // what the load left; NaN: the value before the load
        float lo, hi; // the item's range
    };
    // clang-format off
    const ROW rows[] = {
        {"shifter Hz 20000", KEYS::tap, KEYS::FREQ, 20000.0, 0, "Hz", [](DATA_MANAGER& d) { return d.iirShifter.params.freq.load(); }, 20000, 20, 800},
        {"shifter Hz NaN", KEYS::tap, KEYS::FREQ, notANumber, 0, "Hz", [](DATA_MANAGER& d) { return d.iirShifter.params.freq.load(); }, kept, 20, 800},
        {"attack 0 on a log item", KEYS::dyna, KEYS::DYNA_ATTACK_MS, 0.0, 3, "Attack", [](DATA_MANAGER& d) { return d.dyna.attackMs.load(); }, 0, 0.01f, 30},
        {"release 0 on a log item", KEYS::dyna, KEYS::DYNA_RELEASE_MS, 0.0, 3, "Release", [](DATA_MANAGER& d) { return d.dyna.releaseMs.load(); }, 0, 1, 300},
        {"in gain +24 dB", KEYS::dyna, KEYS::DYNA_IN_DB, 24.0, 3, "In gain", [](DATA_MANAGER& d) { return d.dyna.inDb.load(); }, 24, -6.02f, 6.02f},
        {"in gain -100 dB", KEYS::dyna, KEYS::DYNA_IN_DB, -100.0, 3, "In gain", [](DATA_MANAGER& d) { return d.dyna.inDb.load(); }, -24, -6.02f, 6.02f},
        {"haas 0 ms", KEYS::corro, KEYS::HAAS_DELAY_MS, 0.0, 2, "haas ms", [](DATA_MANAGER& d) { return d.corro.haasDelayMs.load(); }, 0, 1, 40},
        {"haas 1000 ms", KEYS::corro, KEYS::HAAS_DELAY_MS, 1000.0, 2, "haas ms", [](DATA_MANAGER& d) { return d.corro.haasDelayMs.load(); }, 1000, 1, 40},
        {"shaper gain NaN", KEYS::shaper, KEYS::In_gain_DB, notANumber, 4, "In gain", [](DATA_MANAGER& d) { return d.shaper.inGainDb.load(); }, kept, -24, 24},
    };
    // clang-format on
    auto& d = data();
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const float before = row.read(d);
        juce::ValueTree node(row.node);
        node.setProperty(row.key, row.stored, nullptr);
        // Each node identifier goes to its module's load. Any other node, here only the shaper's,
        // goes to the shaper.
        if (row.node == KEYS::tap)
            d.iirShifter.load(node);
        else if (row.node == KEYS::dyna)
            d.dyna.load(node);
        else if (row.node == KEYS::corro)
            d.corro.load(node);
        else
            d.shaper.load(node);
        // A NaN in loaded means the setting must keep the value it had before the load.
        EXPECT_FLOAT_EQ(row.read(d), std::isnan(row.loaded) ? before : row.loaded);

        auto kit = build(row.tab);
        auto& slider = item<zub_slider>(kit, row.title);
        EXPECT_TRUE(slider.proportion >= 0.0f && slider.proportion <= 1.0f) << slider.proportion;
        EXPECT_FALSE(slider.valueText.containsIgnoreCase("nan") ||
                     slider.valueText.containsIgnoreCase("inf"))
            << slider.valueText;
        // Painting the row with the loaded value must complete.
        slider.createComponentSnapshot(slider.getLocalBounds());

        // The wheel goes up once and down twice, so both directions are checked from the loaded
        // value.
        for (const float deltaY : {1.0f, -1.0f, -1.0f})
        {
            wheel(slider, {75.0f, 12.0f}, deltaY);
            const float v = row.read(d);
            EXPECT_TRUE(v >= row.lo && v <= row.hi) << v;
        }
        dragBy(slider, 35.0f);
        const float v = row.read(d);
        EXPECT_TRUE(v >= row.lo && v <= row.hi) << v;
    }
}

// Each of the seven menus is drawn in its own column. Every custom row must be menu-width wide,
// 20, 25 or 150 px high, and titled, and every column must fit in 760 px.
TEST_F(OptionMenusTest, EveryMenuPaintsItsItemsInOnePicture)
{
    // The seven menus side by side, each as its rows would be shown: items at their sizes,
    // headers as text, separators as lines. Written as a PNG when KESTRUN_SNAPSHOT_DIR is set.
    constexpr int columnWidth = CV_SELECTOR::menuItemWidth + 10, pictureHeight = 760;
    juce::Image picture(juce::Image::ARGB, columnWidth * CV_SELECTOR::numTabs, pictureHeight, true);
    juce::Graphics g(picture);
    g.fillAll(juce::Colour(0xff1b1b1d));
    for (int tab = 0; tab < CV_SELECTOR::numTabs; ++tab)
    {
        SCOPED_TRACE(tab);
        auto kit = build(tab);
        int y = 4;
        g.setColour(juce::Colours::white);
        g.drawText(tabNames[tab], tab * columnWidth, y, columnWidth, 16,
                   juce::Justification::centred);
        y += 20;
        // The walk follows the kit's popup menu. Separators take 7 px, section headers 20 px, and
        // custom rows their ideal height. Each row is drawn from the first child of its wrapper.
        for (juce::PopupMenu::MenuItemIterator it(kit.menu); it.next();)
        {
            const auto& entry = it.getItem();
            const int x = tab * columnWidth + 5;
            if (entry.isSeparator)
            {
                g.setColour(juce::Colours::grey);
                g.drawHorizontalLine(y + 3, (float)x, (float)(x + CV_SELECTOR::menuItemWidth));
                y += 7;
                continue;
            }
            if (entry.isSectionHeader)
            {
                g.setColour(juce::Colours::lightgrey);
                g.drawText(entry.text, x, y, CV_SELECTOR::menuItemWidth, 18,
                           juce::Justification::centredLeft);
                y += 20;
                continue;
            }
            auto* wrapper = entry.customComponent.get();
            ASSERT_NE(wrapper, nullptr) << entry.text;
            int w = 0, h = 0;
            wrapper->getIdealSize(w, h);
            EXPECT_EQ(w, CV_SELECTOR::menuItemWidth) << entry.text;
            EXPECT_TRUE(h == 20 || h == 25 || h == 150) << entry.text << " " << h;
            EXPECT_TRUE(entry.text.isNotEmpty());
            auto* itemComponent = wrapper->getChildComponent(0);
            ASSERT_NE(itemComponent, nullptr);
            itemComponent->setSize(w, h);
            const auto image = itemComponent->createComponentSnapshot({0, 0, w, h});
            g.drawImageAt(image, x, y);
            y += h;
        }
        EXPECT_LE(y, pictureHeight) << "the menu fits the picture";
    }
    // The picture is written only when KESTRUN_SNAPSHOT_DIR is set. The path is resolved from the
    // working directory, and an existing file is deleted first.
    const auto folder = juce::SystemStats::getEnvironmentVariable("KESTRUN_SNAPSHOT_DIR", {});
    if (folder.isNotEmpty())
    {
        const auto file =
            juce::File::getCurrentWorkingDirectory().getChildFile(folder).getChildFile(
                "selector-menus.png");
        file.deleteFile();
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, out));
    }
}
