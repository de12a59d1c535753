// Per-hop and per-bin work of the spectral engine: modulation amounts, band gains, rotation,
// magnitude shaping, the correlation cross-mix and the phase-vocoder octaver.
//
// Rotation and magnitude are applied to each bin as one complex multiply,
//     out_k = X_k * G_k * e^{i theta_k},
// which equals resynthesising (|X_k| G_k, arg X_k + theta_k) in polar form up to rounding, at
// a fraction of the cost of hypot/atan2/cos/sin per bin. G_k (band split, magnitude table and
// its fade) is the same for both channels and is built once per hop by the hop driver; the
// rotor e^{i theta_k} is rebuilt only when its inputs change. The octaver's phase vocoder runs
// in the vectorised loops of stft_kernels.
//
// Each channel works in its FFT object's own buffers: the analysis writes the windowed frame
// into time(), the forward transform leaves the bins in spectrum(), the per-bin pass changes
// them there, and the inverse transform turns them back into time(), where overlap-add reads
// it. The octave is built in the spare spectrum and blended into the base bins before that one
// inverse transform.

#include "engine/stft.h"
#include "core/data_manager.h"
#include "basics/numeric.h"
#include "engine/stft_kernels.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// How many of the lowest bins can reach the octave: source bin k feeds target bin
// trunc(k x ratio) when that is below numBins. The analysis of the bins above could never be
// heard, so it is left out (their entries in the vocoder arrays keep their last values).
int octaveSourceBins(int numBins, double ratio)
{
    if (!(ratio >= 1.0))
        return numBins;
    int count = std::min(numBins, (int)std::ceil(numBins / ratio) + 1);
    while (count > 0 && (int)((count - 1) * ratio) >= numBins)
        --count;
    return count;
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

// Everything one hop needs, into its slot, on the audio thread in hop order: the modulation
// amounts and band gains at the hop's sample (with their histories), the switches, the tables.
void STFT_ENGINE::prepareHop(int slot, int sampleIndex)
{
    if (takeFlag(spectraClearRequest))
        clearSpectraNow();
    HOP& h = hops[slot];
    gatherHopSettings(h, sampleIndex);
    sliceRows(h);
}

void STFT_ENGINE::sliceRows(HOP& h)
{
    // The displays' copies are renewed a slice of the bins per hop, a whole round about every
    // 10 ms; the octaver reads its channel's rows up to its highest source bin, the
    // spectrogram reads them all after every hop.
    const int nb = active->numBins;
    const int parts =
        std::max(1, (int)std::lround(owner.sampleRate * publishSeconds / active->hopSize));
    const int part = (int)(publishSlice++ % (uint32_t)parts);
    if (publishSlice >= (uint32_t)parts)
        publishSlice = 0;
    h.publishFrom = h.rowsFrom = (int)((int64_t)nb * part / parts);
    h.publishTo = h.rowsTo = (int)((int64_t)nb * (part + 1) / parts);
    // Only an open editor reads the copies: without one the slice is neither made nor
    // published (the copies are renewed within 10 ms of the editor opening).
    if (!owner.spectrogram.viewerAttached.load(std::memory_order_relaxed))
        h.rowsFrom = h.rowsTo = h.publishFrom = h.publishTo = 0;
    if (spectrogramActive())
    {
        h.rowsFrom = 0;
        h.rowsTo = nb;
    }
    else if (h.octaver)
        coverOctaveRows(h);
    if (!h.process)
        h.rowsFrom = h.rowsTo = h.publishFrom = h.publishTo = 0;
}

void STFT_ENGINE::coverOctaveRows(HOP& h) const
{
    h.rowsFrom = 0;
    h.rowsTo = std::max(h.rowsTo, octaveSourceBins(active->numBins, owner.firPhase.octaveRatio));
}

void STFT_ENGINE::gatherHopSettings(HOP& h, int sampleIndex)
{
    const auto& f = *active;
    h.process = process.load(std::memory_order_relaxed) && !isPending() && curves != nullptr;
    h.mono = owner.fftSettings.isMono.load(std::memory_order_relaxed);
    h.binHz = owner.sampleRate / f.fftSize;
    h.phaseIncrement = twoPi * f.hopSize / f.fftSize;
    h.octaver = false;
    h.crossMix = false;
    if (!h.process)
        return;
    updateHopAmounts(sampleIndex);
    readSwitches(h);
    takeTables();
    fillSlotTables(h);
}

void STFT_ENGINE::updateHopAmounts(int sampleIndex)
{
    const auto& f = *active;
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
    updateBandGains(sampleIndex, f.hopSize);
}

void STFT_ENGINE::readSwitches(HOP& h)
{
    const auto& matrix = owner.modMatrix;
    const bool phaseOn = curves[curve_role::phase].isOn.load(std::memory_order_relaxed);
    const bool freqOn = curves[curve_role::freq].isOn.load(std::memory_order_relaxed);
    const bool corrOn = curves[curve_role::corr].isOn.load(std::memory_order_relaxed);
    h.phaseAmount = curves[curve_role::phase].effectiveAmount();
    h.freqAmount = curves[curve_role::freq].effectiveAmount();
    h.corrAmount = curves[curve_role::corr].effectiveAmount();

    const auto& fir = owner.firPhase;
    const bool rotate = fir.firOn.load(std::memory_order_relaxed) && phaseOn;
    h.rotate[0] = rotate;
    // With the side-chain analysed, channel 1 carries the reference and is never rotated.
    h.rotate[1] = rotate && !analyseSc.load(std::memory_order_relaxed);
    h.depth = fir.depthMult.load(std::memory_order_relaxed);
    const float general[2] = {fir.generalL.load(std::memory_order_relaxed),
                              fir.generalR.load(std::memory_order_relaxed)};
    for (int c = 0; c < 2; ++c)
        h.broadband[c] = (float)((general[c] + 180.0f) * twoPi / 360.0 - pi);

    h.octaver = fir.octaverOn.load(std::memory_order_relaxed) && phaseOn;
    const float a = h.phaseAmount;
    h.octaveGain = fir.octaveLevel.load(std::memory_order_relaxed) * a;
    h.baseGain = fir.baseLevel.load(std::memory_order_relaxed) * a + (1.0f - a);

    h.bandSplit =
        freqOn && (matrix.isDestinationActive(MOD_SUB) || matrix.isDestinationActive(MOD_MID) ||
                   matrix.isDestinationActive(MOD_HI));
    h.crossShape = owner.corro.crossShape.load(std::memory_order_relaxed);
    h.monoRefChan = owner.corro.monoRefChan.load(std::memory_order_relaxed);
    h.crossMix = corrOn && !h.mono;
    h.mixTarget = h.monoRefChan ? 0 : 1;
}

// The slot's copies of the tables the hop reads, where they changed since the slot's last hop.
void STFT_ENGINE::fillSlotTables(HOP& h)
{
    const auto& f = *active;
    auto& slot = slots[h.slot];
    const size_t tableBytes = sizeof(float) * (size_t)f.numBins;
    if ((h.rotate[0] || h.rotate[1]) && slot.phaseVersion != phaseVersion)
    {
        std::memcpy(slot.phase, phaseTableSeen, tableBytes);
        slot.phaseVersion = phaseVersion;
    }
    if (h.crossMix && slot.corrVersion != corrVersion)
    {
        std::memcpy(slot.corr, corrTableSeen, tableBytes);
        slot.corrVersion = corrVersion;
    }
    buildGainTable(h);
}

void STFT_ENGINE::takeTables()
{
    // Pins the set published last until the next hop pins one (never released in between), so
    // a set pinned again is known to be unchanged and costs nothing.
    const CURVE_TABLE_SET& tables = owner.curveTables.beginRead();
    const int nb = active->numBins;
    if (&tables == pinnedTables && nb == seenBins)
        return;
    pinnedTables = &tables;
    seenBins = nb;
    const size_t tableBytes = sizeof(float) * (size_t)nb;
    auto take = [tableBytes](float* seen, const float* table, uint32_t& version)
    {
        if (std::memcmp(seen, table, tableBytes) == 0)
            return;
        std::memcpy(seen, table, tableBytes);
        ++version;
    };
    take(phaseTableSeen, tables.phase, phaseVersion);
    take(magTableSeen, tables.mag, magVersion);
    take(corrTableSeen, tables.corr, corrVersion);
}

void STFT_ENGINE::updateBandGains(int sampleIndex, int hopSamples)
{
    static constexpr int bandDests[3] = {MOD_SUB, MOD_MID, MOD_HI};
    const auto& split = owner.fftSettings.bandSplit;
    const double crossSlope = split.crossSlope.load(std::memory_order_relaxed);
    // The same sampleRate / N as the settings' derived bin width, taken from the framing in
    // force so it can never lag behind a reconfiguration.
    const float binWidth = (float)(owner.sampleRate / active->fftSize);
    const auto& matrix = owner.modMatrix;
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

void STFT_ENGINE::buildGainTable(HOP& h)
{
    auto& slot = slots[h.slot];
    const int nb = active->numBins;
    const double w = h.freqAmount;
    // Rebuilt only when something it is made of has changed since the slot's last hop.
    GAIN_KEY key;
    key.freqAmount = h.freqAmount;
    key.bandSplit = h.bandSplit;
    key.crossShape = h.crossShape;
    key.numBins = nb;
    key.magVersion = magVersion;
    for (int i = 0; i < 3; ++i)
    {
        key.gain[i] = bands[i].gain.load(std::memory_order_relaxed);
        key.lowBin[i] = bands[i].lowBin;
        key.highBin[i] = bands[i].highBin;
    }
    if (slot.gainValid && key == slot.gainKey)
        return;
    slot.gainKey = key;
    slot.gainValid = true;
    ++slot.gainStamp;
    float* gainTable = slot.gain;
    if (!h.bandSplit)
    {
        for (int k = 0; k < nb; ++k)
            gainTable[k] = (float)((double)magTableSeen[k] * w + (1.0 - w));
        return;
    }
    const float g0 = key.gain[0], g1 = key.gain[1], g2 = key.gain[2];
    const int lo0 = key.lowBin[0], hi0 = key.highBin[0];
    const int lo1 = key.lowBin[1], hi1 = key.highBin[1];
    const bool shaped = h.crossShape;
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

// The rotor of one channel in the hop's slot, rebuilt only when its inputs changed. Runs in the
// channel's task: each slot and channel has its own.
void STFT_ENGINE::updateRotor(const HOP& h, int channel)
{
    auto& slot = slots[h.slot];
    auto& r = slot.rotor[channel];
    const int nb = active->numBins;
    const float amount = h.phaseAmount, depth = h.depth, g = h.broadband[channel];
    if (r.valid && r.tableVersion == slot.phaseVersion && r.amount == amount && r.depth == depth &&
        r.broadband == g && r.numBins == nb)
        return;
    for (int k = 0; k < nb; ++k)
    {
        const float theta = (slot.phase[k] * depth + g) * amount;
        r.angle[k] = theta;
        r.re[k] = std::cos(theta);
        r.im[k] = std::sin(theta);
    }
    r.valid = true;
    ++r.stamp;
    r.tableVersion = slot.phaseVersion;
    r.amount = amount;
    r.depth = depth;
    r.broadband = g;
    r.numBins = nb;
}

// The channel's gain with its rotation folded in, rebuilt when either changed.
void STFT_ENGINE::updateComplexGain(const HOP& h, int channel)
{
    auto& slot = slots[h.slot];
    const auto& r = slot.rotor[channel];
    if (slot.complexGainStamp[channel] == slot.gainStamp &&
        slot.complexRotorStamp[channel] == r.stamp)
        return;
    const int nb = active->numBins;
    float* g = slot.complexGain[channel];
    for (int k = 0; k < nb; ++k)
    {
        g[2 * k] = slot.gain[k] * r.re[k];
        g[2 * k + 1] = slot.gain[k] * r.im[k];
    }
    slot.complexGainStamp[channel] = slot.gainStamp;
    slot.complexRotorStamp[channel] = r.stamp;
}

void STFT_ENGINE::processSpectrum(const HOP& h, int channel, const float* mixSource)
{
    auto& f = *active;
    const int nb = f.numBins;
    auto& slot = slots[h.slot];
    const auto& fft = *f.fft[h.slot][channel];
    fft.forward();
    const bool rotate = h.rotate[channel];
    if (rotate)
    {
        updateRotor(h, channel);
        updateComplexGain(h, channel);
    }
    // The bins in three runs: the rows are written for [rowsFrom, rowsTo) only.
    const int bounds[4] = {0, h.rowsFrom, h.rowsTo, nb};
    for (int run = 0; run < 3; ++run)
    {
        const int from = bounds[run], to = bounds[run + 1];
        if (to <= from)
            continue;
        stft_kernels::SHAPE shape;
        shape.bins = fft.spectrum() + 2 * from;
        shape.gain = slot.gain + from;
        if (rotate)
            shape.complexGain = slot.complexGain[channel] + 2 * from;
        if (run == 1)
        {
            shape.raw = rawSpectrum[channel] + 2 * from;
            shape.magnitude = mag[channel] + from;
            shape.outMagnitude = outMag[channel] + from;
        }
        if (mixSource != nullptr)
        {
            shape.mixSource = mixSource + 2 * from;
            shape.corr = slot.corr + from;
            shape.amount = h.corrAmount;
        }
        shape.numBins = to - from;
        stft_kernels::shape(shape);
    }
}

// The correlation cross-mix into the target channel's processed bins from the source's.
void STFT_ENGINE::crossMixInto(const HOP& h, const float* source)
{
    stft_kernels::crossMix(active->fft[h.slot][h.mixTarget]->spectrum(), source, slots[h.slot].corr,
                           h.corrAmount, active->numBins);
}

void STFT_ENGINE::synthesiseOctave(const HOP& h, int channel, int part, int parts)
{
    // The octave is built in the spare spectrum; the processed bins stay in spectrum() as the
    // base until addOctave blends the two. The synthesis maps one octave up.
    static_assert(FIR_OCTAVER::octaveRatio == 2.0f);
    auto& f = *active;
    // The part's source bins, in whole vectors of 16 but for the last part.
    const int sources = octaveSourceBins(f.numBins, FIR_OCTAVER::octaveRatio);
    const int partSize = ((sources + parts - 1) / parts + 15) / 16 * 16;
    const int from = std::min(sources, part * partSize), to = std::min(sources, from + partSize);
    if (from >= to)
        return;
    // Phase-vocoder analysis: the true frequency of each source bin from its phase advance per
    // hop, from the bins as they came and their shaped magnitudes (the rows).
    stft_kernels::ANALYSIS a;
    a.bins = rawSpectrum[channel];
    a.rotation = h.rotate[channel] ? slots[h.slot].rotor[channel].angle : nullptr;
    a.magnitude = outMag[channel];
    a.lastPhase = lastPhase[channel];
    a.anaMagn = anaMagn[channel];
    a.anaFreq = anaFreq[channel];
    a.from = from;
    a.numBins = to;
    a.binHz = h.binHz;
    a.phaseIncrement = h.phaseIncrement;
    a.binsPerRadian = f.overlap / twoPi;
    stft_kernels::analyse(a);

    stft_kernels::SYNTHESIS s;
    s.anaMagn = anaMagn[channel];
    s.anaFreq = anaFreq[channel];
    s.taper = f.octaveTaper.data();
    s.sumPhase = sumPhase[channel];
    s.bins = f.fft[h.slot][channel]->spareSpectrum();
    s.numBins = f.numBins;
    s.fromSource = from;
    s.toSource = to;
    s.binHz = h.binHz;
    s.phaseIncrement = h.phaseIncrement;
    s.radiansPerBin = twoPi / f.overlap;
    stft_kernels::synthesise(s);
}

void STFT_ENGINE::addOctave(const HOP& h, int channel, bool intoSpare)
{
    // The transform is linear: one inverse of the blended spectra gives the blend of the two
    // frames.
    const auto& fft = *active->fft[h.slot][channel];
    float* out = intoSpare ? fft.spareSpectrum() : fft.spectrum();
    stft_kernels::blend(out, fft.spectrum(), h.baseGain, fft.spareSpectrum(), h.octaveGain,
                        2 * active->numBins);
}

void STFT_ENGINE::crossMixAndAddOctave(const HOP& h, const float* source)
{
    const auto& fft = *active->fft[h.slot][h.mixTarget];
    stft_kernels::crossMixAndBlend(fft.spectrum(), source, slots[h.slot].corr, h.corrAmount,
                                   h.baseGain, fft.spareSpectrum(), h.octaveGain, active->numBins);
}
