/*
 * Builds and re-prepares the engine data object. The constructor clears the scope history and the
 * MIDI delay, wires sources, clocks and curve callbacks, gives each curve its defaults with only
 * LFO 1 on, builds the curve and tilt tables, prepares for a 44.1 kHz, 256-sample stereo spec and
 * records the first undo step. prepare resizes the modules for each new spec and reapplies the
 * host tempo.
 */
#include "core/data_manager.h"
#include <juce_events/juce_events.h>
#include "basics/numeric.h"
#include <cmath>

bool isStandaloneApplication()
{
    // JUCE sets this factory pointer only in a stand-alone application build, so a plug-in sees
    // null.
    return juce::JUCEApplicationBase::createInstance != nullptr;
}

DATA_MANAGER::DATA_MANAGER() : runningStandalone(isStandaloneApplication())
{
    for (auto& channel : scopeHistory)
        for (auto& sample : channel)
            sample.store(0.0f, std::memory_order_relaxed);
    midiDelay.setLength(maxBlock);
    for (auto& e : midiDelay.data)
        e = MIDI_EVENT{};
    for (auto& e : midiDelay.out)
        e = MIDI_EVENT{};

    lastSpec = {44100.0, 256, 2};
    installCallbacks();

    for (int i = 0; i < curve_role::count; ++i)
    {
        curves[i].setKind(i);
        curves[i].initDefault();
        curves[i].isOn = false;
        curves[i].dryWetScale = &dryWetApplied;
        if (curve_role::isSpectral(i))
            curves[i].snapX = false;
    }
    curves[curve_role::lfo1].isOn = true;

    // Runs after the callbacks and curve defaults are in place, since the tables are built from
    // the curves.
    updateCurveTables(allCurves, noSlot);
    updateTiltTable();
    prepare(lastSpec);
    modMatrix.refresh();
    pgm.storeUndoStep(KIND_FULL);
    pgm.initTree.copyPropertiesAndChildrenFrom(pgm.pgmTree, nullptr);
}

DATA_MANAGER::~DATA_MANAGER()
{
    // The spectral engine's settings builder reaches into members destroyed before it.
    stft.shutdown();
}

void DATA_MANAGER::installCallbacks()
{
    modMatrix.addSource(&lfos.lfo[0]);
    modMatrix.addSource(&lfos.lfo[1]);
    modMatrix.addSource(&recorder);
    modMatrix.addSource(&envFollower);

    fftSettings.stft = &stft;
    fftSettings.onTiltChange = [this] { updateTiltTable(); };
    stft.curves = curves;

    auto& recorderClock = clocks.clocks[clock_role::recorder];
    recorderClock.cycleBeats = 4.0;
    // Four beats per recorder cycle: at 24000 samples per beat the cycle is 96000 samples.
    recorderClock.cycleSamples = 4.0 * recorderClock.samplesPerBeat;
    recorder.clock = &recorderClock;

    lfos.lfo[0].clock = &clocks.clocks[clock_role::lfo1];
    lfos.lfo[0].curve = &curves[curve_role::lfo1];
    lfos.lfo[1].clock = &clocks.clocks[clock_role::lfo2];
    lfos.lfo[1].curve = &curves[curve_role::lfo2];

    for (int i = 0; i < curve_role::count; ++i)
    {
        // Each curve captures its own index, so an edit rebuilds only that curve's tables.
        curves[i].onChange = [this, i] { onCurveChanged(i); };
        curves[i].dragState = &mouseTracker;
    }

    auto& volRoute = lfos.lfo[0].routes[MOD_VOL];
    volRoute.affects = true;
    volRoute.vmin = 0.0f;
}

void DATA_MANAGER::prepare(const juce::dsp::ProcessSpec& spec)
{
    // A re-prepare for another channel count (the Mono switch) keeps the rate.
    if (sampleRate.load(std::memory_order_relaxed) != spec.sampleRate)
        sampleRate.store(spec.sampleRate, std::memory_order_relaxed);
    lastSpec = spec;

    iirShifter.prepare(spec);
    masterGain.prepare(spec);
    masterGain.update();
    inputGain.prepare(spec);
    inputGain.update();

    // Kept storage: switching mono on and off re-prepares on the audio thread.
    if (dryBuffer.getNumChannels() != (int)spec.numChannels ||
        dryBuffer.getNumSamples() != (int)spec.maximumBlockSize)
        dryBuffer.setSize((int)spec.numChannels, (int)spec.maximumBlockSize, false, false, true);
    // Reset on every prepare, so a rate, channel or block-size change drops what the delays held.
    dryDelay.reset();
    lookAheadDelay.reset();

    dyna.prepare(spec);
    shaper.prepare(spec);
    corro.prepare(spec);
    transientDetector.prepare(spec.sampleRate);
    envFollower.prepare(spec);
    scDelay.reset();
    triggerFilter.prepare(spec);

    clocks.setSampleRate(spec.sampleRate);
    auto& host = clocks.clocks[clock_role::host];
    // NaN falls to the lower bound as well.
    const double tempo = clampSafe(host.bpm.load(std::memory_order_relaxed), 20.0, 600000.0);
    for (int c : {clock_role::host, clock_role::lfo1, clock_role::lfo2, clock_role::recorder})
        clocks.clocks[(size_t)c].applyTempo(tempo);

    // Every curve is rebuilt because the builds read sampleRate, stored above.
    updateCurveTables(allCurves, noSlot);
}

void DATA_MANAGER::onCurveChanged(int curveIndex)
{
    updateCurveTables(curveIndex, noSlot);
}

void DATA_MANAGER::updateDryWetApplied()
{
    // Bypass forces 0; otherwise the global value passes, so 0.7 stays 0.7.
    dryWetApplied.store(bypass.load(std::memory_order_relaxed)
                            ? 0.0f
                            : dryWetGlobal.load(std::memory_order_relaxed),
                        std::memory_order_relaxed);
}

void DATA_MANAGER::updateTiltTable()
{
    std::lock_guard<std::mutex> rebuilding(tiltTableMutex);
    const double tilt = (double)fftSettings.tiltFactor.load(std::memory_order_relaxed);
    // Clamped so the loop stays inside displayTilt: an FFT size of 4096 fills bins 0 to 2048 if
    // numBins allows; bin 0 gets 0 for a positive tilt.
    const int lastBin = juce::jlimit(0, numBins - 1, stft.getFftSize() / 2);
    for (int i = 0; i <= lastBin; ++i)
        displayTilt[i].store((float)std::pow((double)i, tilt), std::memory_order_relaxed);
}
