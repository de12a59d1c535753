/*
 * Sets up and persists the dynamics processor. prepare fixes the sample rate, derives the
 * detector's exponent factor from it, clears both channels' envelopes and hold counters and
 * retimes the two meters. applyTimes turns the stored attack, hold and release times into
 * per-sample coefficients and a hold length in samples, so it needs the rate first. load reads
 * each setting back clamped into its range and only raises the times flag, leaving the
 * recomputation to the next block.
 */
#include "engine/dyna.h"
#include "basics/keys.h"
#include "basics/state_io.h"

DYNA::DYNA()
{
    applyTimes();
}

void DYNA::prepare(const juce::dsp::ProcessSpec& spec)
{
    // A rate of zero or less falls back to 44100 Hz, so the coefficients and hold length stay
    // finite.
    const double sr = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    detector.sampleRate = sr;
    detector.expFactor = -6283.185307179586 / sr; // JUCE's ballistics convention: -2 pi 1000 / rate
    // A pending request is dropped, since the applyTimes call below already takes the current
    // settings.
    takeFlag(timesDirty);
    applyTimes();
    for (int c = 0; c < 2; ++c)
    {
        detector.env[c] = 0.0f;
        detector.holdCount[c] = 0;
    }
    inputMeter.setTimes(sr);
    outputMeter.setTimes(sr);
}

void DYNA::applyTimes()
{
    // Below 0.001 ms the coefficient is 0 and the envelope jumps to the input; otherwise
    // exp(expFactor / ms), e.g. 1 ms at 44100 Hz gives exp(-0.1425), about 0.867.
    auto coefficient = [this](float ms)
    { return ms < 0.001f ? 0.0f : (float)std::exp(detector.expFactor / (double)ms); };
    detector.attackMs = clampSafe(attackMs.load(std::memory_order_relaxed), 0.0f, 10000.0f);
    detector.attackCoef = coefficient(detector.attackMs);
    detector.releaseMs = clampSafe(releaseMs.load(std::memory_order_relaxed), 0.0f, 10000.0f);
    detector.releaseCoef = coefficient(detector.releaseMs);
    const double hold = clampSafe((double)holdMs.load(std::memory_order_relaxed), 0.0, 10000.0);
    // Truncated to whole samples: 10 ms at 44100 Hz gives 441.
    detector.holdSamples = (int64_t)(hold * 0.001 * detector.sampleRate);
    const int type = peakRms.load(std::memory_order_relaxed) ? dyna_level::rms : dyna_level::peak;
    // Switching between peak and RMS clears both envelopes, since one holds a level and the other
    // a squared level.
    if (type != detector.levelType)
    {
        detector.levelType = type;
        detector.env[0] = detector.env[1] = 0.0f;
    }
}

void DYNA::save(juce::ValueTree node, juce::UndoManager* undo) const
{
    node.setProperty(KEYS::DYNA_IN_DB, (double)inDb.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::DYNA_ATTACK_MS, (double)attackMs.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::DYNA_HOLD_MS, (double)holdMs.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::DYNA_RELEASE_MS, (double)releaseMs.load(std::memory_order_relaxed),
                     undo);
    node.setProperty(KEYS::DYNA_MAKE_UP, makeUp.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::DYNA_AMOUNT, (double)amount.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::DYNA_OUT_DB, (double)outDb.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::DYNA_PEAK_RMS, peakRms.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::HI_Q_BEZIER, hiQBezier.load(std::memory_order_relaxed), undo);
}

void DYNA::load(const juce::ValueTree& node)
{
    stateio::readFloat(node, KEYS::DYNA_IN_DB, inDb, -24.0f, 24.0f);
    stateio::readFloat(node, KEYS::DYNA_ATTACK_MS, attackMs, 0.0f, 10000.0f);
    stateio::readFloat(node, KEYS::DYNA_HOLD_MS, holdMs, 0.0f, 10000.0f);
    stateio::readFloat(node, KEYS::DYNA_RELEASE_MS, releaseMs, 0.0f, 10000.0f);
    stateio::readBool(node, KEYS::DYNA_MAKE_UP, makeUp);
    stateio::readFloat(node, KEYS::DYNA_AMOUNT, amount, 0.0f, 1.0f);
    stateio::readFloat(node, KEYS::DYNA_OUT_DB, outDb, -24.0f, 24.0f);
    stateio::readBool(node, KEYS::DYNA_PEAK_RMS, peakRms);
    stateio::readBool(node, KEYS::HI_Q_BEZIER, hiQBezier);
    updateTimes();
}
