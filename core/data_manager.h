#pragma once
// The engine data object: every setting, engine member, large buffer and editor flag of one
// plug-in instance. It lives by value inside the processor, which lives on the heap (~24 MB).
// Its members are defined in core/data_manager.cpp (construction, wiring, prepare, tilt table)
// and core/data_manager_tables.cpp (the curve-table builds).

#include "basics/constants.h"
#include "core/gui_links.h"
#include "basics/mouse_tracker.h"
#include "core/pgm_manager.h"
#include "basics/roles.h"
#include "core/switcher_state.h"
#include "engine/clocks.h"
#include "engine/corro.h"
#include "engine/curve.h"
#include "engine/curve_tables.h"
#include "engine/delay_ring.h"
#include "engine/dyna.h"
#include "engine/env_follower.h"
#include "engine/fir_octaver.h"
#include "engine/gain_stage.h"
#include "engine/iir_shifter.h"
#include "engine/lfos.h"
#include "engine/mod_matrix.h"
#include "engine/recorder.h"
#include "engine/sample_delay.h"
#include "engine/scope_feed.h"
#include "engine/scope_settings.h"
#include "engine/shaper.h"
#include "engine/spectrogram.h"
#include "engine/stft.h"
#include "engine/stft_settings.h"
#include "engine/transient_detector.h"
#include "engine/trigger_filter.h"

#include <juce_dsp/juce_dsp.h>
#include <functional>
#include <mutex>

namespace juce
{
class AudioProcessor;
}

// True inside the stand-alone application, which registers an application factory; a plug-in
// does not. The one test behind the processor's isStandalone and runningStandalone. [any]
bool isStandaloneApplication();

class DATA_MANAGER
{
  public:
    using STFT = STFT_ENGINE;

    static constexpr int scopeChannels = scope_channel::count;
    static constexpr int scopeLength = kestrun_limits::scopeLength;
    static constexpr int numBins = kestrun_limits::maxBins;
    static constexpr int maxBlock = kestrun_limits::maxHostBlock;
    // updateCurveTables' arguments for every curve and for no program slot.
    static constexpr int allCurves = -1, noSlot = -1;
    static constexpr int minEditorWidth = 599, maxEditorWidth = 1920;
    static constexpr int minEditorHeight = 599, maxEditorHeight = 1080;

    DATA_MANAGER();
    ~DATA_MANAGER();

    void installCallbacks();
    void prepare(const juce::dsp::ProcessSpec& spec); // [audio] or [message]
    // Rebuilds the per-frequency tables of one curve (or all, allCurves); slot is the program slot
    // being loaded or stored, or noSlot. The curves the spectral engine does not read refresh only
    // the derived settings.
    void updateCurveTables(int curveIndex, int slot); // [any]
    // Gain of the magnitude table for a curve value v (0 silence, 0.5 unity, 1 the EQ maximum).
    float curveGainFromValue(float v) const; // [any]
    // The build step of updateCurveTables, run by one thread at a time.
    void buildCurveTables(int requestBits, int slot);
    void onCurveChanged(int curveIndex);
    // dryWetApplied follows bypass and the global dry/wet.
    void updateDryWetApplied(); // [any]
    // displayTilt[i] = pow(i, tilt_factor) for the bins 0 .. N/2 of the FFT size in force. Run at
    // construction and after every change of the tilt or of the FFT size; the curve editor calls
    // it too. Never on the audio thread (a power per bin). [message] or the spectral builder thread
    void updateTiltTable();
    // The clock the scope follows: the host's, or its own in Hz mode. [audio]
    TCLOCK& scopeClock()
    {
        return clocks.clocks[scopeSettings.hzMode ? clock_role::scopeHz : clock_role::host];
    }

    SCOPE_SAMPLE scopeHistory[scopeChannels][scopeLength];
    bool minimalMode = false;
    BYTE_FLAG hostParamChanged{0};
    std::atomic<float> dryWetGlobal{1.0f};
    std::atomic<float> dryWetApplied{1.0f};
    std::function<void()> compactViewToggle;
    bool keystrokes = true;
    MOD_MATRIX modMatrix;
    BYTE_FLAG programLoaded{0};
    // Raised by every load: the host parameters may no longer hold the engine's values.
    BYTE_FLAG parametersStale{0};
    // Installed by the processor: brings the 25 host parameters to the engine's values and tells
    // the host. Run on the message thread after a guarded state entry (PGM_MANAGER). [message]
    std::function<void()> publishParameters;
    juce::AudioProcessor* processor = nullptr;
    std::function<void(const juce::String&)> statusLineSetter;
    GUI_LINKS gui;
    // Per-bin level tilt of the spectrum displays, read by the spectrogram on the audio thread.
    std::atomic<float> displayTilt[numBins] = {};
    juce::dsp::ProcessSpec lastSpec{44100.0, 256, 2};
    MOD_HISTORY modHistory[MOD_DEST_COUNT];
    SPECTROGRAM spectrogram{*this};
    // Written by prepare, which may run on the audio thread (a rate change inside a block), and
    // read by the curve-table builds and settings changes on any thread.
    std::atomic<double> sampleRate{44100.0};
    BYTE_FLAG lfoPanelDirty{0};
    STFT stft{*this};
    PGM_MANAGER pgm{this};
    MIDI_EVENT midiEvents[maxBlock];
    DELAY_RING<MIDI_EVENT> midiDelay;
    TENV_FOLLOWER envFollower;
    IIR_SHIFTER iirShifter{&sampleRate};
    GAIN_STAGE masterGain{true};
    GAIN_STAGE inputGain{false};
    FIR_OCTAVER firPhase;
    CORRO corro;
    DYNA dyna;
    SHAPER shaper;
    TRECORDER recorder;
    SWITCHER_STATE switcher;
    TRANSIENT_DETECTOR transientDetector;
    TRIGGER_FILTER triggerFilter{&sampleRate};
    SCOPE_SETTINGS scopeSettings;
    ZOOM_WINDOW scopeZoom;
    BYTE_FLAG scopeFullRepaint{0};
    // Raised by the LFO menus when the trigger source changes: the next block, played or not,
    // zeroes the trigger-envelope and dynamics-level channels of the scope history.
    BYTE_FLAG scopeTracesClear{0};
    std::atomic<int> scopeWriteIndex{0};
    // The editor's size, stored at every resize of an open editor: a host may save the session
    // from another thread while the editor is open.
    std::atomic<int> lastSizeX{800}, lastSizeY{600};
    BYTE_FLAG windowSizeChanged{0};
    MOUSE_TRACKER mouseTracker;

    // Display block: editor display settings (fonts live with the editor).
    bool softwareRenderer = false;
    // A MIDI program switch loads it on the audio thread while the toolbar, the scope and the
    // module selector paint.
    std::atomic<bool> useGradients{false};
    // Read by the editor's refresh while a MIDI program switch may load it on the audio thread.
    std::atomic<int> frameModulo{1};
    bool showFps = false;
    bool flashActive = false;
    std::atomic<int> flashCount{0};
    int flashFrames = 20;
    float uiScale = 1.0f;
    float fontSize = 16.0f;
    float smallFontFactor = 0.9f;
    float largeFontFactor = 1.2f;
    juce::String fontName{"arial"};

    SAMPLE_DELAY dryDelay{kestrun_limits::maxDelaySamples};
    SAMPLE_DELAY lookAheadDelay{kestrun_limits::maxDelaySamples};
    juce::AudioBuffer<float> dryBuffer;
    SAMPLE_DELAY scDelay{kestrun_limits::maxDelaySamples};
    TCLOCKS clocks;
    TLFOS lfos;
    CV_CURVE curves[curve_role::count];
    // The curve being edited, chosen by the module selector; the index is read by every block.
    CV_CURVE* currentCurve = &curves[curve_role::lfo1];
    std::atomic<int> currentCurveIndex{curve_role::lfo1};
    bool linkTangents = false;
    bool moveX = true, moveY = true;
    bool drawMode = false;
    std::atomic<bool> removeLatency{false};
    // Read by the scope and the refresh while a MIDI program switch may load it on the audio
    // thread.
    std::atomic<bool> optiRepaint{true};
    std::atomic<int> globalLatency{0};
    std::atomic<bool> isPlaying{false};
    std::atomic<bool> bypass{false};
    std::atomic<bool> sidechainAvailable{true};
    std::atomic<bool> autoBypass{false};
    BYTE_FLAG playheadChanged{1};
    STFT_SETTINGS fftSettings;
    // The processing-mode switch lives in the spectral settings ("IS_MONO").
    std::atomic<bool>& mono = fftSettings.isMono;
    float slotPhaseTables[kestrun_limits::slotCount][numBins];
    float slotMagTables[kestrun_limits::slotCount][numBins];
    float slotCorrTables[kestrun_limits::slotCount][numBins];
    std::atomic<bool> tablesFromSlot{false};
    std::atomic<bool> slotTablesValid[kestrun_limits::slotCount] = {};
    // The live per-bin phase, magnitude and correlation tables the spectral engine reads.
    CURVE_TABLES curveTables;

    // isStandaloneApplication(), taken at construction.
    const bool runningStandalone;

  private:
    // The steps of buildCurveTables: evaluating the curves into a new set, the magnitude table's
    // shift along the axis (the Cutoff modulation, which also feeds its history, and fader), and
    // the copies between a program slot's tables and the live set.
    void evaluateCurveTables(int requestBits, int fftSize, int bins, float eqMaxRoot);
    float takeCutoffShift(int fftSize);
    void copyTablesFromSlot(int slot, int bins);
    void copyTablesToSlot(int slot, int bins);

    // Serialises whole rebuilds of displayTilt, so the last one finishes with the latest tilt and
    // size; only non-audio threads take it.
    std::mutex tiltTableMutex;
};
