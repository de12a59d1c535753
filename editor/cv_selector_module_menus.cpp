// The option menus of the Dynamics, Shaper and LFO tabs.

#include "core/data_manager.h"
#include "basics/keys.h"
#include "editor/cv_selector.h"
#include "editor/option_menu_rows.h"
#include "kit/zub_bools.h"
#include "kit/zub_choosers.h"
#include "kit/zub_combobox.h"
#include "kit/zub_sliders.h"

using namespace option_rows;

namespace
{
// The height of every row in these sections; only the sync grid is given its own height.
constexpr int rowHeight = 25;
// The sync grid's height in the menu, six rows' worth at 25 px each.
constexpr int syncGridSize = 150;
// The sync grid offers "1/16" to "4 bars": two columns, nine rows, the first six rates hidden.
constexpr int syncColumns = 2, syncRows = 9, firstSyncIndex = 6;

// The help text shared by the Bezier quality switches of the Dynamics and Shaper menus.
const juce::String bezierHelp{"If using lower cpu bezier approx or ultra hi sampling."};

// The rows of an LFO retriggered by audio: the source, the transient detector, its pre-filter.
void addLfoAudioRows(OPTION_MENU_ROWS& rows, DATA_MANAGER& d)
{
    auto& lfos = d.lfos;
    auto& detector = d.transientDetector;
    auto& filter = d.triggerFilter;
    rows.header("Audio");
    rows.separator();
    // Every item in this section is added with noUndo. A new source is copied into activeAudioSrc,
    // and the scope's traces-clear flag is raised so that traces of the old source are dropped.
    rows.add<zub_combobox>(rowHeight, noUndo,
                           "Audio Source. if Retrigged by ext sidechain of self audio",
                           " Source: ", &lfos.audioSrc, lfos.audioSrcNames,
                           [&d](int source)
                           {
                               d.lfos.activeAudioSrc.store(source);
                               raise(d.scopeTracesClear);
                           });
    // The threshold is read by the detector as it runs; no callback is needed here.
    rows.slider("Transients ", &detector.scale, 0.1f, 1.0f, 0.5f, linear | noUndo, rowHeight,
                "Threshold/scale for transient detector. When the yellow curve hits 0db line on "
                "the scope, will trigg");
    // The block takes the new release time into both envelopes before it analyses.
    rows.slider("Release ms", &detector.releaseMs, 5.0f, 500.0f, 50.0f, logarithmic | noUndo,
                rowHeight, "Release ms of the detector envellope follower");
    rows.separator();

    // The filter is redesigned on the audio thread at the next block.
    auto redesign = [&filter] { filter.requestUpdate(); };
    // This switch has no callback, so it does not ask for a redesign the way the filter settings
    // below do.
    rows.add<zub_bool>(rowHeight, noUndo,
                       "Perform a pre-filtering of audio signal for better transient isolation.",
                       "Pre-Filter", &filter.usePreFilter, nullptr);
    // The chosen index is stored in typeChoice by the combobox and copied into type by this
    // callback, which then asks for the redesign.
    rows.add<zub_combobox>(rowHeight, noUndo, "Filter type, well ya know that right?",
                           " Type: ", &filter.typeChoice, filter.typeNames,
                           [&filter](int type)
                           {
                               filter.type.store(type);
                               filter.requestUpdate();
                           });
    // Both Freq and Q go through the shared redesign, so every change to either one asks for a new
    // design at the next block.
    rows.slider("Freq", &filter.freq, 40.0f, 15000.0f, 1700.0f, logarithmic | noUndo, rowHeight,
                "Filter freq", redesign);
    rows.slider("Q", &filter.q, 0.5f, 3.0f, 1.5f, linear | noUndo, rowHeight, "Filter Q", redesign);
    // The scope option only decides what the scope draws; it does not touch the filter design.
    rows.add<zub_bool>(rowHeight, noUndo, "Show filtered sc waveform on scope", "Show filtered",
                       &filter.showFiltered, nullptr);
    rows.separator();
    // The last row of the menu, and of the whole LFO menu when the audio rows are shown.
    rows.add<zub_bool>(rowHeight, noUndo, "Listen what audio signal the detector receives.",
                       "Listen ", &lfos.scListen, nullptr);
}
} // namespace

void CV_SELECTOR::addDynamicsSection(KIT_MENU& kit)
{
    auto& d = *data;
    auto& dyna = d.dyna;
    OPTION_MENU_ROWS rows(kit, d, KIND_DYNA, forwardHelpText(*this, d), menuItemWidth);
    // The attack, hold and release sliders share this callback, and the Peak/Rms switch calls the
    // same update directly, because the times are recomputed for the detector that is active.
    auto times = [&dyna] { dyna.updateTimes(); };

    rows.add<zub_bool_2_names>(rowHeight, noUndo, {}, "Rms", &dyna.peakRms,
                               [&dyna](bool) { dyna.updateTimes(); })
        .offText = "Peak";
    // A range of ±6.02 dB, roughly halving to doubling the amplitude, on a cubic, bipolar scale.
    rows.slider("In gain", &dyna.inDb, -6.02f, 6.02f, 0.0f, cubic | bipolar | noUndo, rowHeight,
                {});
    rows.slider("Attack", &dyna.attackMs, 0.01f, 30.0f, 0.1f, logarithmic | noUndo, rowHeight, {},
                times);
    rows.slider("Hold", &dyna.holdMs, 0.1f, 30.0f, 10.0f, logarithmic | noUndo, rowHeight, {},
                times);
    rows.slider("Release", &dyna.releaseMs, 1.0f, 300.0f, 60.0f, logarithmic | noUndo, rowHeight,
                {}, times);
    rows.add<zub_bool>(rowHeight, noUndo, {}, "Make Up", &dyna.makeUp, nullptr);
    rows.slider("Amount", &dyna.amount, 0.0f, 1.0f, 0.5f, linear | noUndo, rowHeight, {});
    rows.slider("Out gain", &dyna.outDb, -6.02f, 6.02f, 0.0f, cubic | bipolar | noUndo, rowHeight,
                {});
    // Unlike the other Dynamics rows, the Bezier quality switch takes undo steps (none, not
    // noUndo).
    rows.add<zub_bool_2_names>(rowHeight, none, bezierHelp, "Bezier ultra", &dyna.hiQBezier,
                               nullptr)
        .offText = "Bezier normal";
}

void CV_SELECTOR::addShaperSection(KIT_MENU& kit)
{
    auto& d = *data;
    auto& shaper = d.shaper;
    OPTION_MENU_ROWS rows(kit, d, KIND_SHAPER, forwardHelpText(*this, d), menuItemWidth);

    // These rows take undo steps. Only the two oversampling items below are noUndo.
    rows.slider("In gain", &shaper.inGainDb, -24.0f, 24.0f, 0.0f, cubic | bipolar, rowHeight,
                "Applied gain before hitting the Bezier Wavshaper");
    rows.slider("Out gain", &shaper.outGainDb, -12.0f, 12.0f, 0.0f, cubic | bipolar, rowHeight,
                "Applied gain after hitting the Bezier Wavshaper");
    rows.add<zub_bool>(rowHeight, none,
                       "Compensate redux re-applying inverted gain of maximum spot in cv.",
                       "Make Up", &shaper.autoCompensate, nullptr);
    rows.separator();
    rows.add<zub_bool_2_names>(rowHeight, none, bezierHelp, "Bezier ultra", &shaper.hiQBezier,
                               nullptr)
        .offText = "Bezier normal";
    // The audio thread takes the chosen oversampler at its next block start.
    auto chooseOversampler = [&d] { d.shaper.setOversampling(d.mono.load()); };
    // The switch and the factor both go through chooseOversampler, which passes the current mono
    // flag, so the oversampler is chosen again from both settings whichever one changed.
    rows.add<zub_bool>(rowHeight, noUndo, "Performs oversampling->bezier shaper->downsampling.",
                       "oversampling", &shaper.oversamplingOn,
                       [chooseOversampler](bool) { chooseOversampler(); });
    rows.add<zub_combobox>(
        rowHeight, noUndo,
        "Oversampling factor. warning! can lead to high CPU usage! choose minimum needed.",
        " factor: ", &shaper.ovrFactor, shaper.factorNames,
        [chooseOversampler](int) { chooseOversampler(); });
}

void CV_SELECTOR::addLfoSection(KIT_MENU& kit, int lfoIndex)
{
    auto& d = *data;
    auto& lfos = d.lfos;
    // The index is limited to 0..1 when it picks the LFO. The tab is built from the raw index, and
    // menuUndoKind returns 0 for a tab outside 0..6.
    auto& lfo = lfos.lfo[(size_t)juce::jlimit(0, 1, lfoIndex)];
    const int tab = curve_role::lfo1 + lfoIndex;
    OPTION_MENU_ROWS rows(kit, d, menuUndoKind(tab), forwardHelpText(*this, d), menuItemWidth);

    // The trigger-mode rule: the mode, the clock's loop flag and the traces change at once, and
    // the menu comes back with or without the "Audio" rows.
    auto& mode = rows.add<zub_combobox>(
        rowHeight, none,
        "Trigger mode. Loop = sync on transport. Midi= retriggered by midi notes, Audio by audio "
        "ext signals.",
        " Lfo " + juce::String(lfoIndex + 1) + ": ",
        bindAccessors<int>([&lfo] { return lfo.trigMode.load(); },
                           [&lfo](int m) { lfo.setTrigMode(m); }),
        lfos.trigModeNames,
        [this, &d, tab](int)
        {
            // The traces are cleared first. reopenAfterShow then closes the shown menu only if a
            // kit menu is open, and the close callback in showOptionsMenu builds this tab's menu
            // again.
            raise(d.scopeTracesClear);
            reopenAfterShow(tab);
        });
    // Setting wheelLocked on the mode combobox.
    mode.wheelLocked = true;
    // The source strip shows the rate too.
    auto& sync =
        rows.add<zub_mx>(syncGridSize, none, "Sync values, the speed/duration of the curve",
                         " Sync: ", &lfo.syncIndex, syncRateNames, syncColumns, syncRows, false,
                         [&lfo, &d](int index)
                         {
                             lfo.setRate(index);
                             raise(d.lfoPanelDirty);
                         });
    // With firstIndex at 6, the grid's 2 × 9 = 18 cells start at the seventh rate name, so the
    // first six rates are hidden.
    sync.firstIndex = firstSyncIndex;
    rows.separator();

    addLfoViewRows(rows);
    rows.separator();

    // The audio rows depend on activeTrigMode as it is read when the menu is built. After a mode
    // change, the rebuild that follows the reopen is what adds or removes them.
    if (lfo.activeTrigMode.load() != trig_mode::audio)
        return;
    addLfoAudioRows(rows, d);
}

void CV_SELECTOR::addLfoViewRows(OPTION_MENU_ROWS& rows)
{
    auto& d = rows.data;
    auto& lfos = d.lfos;
    // The scope keeps its picture: it is redrawn whole with or without the envelope.
    rows.add<zub_bool>(rowHeight, none,
                       "Monitor where tiggers / audio Env detector act on scope view for easier "
                       "tweaks.",
                       "Visualize Trigger", &lfos.visualizeEnv,
                       [&d](bool) { raise(d.scopeFullRepaint); });
    // Each change recomputes the smoothing from the current clock rate.
    rows.slider("Smooth ms", &lfos.smoothMs, 0.1f, 10.0f, 1.0f, logarithmic, rowHeight,
                "Performs a smoothing operation to avoid clicks on abrupt changes.",
                [&lfos] { lfos.updateSmoothing(lfos.clockRate()); });
    // This slider is flagged onRelease, unlike the smoothing slider. Its update also uses the
    // current clock rate.
    rows.slider("LookHead ms", &lfos.lookAheadMs, 0.1f, 10.0f, 1.0f, logarithmic | onRelease,
                rowHeight,
                "Offsets trigger time slightly before to be sure to catch audio events/ "
                "compensate smooth 'lag'",
                [&lfos] { lfos.updateLookAhead(lfos.clockRate()); });
    // The transport style is drawn by the curve editor, so a change repaints the curve editor.
    rows.add<zub_combobox>(rowHeight, none, "Show transport with different visual style.",
                           " Transport: ", &lfos.showTransport, lfos.transportStyleNames,
                           [this](int) { repaintCurveEditor(); });
}
