// Per-hop and per-bin work of the spectral engine: modulation amounts, band gains, rotation,
// magnitude shaping, the correlation cross-mix and the phase-vocoder octaver.
//
// Rotation and magnitude are applied to each bin as one complex multiply,
//     out_k = X_k * G_k * e^{i theta_k},
// which equals resynthesising (|X_k| G_k, arg X_k + theta_k) in polar form up to rounding, at
// a fraction of the cost of hypot/atan2/cos/sin per bin. G_k (band split, magnitude table and
// its fade) is the same for both channels and is built once per hop by the hop driver; the
// rotor e^{i theta_k} is rebuilt only when its inputs change.

#include "engine/stft.h"
#include "core/data_manager.h"
#include "core/numeric.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Square roots of a block of non-negative values. std::sqrt keeps errno semantics, which stops
// the compiler from vectorising it; the instruction itself is exact either way.
void sqrtBlock(float* values, int n)
{
    int k = 0;
#if defined(__SSE2__)
    for (; k + 4 <= n; k += 4)
        _mm_storeu_ps(values + k, _mm_sqrt_ps(_mm_loadu_ps(values + k)));
#endif
    for (; k < n; ++k)
        values[k] = std::sqrt(values[k]);
}

float clamp01(float v)
{
    return clampSafe(v, 0.0f, 1.0f);
}

// Crossfade position inside a band zone. A zone of zero width (cross_slope 0, or an edge
// below one bin) is a step at its bin, never 0/0.
float zonePosition(int k, int lowBin, int highBin)
{
    if (highBin <= lowBin)
        return k < lowBin ? 0.0f : 1.0f;
    return clamp01((float)(k - lowBin) / (float)(highBin - lowBin));
}
} // namespace

void STFT_ENGINE::gatherHopSettings(int sampleIndex)
{
    const auto& f = *active;
    hop.process = process.load(std::memory_order_relaxed) && !isPending();
    // Shared by both channel tasks, so computed here once.
    hop.binHz = owner.sampleRate / f.fftSize;
    hop.phaseIncrement = twoPi * f.hopSize / f.fftSize;
    hop.octaver = false;
    if (!hop.process || curves == nullptr)
    {
        hop.process = hop.process && curves != nullptr;
        return;
    }

    const auto& matrix = owner.modMatrix;
    static constexpr std::pair<int, int> amountDests[] = {
        {curve_role::phase, MOD_PHASE}, {curve_role::freq, MOD_FREQ}, {curve_role::corr, MOD_CORR}};
    for (const auto& [curve, d] : amountDests)
    {
        const float amount =
            matrix.isDestinationActive(d) ? clamp01(matrix.getValue(d, sampleIndex, false)) : 1.0f;
        curves[curve].modAmount.store(amount, std::memory_order_relaxed);
        owner.modHistory[d].pushConstant(amount, f.hopSize);
    }
    if (matrix.isDestinationActive(MOD_CUTOFF))
        owner.updateCurveTables(curve_role::freq, DATA_MANAGER::noSlot);
    updateBandGains(sampleIndex);

    const bool phaseOn = curves[curve_role::phase].isOn.load(std::memory_order_relaxed);
    const bool freqOn = curves[curve_role::freq].isOn.load(std::memory_order_relaxed);
    hop.phaseAmount = curves[curve_role::phase].effectiveAmount();
    hop.freqAmount = curves[curve_role::freq].effectiveAmount();
    hop.corrAmount = curves[curve_role::corr].effectiveAmount();

    const auto& fir = owner.firPhase;
    const bool rotate = fir.firOn.load(std::memory_order_relaxed) && phaseOn;
    hop.rotate[0] = rotate;
    // With the side-chain analysed, channel 1 carries the reference and is never rotated.
    hop.rotate[1] = rotate && !analyseSc.load(std::memory_order_relaxed);
    hop.depth = fir.depthMult.load(std::memory_order_relaxed);
    const float general[2] = {fir.generalL.load(std::memory_order_relaxed),
                              fir.generalR.load(std::memory_order_relaxed)};
    for (int c = 0; c < 2; ++c)
        hop.broadband[c] = (float)((general[c] + 180.0f) * twoPi / 360.0 - pi);

    hop.octaver = fir.octaverOn.load(std::memory_order_relaxed) && phaseOn;
    const float a = hop.phaseAmount;
    hop.octaveGain = fir.octaveLevel.load(std::memory_order_relaxed) * a;
    hop.baseGain = fir.baseLevel.load(std::memory_order_relaxed) * a + (1.0f - a);

    hop.bandSplit =
        freqOn && (matrix.isDestinationActive(MOD_SUB) || matrix.isDestinationActive(MOD_MID) ||
                   matrix.isDestinationActive(MOD_HI));
    hop.crossShape = owner.corro.crossShape.load(std::memory_order_relaxed);
    hop.monoRefChan = owner.corro.monoRefChan.load(std::memory_order_relaxed);

    // The tables published last, taken once; the channel tasks read only these copies.
    const CURVE_TABLE_SET& tables = owner.curveTables.beginRead();
    const size_t tableBytes = sizeof(float) * (size_t)f.numBins;
    if (std::memcmp(phaseTableSeen, tables.phase, tableBytes) != 0)
    {
        std::memcpy(phaseTableSeen, tables.phase, tableBytes);
        ++phaseTableVersion;
    }
    hop.phaseTableVersion = phaseTableVersion;
    if (curves[curve_role::corr].isOn.load(std::memory_order_relaxed))
        std::memcpy(corrTableSeen, tables.corr, tableBytes);

    buildGainTable(tables.mag);
    owner.curveTables.endRead();
}

void STFT_ENGINE::updateBandGains(int sampleIndex)
{
    static constexpr int bandDests[3] = {MOD_SUB, MOD_MID, MOD_HI};
    const auto& split = owner.fftSettings.bandSplit;
    const double crossSlope = split.crossSlope.load(std::memory_order_relaxed);
    // The same sampleRate / N as the settings' derived bin width, taken from the framing in
    // force so it can never lag behind a reconfiguration.
    const float binWidth = (float)(owner.sampleRate / active->fftSize);
    const auto& matrix = owner.modMatrix;
    const int hopSamples = active->hopSize;
    for (int i = 0; i < 3; ++i)
    {
        auto& b = bands[i];
        const double edge =
            i < (int)split.edges.size()
                ? (double)split.edges[(size_t)i].freq.load(std::memory_order_relaxed)
                : 200.0;
        b.centreBin = (int)(edge / binWidth);
        float gain = 1.0f;
        if (matrix.isDestinationActive(bandDests[i]))
            gain = clamp01(matrix.getValue(bandDests[i], sampleIndex, false));
        b.gain.store(gain, std::memory_order_relaxed);
        owner.modHistory[bandDests[i]].pushConstant(gain, hopSamples);
        b.highBin = (int)((float)((1.0 + crossSlope) * edge) / binWidth);
        b.lowBin = (int)((float)((1.0 - crossSlope) * edge) / binWidth);
    }
}

void STFT_ENGINE::buildGainTable(const float* magTable)
{
    const int nb = active->numBins;
    const double w = hop.freqAmount;
    // Rebuilt only when something it is made of has changed since the last hop.
    GAIN_KEY key;
    key.freqAmount = hop.freqAmount;
    key.bandSplit = hop.bandSplit;
    key.crossShape = hop.crossShape;
    key.numBins = nb;
    for (int i = 0; i < 3; ++i)
    {
        key.gain[i] = bands[i].gain.load(std::memory_order_relaxed);
        key.lowBin[i] = bands[i].lowBin;
        key.highBin[i] = bands[i].highBin;
    }
    const size_t tableBytes = sizeof(float) * (size_t)nb;
    const bool tableChanged = std::memcmp(magTableSeen, magTable, tableBytes) != 0;
    if (!tableChanged && gainKeyValid && key == gainKey)
        return;
    if (tableChanged)
        std::memcpy(magTableSeen, magTable, tableBytes);
    gainKey = key;
    gainKeyValid = true;
    if (!hop.bandSplit)
    {
        for (int k = 0; k < nb; ++k)
            gainTable[k] = (float)((double)magTableSeen[k] * w + (1.0 - w));
        return;
    }
    const float g0 = bands[0].gain.load(std::memory_order_relaxed);
    const float g1 = bands[1].gain.load(std::memory_order_relaxed);
    const float g2 = bands[2].gain.load(std::memory_order_relaxed);
    const int lo0 = bands[0].lowBin, hi0 = bands[0].highBin;
    const int lo1 = bands[1].lowBin, hi1 = bands[1].highBin;
    const bool shaped = hop.crossShape;
    auto fade = [shaped](float t, float from, float to)
    {
        const double u = shaped ? std::sin((double)t * pi * 0.5) : (double)t;
        return (double)from * (1.0 - u) + (double)to * u;
    };
    for (int k = 0; k < nb; ++k)
    {
        double band;
        if (k <= hi0)
            band = fade(zonePosition(k, lo0, hi0), g0, g1);
        else if (k <= hi1)
            band = fade(zonePosition(k, lo1, hi1), g1, g2);
        else
            band = g2;
        gainTable[k] = (float)((double)(float)(band * magTableSeen[k]) * w + (1.0 - w));
    }
}

void STFT_ENGINE::updateRotor(int channel)
{
    auto& r = rotor[channel];
    const int nb = active->numBins;
    const float amount = hop.phaseAmount, depth = hop.depth, g = hop.broadband[channel];
    if (r.valid && r.tableVersion == hop.phaseTableVersion && r.amount == amount &&
        r.depth == depth && r.broadband == g && r.numBins == nb)
        return;
    for (int k = 0; k < nb; ++k)
    {
        const float theta = (phaseTableSeen[k] * depth + g) * amount;
        r.angle[k] = theta;
        r.re[k] = std::cos(theta);
        r.im[k] = std::sin(theta);
    }
    r.valid = true;
    r.tableVersion = hop.phaseTableVersion;
    r.amount = amount;
    r.depth = depth;
    r.broadband = g;
    r.numBins = nb;
}

void STFT_ENGINE::processSpectrum(int channel)
{
    auto& f = *active;
    const int nb = f.numBins;
    float* x = frame[channel];
    f.fft[channel]->performRealOnlyForwardTransform(x, true);

    float* raw = rawSpectrum[channel];
    float* m = mag[channel];
    float* om = outMag[channel];
    const float* G = gainTable;
    std::memcpy(raw, x, sizeof(float) * 2 * (size_t)nb);
    for (int k = 0; k < nb; ++k)
        m[k] = x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1];
    sqrtBlock(m, nb);
    for (int k = 0; k < nb; ++k)
        om[k] = m[k] * G[k];
    const bool rotate = hop.rotate[channel];
    if (rotate)
    {
        updateRotor(channel);
        const float* cr = rotor[channel].re;
        const float* ci = rotor[channel].im;
        for (int k = 0; k < nb; ++k)
        {
            const float re = x[2 * k], im = x[2 * k + 1];
            const float gr = G[k] * cr[k], gi = G[k] * ci[k];
            x[2 * k] = re * gr - im * gi;
            x[2 * k + 1] = re * gi + im * gr;
        }
    }
    else
    {
        for (int k = 0; k < nb; ++k)
        {
            x[2 * k] *= G[k];
            x[2 * k + 1] *= G[k];
        }
    }

    if (!hop.octaver)
        return;
    // Phase-vocoder analysis: the true frequency of each bin from its phase advance per hop.
    const float* angle = rotor[channel].angle;
    const double binHz = hop.binHz, inc = hop.phaseIncrement;
    const double binsPerRadian = f.overlap / twoPi;
    double* last = lastPhase[channel];
    double* aMag = anaMagn[channel];
    double* aFreq = anaFreq[channel];
    for (int k = 0; k < nb; ++k)
    {
        double p = std::atan2((double)raw[2 * k + 1], (double)raw[2 * k]);
        if (rotate)
            p += angle[k];
        double d = p - last[k];
        last[k] = p;
        d -= k * inc;
        long long q = (long long)(d / pi);
        // Odd counts move one step away from zero: d ends up in -pi..pi.
        q += q >= 0 ? (q & 1) : -(q & 1);
        d -= pi * (double)q;
        d *= binsPerRadian;
        aMag[k] = om[k];
        aFreq[k] = k * binHz + d * binHz;
    }
}

void STFT_ENGINE::crossMix()
{
    const int nb = active->numBins;
    const float a = hop.corrAmount;
    float* dst = hop.monoRefChan ? frame[0] : frame[1];
    const float* src = hop.monoRefChan ? frame[1] : frame[0];
    for (int k = 0; k < nb; ++k)
    {
        const float l = a * corrTableSeen[k];
        const float r = 1.0f - l;
        dst[2 * k] = r * dst[2 * k] + l * src[2 * k];
        dst[2 * k + 1] = r * dst[2 * k + 1] + l * src[2 * k + 1];
    }
}

void STFT_ENGINE::synthesiseChannel(int channel)
{
    auto& f = *active;
    auto& engine = *f.fft[channel];
    float* x = frame[channel];
    if (!hop.octaver)
    {
        engine.performRealOnlyInverseTransform(x);
        return;
    }
    const int nb = f.numBins;
    std::memcpy(baseFrame[channel], x, sizeof(float) * 2 * (size_t)nb);

    const double ratio = owner.firPhase.octaveRatio;
    double* sMag = synMagn[channel];
    double* sFreq = synFreq[channel];
    const double* aMag = anaMagn[channel];
    const double* aFreq = anaFreq[channel];
    for (int k = 0; k < nb; ++k)
    {
        const int j = (int)(k * ratio);
        if (j < nb)
        {
            sMag[j] = aMag[k];
            sFreq[j] = aFreq[k] * ratio;
        }
    }

    const double binHz = hop.binHz, inc = hop.phaseIncrement;
    const double radiansPerBin = twoPi / f.overlap;
    double* acc = sumPhase[channel];
    for (int k = 0; k < nb; ++k)
    {
        const double dp = (sFreq[k] - k * binHz) / binHz * radiansPerBin + k * inc;
        // Kept within one turn: sin and cos of an ever-growing argument get slow and coarse.
        double s = acc[k] + dp;
        s -= twoPi * std::floor(s / twoPi + 0.5);
        acc[k] = s;
        const double inner = (float)(1.0 - (k - 0.1 * nb) / (0.9 * nb));
        const double taper = inner * inner * inner;
        const double amp = sMag[k] * taper;
        x[2 * k] = (float)(amp * std::cos(s));
        x[2 * k + 1] = (float)(amp * std::sin(s));
    }
    engine.performRealOnlyInverseTransform(x);
    engine.performRealOnlyInverseTransform(baseFrame[channel]);
}
