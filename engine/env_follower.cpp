/*
 * Designs and runs the follower's pre-filter and computes its envelope block by block. At each
 * block start process takes pending time and filter flags, builds a mono signal from the
 * side-chain or main pair, optionally filters it, runs the ballistics detector, scales by gain,
 * clamps to 0..1 and optionally inverts it into env. env then goes into history and two delay
 * rings, whose outputs the getters map through each destination's route. load flags both times and
 * filter for the next block.
 */
#include "engine/env_follower.h"
#include "basics/keys.h"
#include "basics/numeric.h"
#include "basics/state_io.h"

void ENV_PRE_FILTER::design(double sampleRate)
{
    const float fs = (float)sampleRate;
    // A zero, negative or NaN rate leaves the previous coefficients in place.
    if (!(fs > 0.0f))
        return;
    // The upper bound is the smaller of 20 kHz and 0.45 of the rate, e.g. 9922.5 Hz at 22050 Hz,
    // which keeps w below 0.45 pi so tan stays finite and positive.
    const float f = clampSafe(freq.load(std::memory_order_relaxed), minFreq,
                              juce::jmin(maxFreq, maxFreqOverRate * fs));
    const float Q = clampSafe(q.load(std::memory_order_relaxed), minQ, maxQ);
    const float w = juce::MathConstants<float>::pi * f / fs;

    switch (activeType.load(std::memory_order_relaxed))
    {
    case HP:
    {
        const float K = std::tan(w);
        const float b = 1.0f / (1.0f + K / Q + K * K);
        coeffs = {b, -2.0f * b, b, 2.0f * b * (K * K - 1.0f), b * (1.0f - K / Q + K * K)};
        break;
    }
    case LP:
    {
        // Low-pass uses the reciprocal of tan(w), so the same normalisation yields the mirrored
        // numerator and a1.
        const float K = 1.0f / std::tan(w);
        const float b = 1.0f / (1.0f + K / Q + K * K);
        coeffs = {b, 2.0f * b, b, 2.0f * b * (1.0f - K * K), b * (1.0f - K / Q + K * K)};
        break;
    }
    case BP:
    {
        const float n = 1.0f / std::tan(w);
        const float c1 = 1.0f / (1.0f + n / Q + n * n);
        // The numerator is c1 n / Q times (1 - z^-2), which puts zeros at DC and Nyquist.
        coeffs = {c1 * n / Q, 0.0f, -c1 * n / Q, 2.0f * c1 * (1.0f - n * n),
                  c1 * (1.0f - n / Q + n * n)};
        break;
    }
    // Any other type value leaves the previous coefficients unchanged.
    default:
        break;
    }
}

void ENV_PRE_FILTER::process(float* samples, int n)
{
    const auto [b0, b1, b2, a1, a2] = coeffs;
    // State is kept in locals through the loop and written back once.
    float z1 = s1, z2 = s2;
    for (int i = 0; i < n; ++i)
    {
        const float x = samples[i];
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        samples[i] = y;
    }
    // A non-finite input would otherwise poison the state for good.
    if (!std::isfinite(z1) || !std::isfinite(z2))
        z1 = z2 = 0.0f;
    s1 = z1;
    s2 = z2;
}

TENV_FOLLOWER::TENV_FOLLOWER()
{
    // Lengths are set directly, so both rings delay by maxBlock - 1 samples until changed.
    alignedDelay.length = maxBlock;
    spectralDelay.length = maxBlock;
    monoBuffer.setSize(1, maxBlock);
    monoBuffer.clear();
    detector.setLevelCalculationType(juce::dsp::BallisticsFilterLevelCalculationType::peak);
    // Gives detector and filter usable coefficients at 44100 Hz before the host prepares.
    prepare({44100.0, (juce::uint32)maxBlock, 1});
}

float TENV_FOLLOWER::timeCoefficient(double rate, float timeMs)
{
    // E.g. 1 ms at 44100 Hz gives exp(-0.1425), about 0.867.
    return timeMs < 1.0e-3f ? 0.0f
                            : (float)std::exp(-2.0 * juce::MathConstants<double>::pi * 1000.0 /
                                              (rate * (double)timeMs));
}

void TENV_FOLLOWER::prepare(const juce::dsp::ProcessSpec& spec)
{
    if (!(spec.sampleRate > 0.0))
        return;
    sampleRate = spec.sampleRate;
    detector.prepare({spec.sampleRate, (juce::uint32)maxBlock, 1});
    detector.setAttackTime(attackMs.load(std::memory_order_relaxed));
    detector.setReleaseTime(releaseMs.load(std::memory_order_relaxed));
    // The times were just applied, so a pending request is dropped.
    takeFlag(timesDirty);
    detector.reset();
    // Coefficients designed for the old rate would put the cutoff elsewhere, or past Nyquist.
    preFilter.design(sampleRate);
    // The design above already read the current settings, so its flag is cleared too.
    takeFlag(preFilter.dirty);
    preFilter.reset();
}

void TENV_FOLLOWER::process(const juce::AudioBuffer<float>& block, bool sidechainAvailable)
{
    // Clamped to maxBlock, the size of env and monoBuffer; samples beyond it are not followed.
    const int n = juce::jlimit(0, maxBlock, block.getNumSamples());

    if (takeFlag(timesDirty))
    {
        detector.setAttackTime(attackMs.load(std::memory_order_relaxed));
        detector.setReleaseTime(releaseMs.load(std::memory_order_relaxed));
    }
    if (takeFlag(preFilter.dirty))
        preFilter.design(sampleRate);

    const int channels = block.getNumChannels();
    // The side-chain is used only when selected, reported available and present as channels 2 and
    // 3.
    const bool useSidechain = audioSrc.load(std::memory_order_relaxed) == SIDECHAIN &&
                              sidechainAvailable && channels >= 4;
    const int first = useSidechain ? 2 : 0;

    float* mono = monoBuffer.getWritePointer(0);
    // A pair is summed, not averaged, so equal channels read twice their level; one channel is
    // copied and no channel gives silence.
    if (channels >= first + 2)
    {
        const float* a = block.getReadPointer(first);
        const float* b = block.getReadPointer(first + 1);
        for (int i = 0; i < n; ++i)
            mono[i] = b[i] + a[i];
    }
    else if (channels > first)
        std::copy(block.getReadPointer(first), block.getReadPointer(first) + n, mono);
    else
        std::fill(mono, mono + n, 0.0f);

    if (preFilter.usePreFilter.load(std::memory_order_relaxed))
        preFilter.process(mono, n);

    const float g = gain.load(std::memory_order_relaxed);
    const bool invert = inverted.load(std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
    {
        const float level = detector.processSample(0, mono[i]);
        // Gain scales the detected level before clamping: level 0.3 with gain 2 gives 0.6,
        // inverted to 0.4.
        const float e = clamp01(level * g);
        env[i] = invert ? 1.0f - e : e;
    }
    // An empty block leaves both published first values as the previous block set them.
    if (n > 0)
        firstValue.store(env[0], std::memory_order_relaxed);
    history.pushBlock(env, n);
    delayRingPush(alignedDelay, env, n);
    delayRingPush(spectralDelay, env, n);
    if (n > 0)
        firstSpectralValue.store(spectralDelay.out[0], std::memory_order_relaxed);
}

float TENV_FOLLOWER::getCurrentValue(int dest) const
{
    // Destinations outside 0..MOD_DEST_COUNT-1 read 0.
    if (dest < 0 || dest >= MOD_DEST_COUNT)
        return 0.0f;
    // This reading maps through the route without checking whether it affects dest.
    return route(dest).map(firstValue.load(std::memory_order_relaxed));
}

float TENV_FOLLOWER::getSampleValue(int dest, int sampleIndex, bool delayed) const
{
    if (dest < 0 || dest >= MOD_DEST_COUNT)
        return 0.0f;
    const auto& r = route(dest);
    if (!r.affects.load(std::memory_order_relaxed))
        return 0.0f;
    const int i = juce::jlimit(0, maxBlock - 1, sampleIndex);
    // delayed selects the latency-aligned ring, otherwise the modulation-delay ring.
    return r.map(delayed ? alignedDelay.out[i] : spectralDelay.out[i]);
}

float TENV_FOLLOWER::getFirstSampleValue(int dest) const
{
    if (dest < 0 || dest >= MOD_DEST_COUNT)
        return 0.0f;
    const auto& r = route(dest);
    if (!r.affects.load(std::memory_order_relaxed))
        return 0.0f;
    return r.map(firstSpectralValue.load(std::memory_order_relaxed));
}

void TENV_FOLLOWER::save(juce::ValueTree node, juce::UndoManager* undo) const
{
    auto relaxed = [](const auto& a) { return a.load(std::memory_order_relaxed); };
    node.setProperty(KEYS::IS_ON, relaxed(on), undo);
    node.setProperty(KEYS::Audio_Src_CHOICE, relaxed(audioSrc), undo);
    node.setProperty(KEYS::GAIN, (double)relaxed(gain), undo);
    node.setProperty(KEYS::ATTACK_MS, (double)relaxed(attackMs), undo);
    node.setProperty(KEYS::RELEASE_MS, (double)relaxed(releaseMs), undo);
    node.setProperty(KEYS::INVERTED, relaxed(inverted), undo);
    node.setProperty(KEYS::USE_PRE_FILTER, relaxed(preFilter.usePreFilter), undo);
    node.setProperty(KEYS::TYPE_CHOICE, relaxed(preFilter.type), undo);
    node.setProperty(KEYS::FREQ, (double)relaxed(preFilter.freq), undo);
    node.setProperty(KEYS::Q, (double)relaxed(preFilter.q), undo);
    // Modulation routes go into a MODS child, created if absent.
    saveMods(node.getOrCreateChildWithName(KEYS::MODS, undo), undo);
}

void TENV_FOLLOWER::load(const juce::ValueTree& node)
{
    stateio::readBool(node, KEYS::IS_ON, on);
    stateio::readChoice(node, KEYS::Audio_Src_CHOICE, audioSrc, 2);
    stateio::readFloat(node, KEYS::GAIN, gain, minGain, maxGain);
    stateio::readFloat(node, KEYS::ATTACK_MS, attackMs, minTimeMs, maxTimeMs);
    stateio::readFloat(node, KEYS::RELEASE_MS, releaseMs, minTimeMs, maxTimeMs);
    stateio::readBool(node, KEYS::INVERTED, inverted);
    stateio::readBool(node, KEYS::USE_PRE_FILTER, preFilter.usePreFilter);
    stateio::readChoice(node, KEYS::TYPE_CHOICE, preFilter.type, ENV_PRE_FILTER::numTypes);
    stateio::readFloat(node, KEYS::FREQ, preFilter.freq, ENV_PRE_FILTER::minFreq,
                       ENV_PRE_FILTER::maxFreq);
    stateio::readFloat(node, KEYS::Q, preFilter.q, ENV_PRE_FILTER::minQ, ENV_PRE_FILTER::maxQ);

    // Loading only raises flags; the next block recomputes detector times and filter coefficients.
    updateTimes();
    // design reads activeType, so it is set from the loaded type before the redesign is flagged.
    preFilter.activeType.store(preFilter.type.load(std::memory_order_relaxed),
                               std::memory_order_relaxed);
    preFilter.update();
    loadMods(node.getChildWithName(KEYS::MODS));
}
