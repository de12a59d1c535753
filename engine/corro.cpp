/*
 * Runs the correlation pre-processing on a stereo block and stores its settings. process first
 * hands a changed pan to the panner. With Haas on, it then delays the right channel and mixes it
 * with its dry copy by amount. Last, it rebalances mid against side with optional polarity
 * inversion and blends the result with the input. applyPan runs the panner later on the same pair,
 * and save and load map the atomic settings to state properties.
 */
#include "engine/corro.h"
#include "basics/keys.h"
#include "basics/numeric.h"
#include "basics/state_io.h"
#include <cmath>

CORRO::CORRO()
{
    panner.setRule(juce::dsp::PannerRule::balanced);
    panner.setPan(0.0f);
}

void CORRO::prepare(const juce::dsp::ProcessSpec& spec)
{
    // A rate that is zero or negative falls back to 44100, so the delay-time conversion below
    // stays finite.
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    // The dry/wet mixer only ever handles the right channel, so it is prepared for one channel.
    const juce::dsp::ProcessSpec mono{sampleRate, spec.maximumBlockSize, 1};
    haasDelay.reset();
    haasMixer.prepare(mono);
    panner.prepare({sampleRate, spec.maximumBlockSize, 2});
    // Cleared so that the first Haas block after prepare resets the line once more.
    haasWasOn = false;
}

void CORRO::process(juce::dsp::AudioBlock<float> block, float amount)
{
    // Also hands the pan over, so a caller that runs `panner` itself after this step sees the
    // block's pan.
    takePan();
    const auto n = block.getNumSamples();
    if (n == 0 || block.getNumChannels() < 2)
        return;

    if (useHaas.load(std::memory_order_relaxed))
    {
        // The line's capacity bounds the delay; a longer setting is limited before it is set.
        const double ms =
            clampSafe((double)haasDelayMs.load(std::memory_order_relaxed), 0.0, 1.0e4);
        const int capacity = haasDelay.getMaximumDelay();
        // Truncated and capped at the line's maximum: 10 ms at 48000 Hz is 480 samples.
        const int d = juce::jmin(capacity, (int)(ms * 0.001 * sampleRate));
        haasDelaySamples = d;
        if (!haasWasOn)
            haasDelay.reset(); // no stale audio from before the switch-on
        haasDelay.setDelay(d);

        auto right = block.getSingleChannelBlock(1);
        haasMixer.pushDrySamples(right);
        haasDelay.process(right);
        haasMixer.setWetMixProportion(clamp01(amount));
        haasMixer.mixWetSamples(right);
    }
    // Recorded after the Haas step, so switching it on after an off block resets the line once.
    haasWasOn = useHaas.load(std::memory_order_relaxed);

    const float a = invertL.load(std::memory_order_relaxed) ? -1.0f : 1.0f;
    const float b = invertR.load(std::memory_order_relaxed) ? -1.0f : 1.0f;
    const float beta = clampSafe(msBalance.load(std::memory_order_relaxed), -1.0f, 1.0f);
    // beta 0 gives c = f = 0.5 and e = 1, so mid + side is l and mid - side is r, and the pair
    // passes unchanged. beta 1 gives c = 1, f = 0 and e = 0.5: L = (l - r) / 2 and R = -(l - r) /
    // 2 before amount, side only. beta -1 gives both channels (l + r) / 2, mid only.
    const float e = 1.0f - std::abs(beta) * 0.5f;
    const float c = (beta + 1.0f) * 0.5f;
    const float f = 1.0f - c;
    const float wet = e * amount;
    // The dry part takes the samples as they were before polarity inversion.
    const float dry = 1.0f - amount;
    auto* L = block.getChannelPointer(0);
    auto* R = block.getChannelPointer(1);
    for (size_t i = 0; i < n; ++i)
    {
        const float l = L[i] * a, r = R[i] * b;
        const float mid = (l + r) * f;
        const float side = (l - r) * c;
        const float newL = (mid + side) * wet + L[i] * dry;
        const float newR = (mid - side) * wet + R[i] * dry;
        L[i] = newL;
        R[i] = newR;
    }
}

float CORRO::takePan()
{
    const float target = clampSafe(pan.load(std::memory_order_relaxed), -1.0f, 1.0f);
    if (target != panApplied)
    {
        panner.setPan(target);
        panApplied = target;
    }
    return target;
}

void CORRO::applyPan(juce::dsp::AudioBlock<float> block)
{
    const float target = takePan();
    // At pan 0 the panner is skipped entirely and the block is left untouched.
    if (target == 0.0f || block.getNumChannels() < 2 || block.getNumSamples() == 0)
        return;
    // Only channels 0 and 1 are panned; any further channels pass through unchanged.
    auto stereo = block.getSubsetChannelBlock(0, 2);
    panner.process(juce::dsp::ProcessContextReplacing<float>(stereo));
}

void CORRO::save(juce::ValueTree node, juce::UndoManager* undo) const
{
    node.setProperty(KEYS::ANALYSE_SC, analyseSc.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::VIEW_TYPE_SYM, viewTypeSym.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::MONO_REF_CHAN, monoRefChan.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::AVG_SPEED, (double)avgSpeed.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::invert_L, invertL.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::invert_R, invertR.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::sub_max_hz, (double)subMaxHz.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::CROSS_SHAPE, crossShape.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::USE_HAAS, useHaas.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::HAAS_DELAY_MS, (double)haasDelayMs.load(std::memory_order_relaxed),
                     undo);
    node.setProperty(KEYS::PAN, (double)pan.load(std::memory_order_relaxed), undo);
}

void CORRO::load(const juce::ValueTree& node)
{
    stateio::readBool(node, KEYS::ANALYSE_SC, analyseSc);
    stateio::readBool(node, KEYS::VIEW_TYPE_SYM, viewTypeSym);
    stateio::readBool(node, KEYS::MONO_REF_CHAN, monoRefChan);
    stateio::readFloat(node, KEYS::AVG_SPEED, avgSpeed, 0.01f, 1.0f);
    stateio::readBool(node, KEYS::invert_L, invertL);
    stateio::readBool(node, KEYS::invert_R, invertR);
    stateio::readFloat(node, KEYS::sub_max_hz, subMaxHz, 20.0f, 20000.0f);
    stateio::readBool(node, KEYS::CROSS_SHAPE, crossShape);
    stateio::readBool(node, KEYS::USE_HAAS, useHaas);
    stateio::readFloat(node, KEYS::HAAS_DELAY_MS, haasDelayMs, 0.0f, 1000.0f);
    // The panner takes the new pan at the next block.
    stateio::readFloat(node, KEYS::PAN, pan, -1.0f, 1.0f);
}

void mixForSidechainAnalysis(float* left, float* right, const float* scLeft, const float* scRight,
                             int n)
{
    for (int i = 0; i < n; ++i)
    {
        // left is overwritten first, using the original right; with the two lines swapped, left
        // would take the side-chain's mid instead.
        left[i] = 0.5f * (left[i] + right[i]);
        right[i] = 0.5f * (scLeft[i] + scRight[i]);
    }
}
