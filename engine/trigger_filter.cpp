#include "engine/trigger_filter.h"
#include "basics/numeric.h"
#include <cmath>

TRIGGER_FILTER::TRIGGER_FILTER(const std::atomic<double>* rate) : sampleRate(rate)
{
    // The one coefficient object the filter keeps for life; redesigns overwrite its values.
    filter.coefficients =
        new juce::dsp::IIR::Coefficients<float>(1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
}

void TRIGGER_FILTER::prepare(const juce::dsp::ProcessSpec& spec)
{
    // Kept storage: blocks shrink the buffer to their own size, and switching mono re-prepares
    // on the audio thread.
    if (analysis.getNumChannels() != 1 || analysis.getNumSamples() != (int)spec.maximumBlockSize)
        analysis.setSize(1, (int)spec.maximumBlockSize, false, false, true);
    coefficientsDirty.store(0, std::memory_order_relaxed);
    updateCoefficients();
    filter.prepare({spec.sampleRate, spec.maximumBlockSize, 1});
}

void TRIGGER_FILTER::updateCoefficients()
{
    const double source =
        sampleRate != nullptr ? sampleRate->load(std::memory_order_relaxed) : 44100.0;
    const double rate = source > 0.0 ? source : 44100.0;
    // Keep the design below Nyquist and Q positive whatever the settings hold.
    const float f = clampSafe(freq.load(std::memory_order_relaxed), 1.0f, (float)(0.49 * rate));
    float qv = q.load(std::memory_order_relaxed);
    if (!(qv >= 0.01f))
        qv = 0.01f;

    const float K = std::tan(juce::MathConstants<float>::pi * f / (float)rate);
    const float D = 1.0f / K;
    float c[6];
    switch (type.load(std::memory_order_relaxed))
    {
    case 0:
    {
        const float n = 1.0f / (1.0f + K / qv + K * K);
        const float v[6] = {
            n, -2.0f * n, n, 1.0f, 2.0f * n * (K * K - 1.0f), n * (1.0f - K / qv + K * K)};
        std::copy(v, v + 6, c);
        break;
    }
    case 1:
    {
        const float n = 1.0f / (D / qv + 1.0f + D * D);
        const float v[6] = {
            n, 2.0f * n, n, 1.0f, 2.0f * n * (1.0f - D * D), n * (1.0f - D / qv + D * D)};
        std::copy(v, v + 6, c);
        break;
    }
    case 2:
    {
        // The framework's band-pass design, written out so that no coefficient object is built.
        const float invQ = 1.0f / qv;
        const float c1 = 1.0f / (1.0f + invQ * D + D * D);
        const float v[6] = {c1 * D * invQ,
                            0.0f,
                            -c1 * D * invQ,
                            1.0f,
                            c1 * 2.0f * (1.0f - D * D),
                            c1 * (1.0f - invQ * D + D * D)};
        std::copy(v, v + 6, c);
        break;
    }
    case 3:
    {
        const float n = 1.0f / (D / qv + 1.0f + D * D);
        const float cc = n * (1.0f - D / qv + D * D);
        const float e = 2.0f * n * (1.0f - D * D);
        const float v[6] = {cc, e, 1.0f, 1.0f, e, cc};
        std::copy(v, v + 6, c);
        break;
    }
    default:
        return;
    }
    // Raw layout: b0, b1, b2, a1, a2, normalised by a0.
    auto* raw = filter.coefficients->getRawCoefficients();
    const float a0 = c[3];
    raw[0] = c[0] / a0;
    raw[1] = c[1] / a0;
    raw[2] = c[2] / a0;
    raw[3] = c[4] / a0;
    raw[4] = c[5] / a0;
}

void TRIGGER_FILTER::applyPendingUpdate()
{
    if (takeFlag(coefficientsDirty))
        updateCoefficients();
}

void TRIGGER_FILTER::filterAnalysis(int n)
{
    n = juce::jmin(n, analysis.getNumSamples());
    auto* x = analysis.getWritePointer(0);
    for (int i = 0; i < n; ++i)
        x[i] = filter.processSample(x[i]);
    filter.snapToZero();
}
