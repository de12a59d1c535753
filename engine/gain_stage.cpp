/*
 * Runs the level meter and the gain stage chain of a block. prepare derives the meter's attack and
 * release constants, sizes its envelope buffer, snaps the gain ramp to its target and resets the
 * limiter and the hold counters. process then ramps the gain (to zero when muted), limits the
 * channels the meter was prepared for when the limiter is on, meters the result, and publishes the
 * block peak, the peak hold and the over readout. Limiter edits reach the audio thread only
 * through limiterDirty, which prepare and process consume before applying the settings. load ends
 * with update() so the loaded limiter values are taken at the next block.
 */
#include "engine/gain_stage.h"
#include "basics/keys.h"
#include "basics/numeric.h"
#include "basics/state_io.h"

void PEAK_METER::prepare(const juce::dsp::ProcessSpec& spec)
{
    // One factor serves both constants; ballisticsConstant combines it with each time in ms. At 48
    // kHz it is -2π·1000/48000, about -0.1309.
    const double expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / spec.sampleRate;
    attackConstant = ballisticsConstant(expFactor, attackMs);
    releaseConstant = ballisticsConstant(expFactor, releaseMs);
    std::fill(std::begin(level), std::end(level), 0.0f);
    // The channel count is held to 1..2 to match level[], and the sample count is at least 1, so
    // the envelope buffer is never empty.
    const int channels = juce::jlimit(1, maxChannels, (int)spec.numChannels);
    const int samples = juce::jmax(1, (int)spec.maximumBlockSize);
    // Kept storage: switching mono on and off re-prepares on the audio thread.
    if (envelope.getNumChannels() != channels || envelope.getNumSamples() != samples)
        envelope.setSize(channels, samples, false, false, true);
    // Clears the contents even when the storage was kept.
    envelope.clear();
    envelopePeak.store(0.0f, std::memory_order_relaxed);
}

void PEAK_METER::process(const juce::dsp::AudioBlock<const float>& block)
{
    // Only the overlap of the block and the prepared buffer is metered, so c never passes level[]
    // and y never runs past the envelope's end.
    const auto channels = juce::jmin(block.getNumChannels(), (size_t)envelope.getNumChannels());
    const auto samples = juce::jmin(block.getNumSamples(), (size_t)envelope.getNumSamples());
    numChannels.store((int)channels, std::memory_order_relaxed);
    if (channels == 0 || samples == 0)
        return;

    float peak = 0.0f;
    for (size_t c = 0; c < channels; ++c)
    {
        const float* x = block.getChannelPointer(c);
        float* y = envelope.getWritePointer((int)c);
        float state = level[c];
        for (size_t i = 0; i < samples; ++i)
        {
            const float v = std::abs(x[i]);
            // Worked step: state 0.5, v 0.2, release constant 0.9 gives 0.2 + 0.9·0.3 = 0.47, a
            // slow fall; a louder v uses the attack constant instead.
            const float k = v > state ? attackConstant : releaseConstant;
            state = v + k * (state - v);
            y[i] = state;
        }
        level[c] = state;
        const auto range = juce::FloatVectorOperations::findMinAndMax(y, (int)samples);
        peak = juce::jmax(peak, std::abs(range.getStart()), std::abs(range.getEnd()));
    }
    for (auto& state : level)
        juce::dsp::util::snapToZero(state);
    envelopePeak.store(peak, std::memory_order_relaxed);
}

float PEAK_METER::position() const
{
    // A 0.1 floor puts -20 dB at the bottom of the meter.
    constexpr float floorLevel = 0.1f;
    const float peak = envelopePeak.load(std::memory_order_relaxed);
    // The negated test also sends NaN to 0.
    if (!(peak > 0.0f))
        return 0.0f;
    // Example: peak 1.0 gives log2(10)/log2(10) = 1; peak 0.316 (-10 dB) gives about 0.5; peak
    // 0.05 goes negative and clamps to 0.
    const float pos = fastLog2(peak / floorLevel) / fastLog2(1.0f / floorLevel);
    return clamp01(pos);
}

// The master stage starts with its limiter on; the input stage starts with it off.
GAIN_STAGE::GAIN_STAGE(bool master) : isMaster(master), lmIsOn(master)
{
    gain.setRampDurationSeconds(0.1);
    applyLimiterSettings();
}

void GAIN_STAGE::applyLimiterSettings()
{
    // A ratio of 1024 holds the envelope at the threshold: a limiter built from the compressor.
    limiter.set(lmThr.load(std::memory_order_relaxed), 1024.0f,
                lmAttack.load(std::memory_order_relaxed),
                lmRelease.load(std::memory_order_relaxed));
    limiter.reset();
}

void GAIN_STAGE::prepare(const juce::dsp::ProcessSpec& spec)
{
    // A spec without a rate falls back to 44100 Hz so the hold counts below stay positive.
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    gain.prepare(spec);
    gain.setRampDurationSeconds(0.1);
    const bool muted = mute.load(std::memory_order_relaxed);
    // The target is set before reset() so the new ramp starts at the current volume instead of
    // gliding from a stale value for 0.1 s.
    gain.setGainLinear(muted ? 0.0f
                             : clampSafe(volume.load(std::memory_order_relaxed), 0.0f, 4.0f));
    gain.reset(); // snaps the ramp to the target
    limiter.prepare(sampleRate);
    // The flag is dropped because the settings are applied just below; otherwise the first block
    // would apply them again and clear the limiter's envelope a second time.
    takeFlag(limiterDirty);
    applyLimiterSettings();
    meter.prepare(spec);
    // Peak hold lasts one second of samples; the over hold at 44100 Hz is 200 ms = 8820 samples.
    peakHoldSamples = (int64_t)sampleRate;
    overHoldSamples = (int64_t)(sampleRate * (double)overHoldMs * 0.001);
    samplesSincePeak = 0;
    // Starting past the hold lets the first block write its peak straight into peakReadout.
    samplesSinceOver = overHoldSamples + 1;
}

void GAIN_STAGE::process(const juce::dsp::ProcessContextReplacing<float>& context)
{
    auto& block = context.getOutputBlock();
    const auto n = (int64_t)block.getNumSamples();
    if (n == 0)
        return;

    // A pending limiter edit is applied before any audio of this block passes the limiter.
    if (takeFlag(limiterDirty))
        applyLimiterSettings();

    const bool muted = mute.load(std::memory_order_relaxed);
    // Here the volume is clamped to 0..4 on every block, whatever wrote it.
    gain.setGainLinear(muted ? 0.0f
                             : clampSafe(volume.load(std::memory_order_relaxed), 0.0f, 4.0f));
    gain.process(context);

    if (lmIsOn.load(std::memory_order_relaxed))
    {
        // The limiter's envelope holds one state per prepared channel.
        const auto channels =
            juce::jmin(block.getNumChannels(), (size_t)meter.envelope.getNumChannels());
        auto limited = block.getSubsetChannelBlock(0, channels);
        limiter.process(limited);
    }

    meter.process(block);

    float peak = 0.0f;
    // The block peak covers every channel of the block, after the limiter, not only the metered
    // ones.
    for (size_t c = 0; c < block.getNumChannels(); ++c)
    {
        const auto range =
            juce::FloatVectorOperations::findMinAndMax(block.getChannelPointer(c), (int)n);
        peak = juce::jmax(peak, std::abs(range.getStart()), std::abs(range.getEnd()));
    }
    meter.blockPeak.store(peak, std::memory_order_relaxed);

    const float held = peakHold.load(std::memory_order_relaxed);
    // Equal peaks restart the hold without raising the flag; only a rise raises it. With
    // 512-sample blocks at 44100 Hz the 87th quieter block (44544 samples) passes the hold, drops
    // it to 0 and raises the flag.
    if (peak >= held)
    {
        if (peak != held)
            raise(peakHoldChanged);
        peakHold.store(peak, std::memory_order_relaxed);
        samplesSincePeak = 0;
    }
    else
    {
        samplesSincePeak += n;
        if (samplesSincePeak > peakHoldSamples)
        {
            peakHold.store(0.0f, std::memory_order_relaxed);
            raise(peakHoldChanged);
        }
    }

    // A peak at or above 1.0 latches the readout; below it, the readout keeps the over until
    // overHoldSamples pass, then follows each block's peak. At 8820 samples and 512-sample blocks
    // that is the 18th block.
    if (peak >= 1.0f)
    {
        peakReadout.store(peak, std::memory_order_relaxed);
        samplesSinceOver = 0;
    }
    else
    {
        samplesSinceOver += n;
        if (samplesSinceOver > overHoldSamples)
            peakReadout.store(peak, std::memory_order_relaxed);
    }
}

void GAIN_STAGE::save(juce::ValueTree node, juce::UndoManager* undo) const
{
    node.setProperty(KEYS::VOL, (double)volume.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::MUTE, mute.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::LM_is_on, lmIsOn.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::LM_thr, (double)lmThr.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::LM_release, (double)lmRelease.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::LM_attack, (double)lmAttack.load(std::memory_order_relaxed), undo);
}

void GAIN_STAGE::load(const juce::ValueTree& node)
{
    // Loaded volume is clamped to 0..2, the limiter threshold to -60..0 dB, release to 0..5000 ms
    // and attack to 0..1000 ms.
    stateio::readFloat(node, KEYS::VOL, volume, 0.0f, 2.0f);
    stateio::readBool(node, KEYS::MUTE, mute);
    stateio::readBool(node, KEYS::LM_is_on, lmIsOn);
    stateio::readFloat(node, KEYS::LM_thr, lmThr, -60.0f, 0.0f);
    stateio::readFloat(node, KEYS::LM_release, lmRelease, 0.0f, 5000.0f);
    stateio::readFloat(node, KEYS::LM_attack, lmAttack, 0.0f, 1000.0f);
    update();
}
