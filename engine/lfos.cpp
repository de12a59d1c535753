/*
 * Produces two tempo-synced LFOs sample by sample per block. updateBlock sets each clock's loop
 * mode, position and cycle length and the delay ring lengths; process then computes each LFO's
 * values and wrap marks, either in a tight loop when nothing can retrigger or per sample when MIDI
 * note-ons on channel 2 or audio-detector hits restart the clocks. Values and marks then go into
 * the delay rings and the history, and the block's first value is published. The Tlfo getters map
 * a value through a route and blend it with 1 by the curve's dry/wet. save and load keep the
 * shared options at the node and per-LFO sync, trigger mode and mods in child nodes.
 */
#include "engine/lfos.h"
#include "basics/keys.h"
#include "basics/numeric.h"
#include "basics/state_io.h"
#include "basics/state_kind.h"
#include "engine/clocks.h"
#include "engine/curve.h"
#include "engine/transient_detector.h"
#include <cmath>

TLFOS::Tlfo::Tlfo()
{
    // Both rings start at the largest block length; updateBlock resets them to modDelay every
    // block.
    markDelay.setLength(maxBlock);
    valueDelay.setLength(maxBlock);
}

float TLFOS::Tlfo::getCurrentValue(int dest) const
{
    if (dest < 0 || dest >= MOD_DEST_COUNT)
        return 0.0f;
    // Unlike the routed getters, this maps without the curve-on and affects checks and without the
    // depth blend.
    return route(dest).map(firstValue.load(std::memory_order_relaxed));
}

float TLFOS::Tlfo::getSampleValue(int dest, int sampleIndex, bool delayed) const
{
    if (dest < 0 || dest >= MOD_DEST_COUNT)
        return 0.0f;
    // The index is clamped into the block; delayed reads the value ring's output instead of this
    // block's values.
    const int i = juce::jlimit(0, maxBlock - 1, sampleIndex);
    return routedValue(dest, delayed ? valueDelay.out[i] : values[i]);
}

float TLFOS::Tlfo::getFirstSampleValue(int dest) const
{
    if (dest < 0 || dest >= MOD_DEST_COUNT)
        return 0.0f;
    return routedValue(dest, firstValue.load(std::memory_order_relaxed));
}

float TLFOS::Tlfo::routedValue(int dest, float v) const
{
    const auto& r = route(dest);
    if (curve == nullptr || !curve->isOn.load(std::memory_order_relaxed) ||
        !r.affects.load(std::memory_order_relaxed))
        return 0.0f;
    const float routed = r.map(v);
    // Example: depth 0.25 and routed 0.6 give 0.15 + 0.75 = 0.9; an off curve or a route that does
    // not affect gives 0.
    const float depth = appliedDryWet(*curve);
    // At depth 0 the LFO yields 1, the neutral amount.
    return (float)(routed * depth + (1.0f - depth));
}

void TLFOS::Tlfo::setRate(int index)
{
    // The index is clamped to the rate table, and the clock's cycle length follows at once when a
    // clock is bound.
    const int i = juce::jlimit(0, kestrun_limits::syncRateCount - 1, index);
    syncIndex.store(i, std::memory_order_relaxed);
    if (clock != nullptr)
        clock->setCycleBeats(syncRateBeats[i]);
}

bool TLFOS::Tlfo::isOn() const
{
    return curve != nullptr && curve->isOn.load(std::memory_order_relaxed);
}

bool TLFOS::Tlfo::toggleOn()
{
    // Returns the new state; without a curve nothing toggles and it returns false.
    if (curve != nullptr)
        curve->isOn.store(!isOn(), std::memory_order_relaxed);
    return isOn();
}

void TLFOS::Tlfo::restart()
{
    // Requires a bound clock; sets the position back to the cycle's start.
    clock->sampleCounter = 0;
    clock->blockPhase.store(0.0, std::memory_order_relaxed);
    clock->cyclePosSamples = 0.0;
    clock->positionBeats = 0.0;
}

void TLFOS::Tlfo::setTrigMode(int mode)
{
    const int chosen = juce::jlimit(0, numTrigModes - 1, mode);
    trigMode.store(chosen, std::memory_order_relaxed);
    // Both the stored and the active mode change, and the clock loops only in loop mode.
    activeTrigMode.store(chosen, std::memory_order_relaxed);
    if (clock != nullptr)
        clock->loop = chosen == trig_mode::loop;
}

TLFOS::TLFOS()
{
    // The smoothing uses 44100 Hz until a clock rate is known.
    updateSmoothing(44100.0);
}

double TLFOS::clockRate() const
{
    return lfo[0].clock != nullptr ? lfo[0].clock->sampleRate.load(std::memory_order_relaxed)
                                   : 44100.0;
}

void TLFOS::updateLookAhead(double sampleRate)
{
    // The seconds in float, the product in double: 2.5 ms at 96 kHz is 239 samples, not 240.
    // Held within the look-ahead delay line's length, so the reported latency and the
    // delay stay equal at any rate.
    const float seconds = lookAheadMs / 1000.0f;
    const double samples =
        clampSafe((double)seconds * sampleRate, 0.0, (double)kestrun_limits::maxDelaySamples);
    lookAheadSamples.store((int)samples, std::memory_order_relaxed);
}

void TLFOS::updateSmoothing(double sampleRate)
{
    // The coefficient decays to 1% over smoothMs: 1 ms at 48 kHz is 48 samples, giving exp(ln 0.01
    // / 48) ≈ 0.909. The rate passes through float first.
    const double c = std::exp(std::log(0.01) / ((double)(float)sampleRate * smoothMs * 0.001));
    smoothCoeff.store((float)c, std::memory_order_relaxed);
}

void TLFOS::save(juce::ValueTree node, juce::UndoManager* undo, int which) const
{
    node.setProperty(KEYS::Audio_Src_CHOICE, audioSrc.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::SHOW_TRANSPORT, showTransport, undo);
    node.setProperty(KEYS::SC_LISTEN, scListen.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::LOOK_HEAD_MS, (double)lookAheadMs, undo);
    node.setProperty(KEYS::SMOOTH_MS, (double)smoothMs, undo);
    node.setProperty(KEYS::VISUALIZE_ENV, visualizeEnv.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::SHOW_SCOPE_IN_BG, showScopeInBg, undo);
    for (int i = 0; i < 2; ++i)
    {
        // which is one LFO index or lfo_pick::both; other LFOs' children are left as they are.
        if (which != lfo_pick::both && which != i)
            continue;
        auto child = node.getChildWithName(KEYS::lfo[(size_t)i]);
        // A missing LFO child is created and appended under the undo manager.
        if (!child.isValid())
        {
            child = juce::ValueTree(KEYS::lfo[(size_t)i]);
            node.appendChild(child, undo);
        }
        const auto& l = lfo[(size_t)i];
        child.setProperty(KEYS::SYNC_CHOICE, l.syncIndex.load(std::memory_order_relaxed), undo);
        child.setProperty(KEYS::TRIG_MODE_CHOICE, l.trigMode.load(std::memory_order_relaxed), undo);
        l.saveMods(child.getOrCreateChildWithName(KEYS::MODS, undo), undo);
    }
}

void TLFOS::load(const juce::ValueTree& node, int kind)
{
    // The active source follows the stored one only when the key was read.
    if (stateio::readChoice(node, KEYS::Audio_Src_CHOICE, audioSrc, numAudioSrcs))
        activeAudioSrc.store(audioSrc.load(std::memory_order_relaxed), std::memory_order_relaxed);

    // A program-slot load keeps the look-ahead, smoothing and display options.
    if (kind != KIND_SLOT)
    {
        // Longer look-aheads would overrun the delay rings.
        if (stateio::readFloat(node, KEYS::LOOK_HEAD_MS, lookAheadMs, 0.1f, 10.0f))
            updateLookAhead(clockRate());
        stateio::readFloat(node, KEYS::SMOOTH_MS, smoothMs, 0.1f, 10.0f);
        // Unlike the look-ahead, the smoothing is recomputed even when the key is absent.
        updateSmoothing(clockRate());
        stateio::readBool(node, KEYS::SHOW_SCOPE_IN_BG, showScopeInBg);
        stateio::readBool(node, KEYS::VISUALIZE_ENV, visualizeEnv);
    }

    for (int i = 0; i < 2; ++i)
    {
        const auto child = node.getChildWithName(KEYS::lfo[(size_t)i]);
        if (!child.isValid())
            continue;
        auto& l = lfo[(size_t)i];
        stateio::readChoice(child, KEYS::SYNC_CHOICE, l.syncIndex, kestrun_limits::syncRateCount);
        stateio::readChoice(child, KEYS::TRIG_MODE_CHOICE, l.trigMode, numTrigModes);
        // Reapplies the loaded mode so the active mode and the clock's loop flag follow it.
        l.setTrigMode(l.trigMode.load(std::memory_order_relaxed));
        const auto mods = child.getChildWithName(KEYS::MODS);
        if (mods.isValid())
            l.loadMods(mods);
    }
}

void TLFOS::updateBlock(int modDelay)
{
    for (auto& l : lfo)
    {
        auto& c = *l.clock;
        // The loop flag is refreshed from the active mode every block.
        c.loop = l.activeTrigMode.load(std::memory_order_relaxed) == trig_mode::loop;
        c.setSamplePosition(modDelay);
        c.setCycleBeats(syncRateBeats[juce::jlimit(0, kestrun_limits::syncRateCount - 1,
                                                   l.syncIndex.load(std::memory_order_relaxed))]);
        l.valueDelay.setLength(modDelay);
        l.markDelay.setLength(modDelay);
    }
}

void TLFOS::updateBlockPhases(double totalLatency)
{
    for (auto& l : lfo)
    {
        auto& c = *l.clock;
        double phase = 0.0;
        // A zero cycle length gives phase 0; looping clocks take their phase at the total latency,
        // others counter over cycle length.
        if (c.cycleSamples > 0.0)
            phase = c.loop ? c.loopPhaseAt(totalLatency) : (double)c.sampleCounter / c.cycleSamples;
        c.blockPhase.store(phase, std::memory_order_relaxed);
    }
}

void TLFOS::Tlfo::runSample(int i, double x, double cycleSamples)
{
    auto& c = *clock;
    // A non-finite phase is forced to 0 so the shape never reads NaN.
    double ph = cycleSamples > 0.0 ? x / cycleSamples : 0.0;
    if (!std::isfinite(ph))
        ph = 0.0;
    c.phase = ph;
    // A wrap mark is a phase drop below the last sample's phase; the non-loop counter only drops
    // after a restart.
    const bool mark = c.lastPhase > ph;
    if (mark)
        raise(wrapped);
    c.lastPhase = ph;
    marks[i] = mark ? 1 : 0;
    values[i] = (float)shapeCursor.valueAt(ph);
}

void TLFOS::runWithoutTriggers(Tlfo& l, int n, double cycleSamples, bool loop)
{
    auto& c = *l.clock;
    // The same steps as runSample, the clock's fields held in locals across the block.
    const double cyclePos = c.cyclePosSamples, toWrap = c.samplesToWrapAt;
    int64_t counter = c.sampleCounter;
    double last = c.lastPhase, ph = c.phase;
    bool anyMark = false;
    for (int i = 0; i < n; ++i)
    {
        double x;
        if (loop)
            x = wrapIntoCycle((double)i + cyclePos + toWrap, cycleSamples);
        else
            x = (double)++counter;
        ph = cycleSamples > 0.0 ? x / cycleSamples : 0.0;
        if (!std::isfinite(ph))
            ph = 0.0;
        const bool mark = last > ph;
        anyMark = anyMark || mark;
        last = ph;
        l.marks[i] = mark ? 1 : 0;
        l.values[i] = (float)l.shapeCursor.valueAt(ph);
    }
    c.sampleCounter = counter;
    c.phase = ph;
    c.lastPhase = last;
    // wrapped is raised at most once per block, however many marks it held.
    if (anyMark)
        raise(l.wrapped);
}

void TLFOS::process(int n, int modDelay, const MIDI_EVENT* midi, TRANSIENT_DETECTOR* detector)
{
    // n is held to 0..maxBlock, the length of values and marks.
    n = juce::jlimit(0, maxBlock, n);
    updateBlock(modDelay);
    for (auto& l : lfo)
        l.clock->lastPhase = -1.0;

    int modes[2];
    for (int k = 0; k < 2; ++k)
        modes[k] = lfo[(size_t)k].activeTrigMode.load(std::memory_order_relaxed);
    // Modes from trig_mode::audio upward all count as audio triggering.
    const bool midiTrig =
        midi != nullptr && (modes[0] == trig_mode::midi || modes[1] == trig_mode::midi);
    const bool audioTrig =
        detector != nullptr && (modes[0] >= trig_mode::audio || modes[1] >= trig_mode::audio);
    // Each LFO's curve as published, held whole for the block.
    const CV_SHAPE_READ read0(*lfo[0].curve), read1(*lfo[1].curve);
    lfo[0].shapeCursor.bind(*read0);
    lfo[1].shapeCursor.bind(*read1);
    // The cycle lengths and loop flags as the block starts (updateBlock has just set them).
    double cycle[2];
    bool loops[2];
    for (int k = 0; k < 2; ++k)
    {
        const auto& c = *lfo[(size_t)k].clock;
        cycle[k] = c.cycleSamples.load(std::memory_order_relaxed);
        loops[k] = c.loop.load(std::memory_order_relaxed);
    }

    if (!midiTrig && !audioTrig)
    {
        // Nothing restarts a clock within the block: each LFO runs its samples on its own, with
        // the clock's position held in locals.
        for (int k = 0; k < 2; ++k)
            runWithoutTriggers(lfo[(size_t)k], n, cycle[k], loops[k]);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            // A restart lands before sample i is computed, so a non-looping clock restarted here
            // gives x = 1 for that sample.
            if (midiTrig && midi[i].noteOn != 0 && midi[i].channel == 2)
                for (int k = 0; k < 2; ++k)
                    if (modes[k] == trig_mode::midi)
                        lfo[(size_t)k].restart();
            // The detector is asked once per sample on its delayed signal; an audio-mode LFO
            // restarts only when its sample counter has reached audioRetriggerHold.
            if (audioTrig && detector->trigger(detector->delay.out[i]))
                for (int k = 0; k < 2; ++k)
                    if (modes[k] >= trig_mode::audio &&
                        lfo[(size_t)k].clock->sampleCounter >= audioRetriggerHold)
                        lfo[(size_t)k].restart();

            for (int k = 0; k < 2; ++k)
            {
                auto& l = lfo[(size_t)k];
                auto& c = *l.clock;
                const double cycleSamples = cycle[k];
                double x;
                if (loops[k])
                    x = wrapIntoCycle((double)i + c.cyclePosSamples + c.samplesToWrapAt,
                                      cycleSamples);
                else
                    x = (double)++c.sampleCounter;
                l.runSample(i, x, cycleSamples);
            }
        }
    }

    for (auto& l : lfo)
    {
        delayRingPush(l.valueDelay, l.values, n);
        delayRingPush(l.markDelay, l.marks, n);
        l.history.pushBlock(l.values, n);
        // firstValue is only written when the block had samples, so it always comes from a
        // computed value.
        if (n > 0)
            l.firstValue.store(l.values[0], std::memory_order_relaxed);
    }
}
