// The module selector: which tab a position means, what a press does on the lamp, the menu
// icon, the name and the fader, the fader's drag and wheel with what the host hears of them,
// the hover help, the painted bars and veil, and the refresh's marks on modulated tabs.

#include "support/editor_fixture.h"
#include "support/repaint_log.h"
#include "support/undo_sections.h"

#include <cmath>
#include <limits>
#include <map>

namespace
{
using namespace gui_events;
// Plain button masks used as the modifier argument of the simulated presses, drags and clicks.
const auto rightButton = juce::ModifierKeys::rightButtonModifier;
const auto leftButton = juce::ModifierKeys::leftButtonModifier;
// Left button plus Ctrl, the combination the fader drag answers with a tenfold finer step.
const auto ctrlLeft =
    juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
// Fed both to tabAt as a position and to the wheel as a delta, where it must change nothing.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// What a host hears: each parameter's last value, and its changes and gestures.
struct HOST_LOG : juce::AudioProcessorListener
{
    // One record per parameter index, created on the first callback that names it.
    struct SEEN
    {
        // Only gesture begins are counted; gesture ends are not overridden and go unrecorded.
        int changes = 0, gestures = 0;
        // Lies outside the normalised 0..1 range, so a record with no change still shows -1 here.
        float last = -1.0f;
    };
    // JUCE passes the parameter's index and its normalised value; seen[index] inserts a record the
    // first time.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        auto& s = seen[index];
        ++s.changes;
        s.last = value;
    }
    // Required by the listener interface; processor-wide changes are of no interest here.
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        ++seen[index].gestures;
    }
    // True once any change or gesture begin has touched the parameter since the log was last
    // cleared.
    bool heard(const juce::AudioProcessorParameter* p) const
    {
        return seen.count(p->getParameterIndex()) > 0;
    }
    // Returns a copy, and for a parameter never heard a default record with zero counts and last
    // at -1.
    SEEN of(const juce::AudioProcessorParameter* p) const
    {
        const auto it = seen.find(p->getParameterIndex());
        return it != seen.end() ? it->second : SEEN{};
    }
    // Keyed by parameter index; rows clear it to count only their own press or drag.
    std::map<int, SEEN> seen;
};

// As a host sets a parameter: through the base class, which runs its callback.
void hostSets(juce::AudioProcessorParameter& parameter, float normalised)
{
    // Takes a normalised 0..1 value, so callers holding a real value convert it with convertTo0to1
    // first.
    parameter.setValue(normalised);
}

class SelectorTest : public EditorTest
{
  public:
    // The base set-up must run first, because it creates the harness whose processor the log
    // listens to.
    void SetUp() override
    {
        EditorTest::SetUp();
        // From here on every parameter change or gesture the editor reports reaches the log.
        harness.processor->addListener(&host);
        // A stand-in for the show: counts the menus and which tab each was for, and closes them.
        selector().showMenu =
            [this](KIT_MENU&, const juce::PopupMenu::Options&, KIT_MENU::CLOSED closed)
        {
            // The press has already selected its tab when the menu is asked for, so this records
            // the pressed tab.
            shownFor.push_back(data().currentCurveIndex.load());
            // Answers the callback at once with 0, so a press that opens a menu completes
            // synchronously and nothing stays open.
            closed(0);
        };
    }
    // Detaches the log so the processor keeps no pointer to it once the fixture is gone.
    void TearDown() override { harness.processor->removeListener(&host); }

    CV_SELECTOR& selector() { return editor().cvContainer.selector; }
    KestrunAudioProcessor& processor() { return *harness.processor; }
    // Tab numbers are curve_role values and index the curves array directly.
    CV_CURVE& curve(int tab) { return data().curves[tab]; }

    // The area arrays are indexed by size_t, hence the casts; each helper hits the centre of the
    // tab's area.
    juce::Point<float> lamp(int tab) { return selector().lampArea[(size_t)tab].getCentre(); }
    juce::Point<float> icon(int tab) { return selector().menuIconArea[(size_t)tab].getCentre(); }
    juce::Point<float> fader(int tab) { return selector().faderArea[(size_t)tab].getCentre(); }
    // Inside the name area, clear of the icon and the lamp.
    juce::Point<float> name(int tab)
    {
        const auto cell = selector().cellArea[(size_t)tab];
        // The vertical middle of the name cell at its horizontal centre, which lies between the
        // icon at a tenth and the lamp at nine tenths of the cell's width.
        return {cell.getCentreX(), cell.getY() + 0.5f * cell.getHeight()};
    }

    // A fader drag in steps of 5 px up (negative dy) or down, then the release.
    void dragFader(int tab, float dy, juce::ModifierKeys mods = leftButton)
    {
        const auto from = fader(tab);
        down(selector(), from, mods);
        // One step per 5 px, at least one; a drag of -40 px gives 8 steps of -5 px, one of -2 px a
        // single step.
        const int steps = juce::jmax(1, (int)std::abs(dy / 5.0f));
        // Each drag is given relative to the press point with the offset so far, so the last one
        // lands exactly at from + dy.
        for (int i = 1; i <= steps; ++i)
            drag(selector(), from, from + juce::Point<float>(0.0f, dy * (float)i / (float)steps),
                 mods);
        // The release at the final position ends the gesture and clears the drag state.
        up(selector(), from, from + juce::Point<float>(0.0f, dy));
    }

    // The fader's sensitivity is a share of the editor's height, so drag distances are written as
    // fractions of it.
    float editorHeight() { return (float)editor().getHeight(); }

    HOST_LOG host;
    std::vector<int> shownFor;
};
} // namespace

TEST(SelectorTabs, TabFromPosition)
{
    struct ROW
    {
        float x;
        int width;
        int tab;
    };
    // The rows fit tab = floor(7x / width) clamped to 0..6: 350 of 700 gives 3.5, so 3; 100 gives
    // exactly 1; 700 gives 7, clamped to 6; NaN, negative x and a zero or negative width give 0.
    const ROW rows[] = {{0.0f, 700, 0},       {99.9f, 700, 0},  {100.0f, 700, 1}, {350.0f, 700, 3},
                        {699.9f, 700, 6},     {700.0f, 700, 6}, {1.0e9f, 700, 6}, {-5.0f, 700, 0},
                        {notANumber, 700, 0}, {350.0f, 0, 0},   {350.0f, -3, 0},  {1.0e9f, 1, 6},
                        {-1.0e9f, 1, 0},      {6.0f, 7, 6},     {5.99f, 7, 5}};
    for (const auto& row : rows)
        EXPECT_EQ(CV_SELECTOR::tabAt(row.x, row.width), row.tab) << row.x << " of " << row.width;
}

TEST_F(SelectorTest, LayoutFollowsTheSelectorsSize)
{
    // A small and a large size, each passed through setSizeWithinLimits, which may clamp it.
    for (const auto size : {juce::Point<int>(599, 599), juce::Point<int>(1920, 1080)})
    {
        SCOPED_TRACE(size.toString());
        editor().setSizeWithinLimits(size.x, size.y);
        auto& s = selector();
        const float h = (float)s.getHeight();
        // Integer division, so cells are whole pixels wide and any leftover width is at the right
        // end.
        const float c = (float)(s.getWidth() / 7);
        for (int t = 0; t < 7; ++t)
        {
            const auto i = (size_t)t;
            // Each cell takes the top 0.65 of the height; the fader starts a little lower, at
            // 0.675.
            EXPECT_EQ(s.cellArea[i], juce::Rectangle<float>(c * (float)t, 0.0f, c, 0.65f * h));
            EXPECT_EQ(s.faderArea[i].getY(), 0.675f * h);
            EXPECT_EQ(s.faderArea[i].getWidth(), c - 4.0f);
            // The lamp is centred in the right fifth of the name area, the icon in the left one.
            EXPECT_FLOAT_EQ(s.lampArea[i].getCentreX(), c * (float)t + 0.9f * c);
            // The icon centre sits 5 px right of the cell's first tenth.
            EXPECT_FLOAT_EQ(s.menuIconArea[i].getCentreX(), c * (float)t + 0.1f * c + 5.0f);
            EXPECT_TRUE(s.cellArea[i].contains(s.lampArea[i].getCentre()));
            EXPECT_TRUE(s.cellArea[i].contains(s.menuIconArea[i].getCentre()));
        }
    }
}

TEST_F(SelectorTest, ALampPressSelectsTogglesRecordsOneStepAndReports)
{
    auto& d = data();
    struct ROW
    {
        int tab;
        juce::ModifierKeys button;
        // A pointer to the processor member holding the tab's on/off parameter, read back through
        // processor().*.
        zubprmBool* KestrunAudioProcessor::*parameter;
    };
    const ROW rows[] = {{curve_role::corr, leftButton, &KestrunAudioProcessor::cvCorrOnParam},
                        {curve_role::shaper, rightButton, &KestrunAudioProcessor::cvShaperOnParam},
                        {curve_role::lfo1, leftButton, &KestrunAudioProcessor::cvLfo1OnParam}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.tab);
        // Starts from another tab so the selection the press makes is visible: lfo1 from phase,
        // the rest from lfo1.
        d.currentCurveIndex = row.tab == curve_role::lfo1 ? curve_role::phase : curve_role::lfo1;
        const bool before = curve(row.tab).isOn.load();
        // Emptied so the counts below belong to this press alone.
        host.seen.clear();

        // One step of the current curve, which the press has made the pressed one.
        const auto stored =
            sectionsStoredBy(d, [&] { click(selector(), lamp(row.tab), row.button); });
        // Exactly the curves section and this tab's key were stored, which is one undo step for
        // the pressed curve.
        EXPECT_EQ(stored,
                  juce::StringArray(juce::String("curves"), KEYS::cv[(size_t)row.tab].toString()));

        EXPECT_EQ(d.currentCurveIndex.load(), row.tab);
        EXPECT_EQ(d.currentCurve, &curve(row.tab));
        EXPECT_EQ(curve(row.tab).isOn.load(), !before);
        EXPECT_TRUE(shownFor.empty()) << "a press on the lamp opens no menu";
        EXPECT_FALSE(selector().dragging);
        const auto* parameter = processor().*row.parameter;
        EXPECT_EQ(host.of(parameter).gestures, 1);
        // The host hears the bool as normalised: 1 when the press switched it on, 0 when off.
        EXPECT_EQ(host.of(parameter).last, before ? 0.0f : 1.0f);
        EXPECT_EQ(host.seen.size(), 1u) << "no other parameter hears of it";
    }

    // Undo brings the module back.
    const bool on = curve(curve_role::dyna).isOn.load();
    // A full snapshot before the click gives undo a state to return to.
    d.pgm.storeState(KIND_FULL);
    click(selector(), lamp(curve_role::dyna));
    d.pgm.undo();
    EXPECT_EQ(curve(curve_role::dyna).isOn.load(), on);
}

TEST_F(SelectorTest, AnLfoSwitchedOffScalesNothingAndMarksTheLfoPanel)
{
    auto& d = data();
    for (const int tab : {curve_role::lfo1, curve_role::lfo2})
        for (const bool wasOn : {true, false})
        {
            SCOPED_TRACE(juce::String(tab) + (wasOn ? " on" : " off"));
            // LFO 1 is modulation source 0, LFO 2 source 1.
            const int source = tab == curve_role::lfo1 ? 0 : 1;
            // Routing the source to volume lets its presence in the route list show whether it is
            // live.
            d.modMatrix.sources[(size_t)source]->routes[MOD_VOL].affects = true;
            curve(tab).isOn = wasOn;
            // The refresh makes the route list agree with the on state set just before the click.
            d.modMatrix.refresh();
            // A value other than 1, so the reset on switching off is visible.
            curve(tab).modAmount = 0.3f;
            takeFlag(d.lfoPanelDirty);
            click(selector(), lamp(tab));
            EXPECT_EQ(curve(tab).isOn.load(), !wasOn);
            // Switching off sets the factor to 1, so an idle LFO scales nothing; switching on
            // leaves 0.3 as it was.
            EXPECT_FLOAT_EQ(curve(tab).modAmount.load(), wasOn ? 1.0f : 0.3f);
            EXPECT_EQ(d.lfoPanelDirty.load(), 1);
            // It joins or leaves the modulation at once.
            const auto routed = d.modMatrix.routeList(MOD_VOL);
            // After switching on the source appears once in the volume routes; after switching off
            // it is gone.
            EXPECT_EQ(std::count(routed.source, routed.source + routed.count, source),
                      wasOn ? 0 : 1);
        }
    // Other modules leave the LFO panel alone.
    takeFlag(d.lfoPanelDirty);
    curve(curve_role::shaper).modAmount = 0.3f;
    click(selector(), lamp(curve_role::shaper));
    EXPECT_EQ(d.lfoPanelDirty.load(), 0);
    EXPECT_FLOAT_EQ(curve(curve_role::shaper).modAmount.load(), 0.3f);
}

TEST_F(SelectorTest, WhatAPressOpens)
{
    struct ROW
    {
        const char* name;
        int tab;
        // Chooses which of the fixture's position helpers gives the press point.
        juce::Point<float> (SelectorTest::*where)(int);
        juce::ModifierKeys button;
        bool opensMenu, toggles, drags;
    };
    const ROW rows[] = {
        {"right on the name", 2, &SelectorTest::name, rightButton, true, false, false},
        {"left on the icon", 4, &SelectorTest::icon, leftButton, true, false, false},
        {"right on the icon", 6, &SelectorTest::icon, rightButton, true, false, false},
        {"right on the lamp", 3, &SelectorTest::lamp, rightButton, false, true, false},
        {"right on the fader", 1, &SelectorTest::fader, rightButton, false, false, true},
        {"left on the name", 0, &SelectorTest::name, leftButton, false, false, true},
        {"left on the fader", 5, &SelectorTest::fader, leftButton, false, false, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        shownFor.clear();
        const bool wasOn = curve(row.tab).isOn.load();
        // Only the press is sent, so the menu, toggle and drag state are checked before the
        // release.
        down(selector(), (this->*row.where)(row.tab), row.button);
        EXPECT_EQ(data().currentCurveIndex.load(), row.tab) << "every press selects its tab";
        EXPECT_EQ(shownFor, row.opensMenu ? std::vector<int>{row.tab} : std::vector<int>{});
        EXPECT_EQ(curve(row.tab).isOn.load() != wasOn, row.toggles);
        EXPECT_EQ(selector().dragging, row.drags);
        // After the release neither pressed nor dragging may remain set, whatever the press did.
        up(selector(), (this->*row.where)(row.tab), (this->*row.where)(row.tab));
        EXPECT_FALSE(selector().pressed);
        EXPECT_FALSE(selector().dragging);
    }
}

TEST_F(SelectorTest, ARightPressOnTheFaderResetsItAndTellsTheHost)
{
    const int tab = curve_role::dyna;
    curve(tab).dryWet = 0.3f;
    // A right press on the fader sets dry/wet back to 1 and opens one gesture.
    down(selector(), fader(tab), rightButton);
    EXPECT_FLOAT_EQ(curve(tab).dryWet.load(), 1.0f);
    EXPECT_EQ(host.of(processor().cvDynaDwParam).gestures, 1);
    EXPECT_FLOAT_EQ(processor().cvDynaDwParam->get(), 1.0f);
    up(selector(), fader(tab), fader(tab));
    // The host's value comes back unchanged: the reset stays.
    auto& dw = *processor().cvDynaDwParam;
    // Feeds back the host's own normalised value as automation would; the reset must survive it.
    hostSets(dw, static_cast<juce::AudioProcessorParameter&>(dw).getValue());
    EXPECT_FLOAT_EQ(curve(tab).dryWet.load(), 1.0f);
}

TEST_F(SelectorTest, FaderDragsAFifthOfTheEditorForTheWholeRangeAndTenfoldSlowerWithCtrl)
{
    const float h = editorHeight();
    struct ROW
    {
        const char* name;
        float start, dy;
        juce::ModifierKeys mods;
        float expected;
    };
    // A fifth of the height spans the whole range, so a twentieth moves 0.25: 0.5 to 0.75 or 0.25;
    // with Ctrl 0.025, giving 0.525; half the height asks for 2.5 and is clamped to 1 or 0.
    const ROW rows[] = {
        {"up a twentieth", 0.5f, -0.05f * h, leftButton, 0.75f},
        {"down a twentieth", 0.5f, 0.05f * h, leftButton, 0.25f},
        {"Ctrl, up a twentieth", 0.5f, -0.05f * h, ctrlLeft, 0.525f},
        {"far up stops at 1", 0.5f, -0.5f * h, leftButton, 1.0f},
        {"far down stops at 0", 0.5f, 0.5f * h, leftButton, 0.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        curve(curve_role::shaper).dryWet = row.start;
        host.seen.clear();
        dragFader(curve_role::shaper, row.dy, row.mods);
        EXPECT_NEAR(curve(curve_role::shaper).dryWet.load(), row.expected, 0.01f);
        EXPECT_NEAR(processor().cvShaperDwParam->get(), row.expected, 0.01f);
        // The percentage shown during a drag is gone after the release.
        EXPECT_FALSE(selector().valueChanged);
    }
}

TEST_F(SelectorTest, ADragThatChangesNothingNeitherRepaintsNorReports)
{
    const int tab = curve_role::freq;
    // At the top of the range, an upward drag has nothing to change.
    curve(tab).dryWet = 1.0f;
    auto& s = selector();
    down(s, fader(tab));
    SCOPED_REPAINT_LOG repaints(s);
    for (int step = 1; step <= 4; ++step)
        drag(s, fader(tab), fader(tab) - juce::Point<float>(0.0f, 10.0f * (float)step));
    EXPECT_TRUE(repaints.log.empty());
    EXPECT_FALSE(host.heard(processor().cvFreqDwParam));
    EXPECT_FALSE(s.valueChanged) << "no percentage is shown";

    // Once it moves: the tab's fader and cell, and the host.
    drag(s, fader(tab), fader(tab) + juce::Point<float>(0.0f, 20.0f));
    EXPECT_TRUE(s.valueChanged);
    // The repaint covers the fader and the cell, each grown by 2 px, within the selector's bounds.
    EXPECT_TRUE(repaints.log.contains(s.faderArea[(size_t)tab].toNearestInt().expanded(2),
                                      s.getLocalBounds()));
    EXPECT_TRUE(repaints.log.contains(s.cellArea[(size_t)tab].toNearestInt().expanded(2),
                                      s.getLocalBounds()));
    EXPECT_EQ(host.of(processor().cvFreqDwParam).changes, 1);
    up(s, fader(tab), fader(tab));
}

TEST_F(SelectorTest, TheHostHearsTheTabsOwnDryWetWhateverTheGlobalOne)
{
    auto& d = data();
    const int tab = curve_role::phase;
    d.dryWetGlobal = 0.5f;
    // Applies the global value so the displayed amount reflects it.
    d.updateDryWetApplied();
    curve(tab).dryWet = 0.5f;
    // Up 0.3 of the range: 0.06 of the editor's height.
    dragFader(tab, -0.06f * editorHeight());
    EXPECT_NEAR(curve(tab).dryWet.load(), 0.8f, 0.01f);
    // Shown as the tab's value times the global one: 0.8 × 0.5 = 0.4.
    EXPECT_NEAR(selector().displayedAmount(tab), 0.4f, 0.01f);
    const float sent = processor().cvPhaseDwParam->get();
    // The host gets the tab's own 0.8, not the displayed 0.4.
    EXPECT_NEAR(sent, 0.8f, 0.01f);

    // The automation recorded from it plays back: the tab keeps its value.
    hostSets(*processor().cvPhaseDwParam, processor().cvPhaseDwParam->convertTo0to1(sent));
    EXPECT_FLOAT_EQ(curve(tab).dryWet.load(), sent);
}

TEST_F(SelectorTest, TheWheelEditsTheTabUnderTheMouseAndTellsTheHost)
{
    auto& d = data();
    // The current tab is not the one under the mouse, so the wheel must not select it.
    d.currentCurveIndex = curve_role::lfo1;
    struct ROW
    {
        float deltaY;
        juce::ModifierKeys mods;
        float expected;
    };
    // The rows fit 0.2 per unit of delta and 0.02 with Ctrl: 0.5 + 0.2 = 0.7; 5 units ask for 1.5,
    // clamped to 1; -40 clamps to 0; NaN and infinity leave 0.5.
    const ROW rows[] = {{1.0f, {}, 0.7f},
                        {-1.0f, {}, 0.3f},
                        {1.0f, juce::ModifierKeys::ctrlModifier, 0.52f},
                        {5.0f, {}, 1.0f},
                        {-40.0f, {}, 0.0f},
                        {notANumber, {}, 0.5f},
                        {std::numeric_limits<float>::infinity(), {}, 0.5f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.deltaY);
        curve(curve_role::freq).dryWet = 0.5f;
        wheel(selector(), name(curve_role::freq), row.deltaY, row.mods);
        EXPECT_NEAR(curve(curve_role::freq).dryWet.load(), row.expected, 1.0e-5f);
        EXPECT_EQ(d.currentCurveIndex.load(), curve_role::lfo1) << "the wheel selects nothing";
        // Non-finite deltas change nothing and send nothing, so the host's value is not compared
        // for them.
        if (std::isfinite(row.deltaY))
        {
            EXPECT_NEAR(processor().cvFreqDwParam->get(), row.expected, 0.01f);
        }
    }
}

TEST_F(SelectorTest, HelpIsSentWhenTheHoveredTabChanges)
{
    juce::StringArray sent;
    data().statusLineSetter = [&sent](const juce::String& text) { sent.add(text); };
    auto& s = selector();
    // Entering over tab 0 makes it the tab whose help counts as already sent.
    s.mouseEnter(make(s, name(0), {}));
    move(s, name(0));
    move(s, fader(0));
    EXPECT_TRUE(sent.isEmpty()) << "tab 0 is where the help was last sent";
    // Tab 3 sends the help once; its fader is the same tab and sends nothing more; returning to
    // tab 0 sends the second.
    move(s, name(3));
    move(s, fader(3));
    move(s, name(0));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0], CV_SELECTOR::helpText);
    EXPECT_TRUE(s.hovering);

    // Outside, nothing is followed.
    s.mouseExit(make(s, name(0), {}));
    move(s, name(5));
    EXPECT_EQ(sent.size(), 2);
}

TEST_F(SelectorTest, BarsAndTheSpectralVeilArePainted)
{
    auto& s = selector();
    // A fixed size so the pixel positions below land in known parts of the layout.
    editor().setSizeWithinLimits(1200, 800);
    // A fresh snapshot on each call, so every read reflects the state at that moment.
    auto pixel = [&s](juce::Point<float> at)
    { return s.createComponentSnapshot(s.getLocalBounds()).getPixelAt((int)at.x, (int)at.y); };
    // Between the name and the fader of the phase tab, left of the veil's text, where the
    // background shows.
    const juce::Point<float> gap{s.cellArea[curve_role::phase].getX() + 3.0f,
                                 0.66f * (float)s.getHeight()};

    // The phase, frequency and correlation modules are off in a new instance: veiled.
    const auto veiled = pixel(gap);
    for (const int tab : {curve_role::phase, curve_role::freq, curve_role::corr})
        curve(tab).isOn = tab == curve_role::freq;
    // With one spectral module on, the veil is gone and the plain background shows.
    EXPECT_EQ(pixel(gap), juce::Colour(0xff252525));
    EXPECT_EQ(veiled, juce::Colour(0xff252525).overlaidWith(juce::Colour(0xaa303030)));

    // Shaper at dry/wet 0.8 and modulation factor 0.5: the modulated bar ends at 0.4 of the
    // fader, the amount bar at 0.8 of it.
    const int tab = curve_role::shaper;
    curve(tab).dryWet = 0.8f;
    curve(tab).modAmount = 0.5f;
    const auto f = s.faderArea[(size_t)tab];
    // Maps a share of the fader to x inside its track, inset 2 px at each end.
    auto at = [&f](float share)
    { return juce::Point<float>(f.getX() + 2.0f + share * (f.getWidth() - 4.0f), f.getCentreY()); };
    // 0.2 is under both bars (below 0.4), 0.6 under the amount bar only (between 0.4 and 0.8), 0.9
    // on the bare track.
    const auto both = pixel(at(0.2f)), amountOnly = pixel(at(0.6f)), track = pixel(at(0.9f));
    EXPECT_EQ(amountOnly, juce::Colour(0.55f, 0.2f, 0.25f, 1.0f));
    // The modulated bar is a half-transparent layer over the amount bar's colour.
    EXPECT_EQ(both, amountOnly.overlaidWith(juce::Colour(0.55f, 0.2f, 0.5f, (juce::uint8)128)));
    EXPECT_EQ(track, juce::Colour(0xff252525));
}

TEST_F(SelectorTest, TheRefreshMarksTheFadersOfModulatedModules)
{
    auto& d = data();
    auto& lfo = d.lfos.lfo[0];
    // The rows rely on LFO 1 being on, so its routes count.
    ASSERT_TRUE(lfo.isOn());
    struct ROW
    {
        int tab;
        int destination; // the route LFO 1 gets, -1 for none
        bool curveOn;
        bool marked;
    };
    // Marked only where the curve is on and LFO 1 routes to that module's own destination: phase
    // and shaper; corr is routed but off, freq has no route, and dyna's volume route does not mark
    // it.
    const ROW rows[] = {{curve_role::phase, MOD_PHASE, true, true},
                        {curve_role::freq, -1, true, false},
                        {curve_role::corr, MOD_CORR, false, false},
                        {curve_role::dyna, MOD_VOL, true, false},
                        {curve_role::shaper, MOD_SHAPER, true, true}};
    for (const auto& row : rows)
    {
        curve(row.tab).isOn = row.curveOn;
        // Routes are only switched on here; none is cleared between rows.
        if (row.destination >= 0)
            lfo.route(row.destination).affects = true;
    }
    // Only the marks: no host change, and no play state that bypass follows.
    takeFlag(d.hostParamChanged);
    takeFlag(d.playheadChanged);
    editor().frameCount = 10;
    SCOPED_REPAINT_LOG repaints(selector());
    editor().refreshFromEngine();
    for (const auto& row : rows)
    {
        // The area the mark repaints: the tab's fader grown by 2 px.
        const auto mark = selector().faderArea[(size_t)row.tab].toNearestInt().expanded(2);
        EXPECT_EQ(repaints.log.contains(mark, selector().getLocalBounds()), row.marked) << row.tab;
    }
    // The marks repaint only their faders, never the whole selector.
    EXPECT_EQ(repaints.log.wholeComponent, 0);
}
