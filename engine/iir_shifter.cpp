/*
 * Runs stacked all-pass stages from one of two banks: second-order biquads whose shared
 * coefficient objects are rewritten in place, and first-order TPT all-passes whose left and right
 * cutoffs are split by spread. run is the block entry: it updates the fade state, hands one or two
 * channels to processBlocks, then scales every channel by the fade ramp. processBlocks pushes the
 * dry signal, recomputes the smoothing, takes a new stage count only while no fade is pending,
 * glides the active bank toward the target cutoff, filters stage after stage and mixes the wet
 * signal back by amount. setPoles starts a fade; run clears the fading flag once the counter
 * reaches the fade's silent middle, which is when the new count is taken.
 */
#include "engine/iir_shifter.h"
#include "basics/keys.h"
#include "basics/numeric.h"
#include "basics/state_io.h"
#include <cmath>

IIR_SHIFTER::IIR_SHIFTER(const std::atomic<double>* rateSource) : sampleRate(rateSource)
{
    // Both banks read targets and smoothed values through this one params object.
    params.sampleRate = rateSource;
    iirBank.params = &params;
    tptBank.params = &params;
    for (int i = 0; i < maxStages; ++i)
    {
        auto& iir = iirBank.stages[i];
        iir.index = i;
        // Both channels share one design, so they share one coefficient object; it is written in
        // place and never reassigned.
        auto coefficients = juce::dsp::IIR::Coefficients<float>::Ptr(
            new juce::dsp::IIR::Coefficients<float>(1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f));
        // Writing raw coefficients through filters[0] later updates the right channel too, since
        // both point at this object.
        iir.filters[0].coefficients = coefficients;
        iir.filters[1].coefficients = coefficients;

        auto& tpt = tptBank.stages[i];
        tpt.index = i;
        for (auto& f : tpt.filters)
            f.setType(juce::dsp::FirstOrderTPTFilterType::allpass);
    }
}

double IIR_SHIFTER::rate() const
{
    // Falls back to 44100 Hz when there is no rate source or it holds a non-positive rate.
    const double sr = sampleRate != nullptr ? sampleRate->load(std::memory_order_relaxed) : 44100.0;
    return sr > 0.0 ? sr : 44100.0;
}

float IIR_SHIFTER::maxCutoff() const
{
    // Below Nyquist too, so low host rates never turn an all-pass unstable.
    return (float)juce::jmin(20000.0, 0.49 * rate());
}

void IIR_SHIFTER::prepare(const juce::dsp::ProcessSpec& spec)
{
    allocateBuffers(spec);
}

void IIR_SHIFTER::allocateBuffers(const juce::dsp::ProcessSpec& spec)
{
    // Each filter handles one channel, so all are prepared with a one-channel spec.
    const juce::dsp::ProcessSpec mono{spec.sampleRate, spec.maximumBlockSize, 1};
    for (auto& stage : iirBank.stages)
    {
        for (auto& f : stage.filters)
            f.prepare(mono);
        // Redesigns each biquad at the last designed frequency and Q for the new rate.
        setAllPassCoefficients(stage, spec.sampleRate, iirBank.freq, iirBank.q);
    }
    const float top = (float)juce::jmin(20000.0, 0.49 * spec.sampleRate);
    for (auto& stage : tptBank.stages)
        for (auto& f : stage.filters)
        {
            // The cutoff is read before prepare and reapplied after, held below the new top: at 32
            // kHz a 20 kHz cutoff becomes 15680 Hz.
            const float cutoff = juce::jlimit(20.0f, top, f.getCutoffFrequency());
            f.prepare(mono); // takes the rate, recomputes G and clears the state
            f.setCutoffFrequency(cutoff);
            f.reset();
        }
    for (auto& mixer : dryWet)
        mixer.prepare(mono);
}

void IIR_SHIFTER::setPoles(int newPoles)
{
    newPoles = juce::jlimit(1, maxStages, newPoles);
    // exchange flags a fade only when the count really changes, so re-sending the same count does
    // not fade.
    if (poles.exchange(newPoles, std::memory_order_relaxed) != newPoles)
        fading.store(true, std::memory_order_relaxed);
}

void IIR_SHIFTER::updateSmoothing(int numSamples)
{
    if (numSamples <= 0)
        return;
    // t is in ms (t·rate·0.001 gives samples). Example: 4 poles, 512-sample block, 48 kHz: t ≈
    // 2.34 ms = 112.5 samples, smoothing = 1 - exp(ln 0.01 / 112.5) ≈ 0.040. The TPT kind divides
    // t by 100, giving about 0.983.
    float t = (float)poles.load(std::memory_order_relaxed) * 300.0f / (float)numSamples;
    if (tapType.load(std::memory_order_relaxed) != tap_type::iir)
        t /= 100.0f;
    params.smoothing = (float)(1.0 - std::exp(std::log(0.01) / ((double)t * rate() * 0.001)));
}

void IIR_SHIFTER::setAllPassCoefficients(IIR_STAGE& stage, double sr, float f, float r)
{
    // The cutoff stays in 20 Hz..min(20 kHz, 0.49·rate) so tan() stays finite and positive.
    const float fc = juce::jlimit(20.0f, (float)juce::jmin(20000.0, 0.49 * sr), f);
    r = juce::jmax(r, 0.01f); // Q divides below
    // D is cot(π·fc/sr). Example: fc 50 Hz, sr 48 kHz, Q 0.7: D ≈ 305.6, giving c0 ≈ 0.991 and c1
    // ≈ -1.991.
    const float D = 1.0f / std::tan(juce::MathConstants<float>::pi * fc / (float)sr);
    const float m = 1.0f / (D / r + 1.0f + D * D);
    const float c0 = (1.0f - D / r + D * D) * m;
    const float c1 = 2.0f * m * (1.0f - D * D);
    // Raw layout of a normalised biquad: b0, b1, b2, a1, a2. An all-pass mirrors its numerator.
    auto* raw = stage.filters[0].coefficients->getRawCoefficients();
    raw[0] = c0;
    raw[1] = c1;
    raw[2] = 1.0f;
    raw[3] = c1;
    raw[4] = c0;
}

void IIR_SHIFTER::updateIirStages()
{
    const double s = params.smoothing;
    const double targetFreq = params.freq.load(std::memory_order_relaxed);
    const double targetQ = params.q.load(std::memory_order_relaxed);
    const double sr = rate();
    for (int i = 0; i < iirBank.count; ++i)
    {
        // Each stage in the loop steps the one shared smoothed state again, so later stages are
        // designed nearer the target. With s = 0.04 and 4 stages, the gap to the target shrinks by
        // 0.96^4 ≈ 0.85 per call.
        const float f = (float)(targetFreq * s + (1.0 - s) * params.smoothedFreq);
        const float r = (float)(params.smoothedQ * (1.0 - s) + targetQ * s);
        iirBank.freq = params.smoothedFreq = f;
        iirBank.q = params.smoothedQ = r;
        setAllPassCoefficients(iirBank.stages[i], sr, f, r);
    }
}

void IIR_SHIFTER::updateTptStages()
{
    const float targetFreq = params.freq.load(std::memory_order_relaxed);
    const float spread = params.spread.load(std::memory_order_relaxed);
    const float top = maxCutoff();
    for (int i = 0; i < tptBank.count; ++i)
    {
        // The TPT glide ignores params.smoothing: each stage moves 99% of the way to the target.
        const float f = 0.99f * targetFreq + 0.01f * params.smoothedFreq;
        params.smoothedFreq = tptBank.freq = f;
        // The split is symmetric: f 1000 Hz with spread 0.5 gives 1250 Hz left and 750 Hz right; a
        // negative spread swaps the sides.
        const float s = f * spread * 0.5f;
        auto& filters = tptBank.stages[i].filters;
        filters[0].setCutoffFrequency(clampSafe(f + s, 20.0f, top));
        filters[1].setCutoffFrequency(clampSafe(f - s, 20.0f, top));
    }
}

void IIR_SHIFTER::processIir(juce::dsp::AudioBlock<float>* left,
                             juce::dsp::AudioBlock<float>* right)
{
    updateIirStages();
    for (int i = 0; i < iirBank.count; ++i)
    {
        auto& stage = iirBank.stages[i];
        // The filters snap their state values below 1e-8 to zero after every pass.
        if (left != nullptr)
            stage.filters[0].process(juce::dsp::ProcessContextReplacing<float>(*left));
        if (right != nullptr)
            stage.filters[1].process(juce::dsp::ProcessContextReplacing<float>(*right));
    }
}

void IIR_SHIFTER::processTpt(juce::dsp::AudioBlock<float>* left,
                             juce::dsp::AudioBlock<float>* right)
{
    updateTptStages();
    for (int i = 0; i < tptBank.count; ++i)
    {
        auto& stage = tptBank.stages[i];
        if (left != nullptr)
        {
            stage.filters[0].process(juce::dsp::ProcessContextReplacing<float>(*left));
            stage.filters[0].snapToZero();
        }
        if (right != nullptr)
        {
            stage.filters[1].process(juce::dsp::ProcessContextReplacing<float>(*right));
            stage.filters[1].snapToZero();
        }
    }
}

void IIR_SHIFTER::processBlocks(juce::dsp::AudioBlock<float>* left,
                                juce::dsp::AudioBlock<float>* right, float amount)
{
    // left is never null here; both process and processStereo pass it, and its length sets n.
    const int n = (int)left->getNumSamples();
    if (n == 0)
        return;
    // The flag is read once so the dry push and the wet mix below agree even if the setting
    // changes during the block.
    const bool mixDry = useDryWet.load(std::memory_order_relaxed); // once per block
    const bool iirKind = tapType.load(std::memory_order_relaxed) == tap_type::iir;

    if (mixDry)
    {
        // The dry signal is captured before the stages overwrite the block in place.
        dryWet[0].pushDrySamples(*left);
        if (right != nullptr)
            dryWet[1].pushDrySamples(*right);
    }

    updateSmoothing(n);
    // While a fade is pending the running count stays put; it is taken here once run has cleared
    // fading at the middle.
    if (!fading.load(std::memory_order_relaxed))
    {
        const int count = juce::jlimit(1, maxStages, poles.load(std::memory_order_relaxed));
        if (iirKind)
        {
            iirBank.count = count;
            updateIirStages();
        }
        else
        {
            tptBank.count = count;
            updateTptStages();
        }
    }

    if (iirKind)
        processIir(left, right);
    else
        processTpt(left, right);

    if (mixDry)
    {
        // amount is clamped to 0..1 before it becomes the wet proportion.
        const float wet = clamp01(amount);
        dryWet[0].setWetMixProportion(wet);
        dryWet[0].mixWetSamples(*left);
        if (right != nullptr)
        {
            dryWet[1].setWetMixProportion(wet);
            dryWet[1].mixWetSamples(*right);
        }
    }
}

void IIR_SHIFTER::process(juce::dsp::AudioBlock<float> block, float amount)
{
    // Mono filters channel 0 only; run still applies the fade ramp to every channel.
    auto left = block.getSingleChannelBlock(0);
    processBlocks(&left, nullptr, amount);
}

void IIR_SHIFTER::processStereo(juce::dsp::AudioBlock<float> left,
                                juce::dsp::AudioBlock<float> right, float amount)
{
    processBlocks(&left, &right, amount);
}

void IIR_SHIFTER::run(juce::dsp::AudioBlock<float> block, float amount, bool mono)
{
    const auto n = (int64_t)block.getNumSamples();
    if (n == 0 || block.getNumChannels() == 0)
        return;
    // The fade half-length is 125 ms at the first run's rate (6000 samples at 48 kHz) and is not
    // recomputed later.
    if (fadeLength == 0)
        fadeLength = juce::jmax((int64_t)1, (int64_t)(rate() * 0.125));
    const int64_t F = fadeLength;

    if (fading.load(std::memory_order_relaxed))
    {
        // At exactly 2F the previous fade is over, so a change there fades too.
        if (fadeCounter >= 2 * F)
            fadeCounter = 0;
        if (fadeCounter >= F)
            fading.store(false, std::memory_order_relaxed);
    }

    if (mono || block.getNumChannels() < 2)
        process(block.getSingleChannelBlock(0), amount);
    else
        processStereo(block.getSingleChannelBlock(0), block.getSingleChannelBlock(1), amount);

    // Linear ramps, clamped to 0..1: a block that crosses the silent middle must not turn the
    // polarity over, nor one that crosses the end boost the level.
    const int64_t c = fadeCounter;
    float g0 = 1.0f, g1 = 1.0f;
    bool ramp = true;
    // First half ramps 1 to 0, second half 0 to 1. Example F 6000, c 5800, n 512: g0 ≈ 0.033, g1 ≈
    // -0.052, so the samples past the middle clamp to 0.
    if (c < F)
    {
        g0 = 1.0f - (float)c / (float)F;
        g1 = 1.0f - (float)(c + n) / (float)F;
    }
    else if (c < 2 * F)
    {
        g0 = (float)(c - F) / (float)F;
        g1 = (float)(c + n - F) / (float)F;
    }
    else
        ramp = false;

    if (ramp)
    {
        const float step = (g1 - g0) / (float)n;
        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        {
            auto* x = block.getChannelPointer(ch);
            for (int64_t i = 0; i < n; ++i)
                x[i] *= clamp01(g0 + step * (float)i);
        }
    }
    // Saturating at 2F+1 keeps the counter past the fade so the ramp stops and a later change can
    // restart it.
    fadeCounter = juce::jmin(c + n, 2 * F + 1);
}

void IIR_SHIFTER::save(juce::ValueTree node, juce::UndoManager* undo) const
{
    node.setProperty(KEYS::TAP_TYPE, tapType.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::FREQ, (double)params.freq.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::Q, (double)params.q.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::SPREAD, (double)params.spread.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::IS_ON, isOn.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::USE_IIR_DW, useDryWet.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::EVEN_IF_SPECTRAL_OFF, evenIfSpectralOff.load(std::memory_order_relaxed),
                     undo);
    node.setProperty(KEYS::POLES, poles.load(std::memory_order_relaxed), undo);
}

void IIR_SHIFTER::load(const juce::ValueTree& node)
{
    // Each stored value is clamped to its range on load; a missing key leaves the current value.
    stateio::readChoice(node, KEYS::TAP_TYPE, tapType, tap_type::count);
    stateio::readFloat(node, KEYS::FREQ, params.freq, 20.0f, 20000.0f);
    stateio::readFloat(node, KEYS::Q, params.q, 0.01f, 4.0f);
    stateio::readFloat(node, KEYS::SPREAD, params.spread, -1.0f, 1.0f);
    stateio::readBool(node, KEYS::IS_ON, isOn);
    stateio::readBool(node, KEYS::USE_IIR_DW, useDryWet);
    stateio::readBool(node, KEYS::EVEN_IF_SPECTRAL_OFF, evenIfSpectralOff);
    // The new count is not applied here: the audio thread takes it at the silent middle of the
    // fade this starts, and redesigns the stages itself at its next block.
    int newPoles = poles.load(std::memory_order_relaxed);
    if (stateio::readInt(node, KEYS::POLES, newPoles, 1, maxStages))
        setPoles(newPoles);
}
