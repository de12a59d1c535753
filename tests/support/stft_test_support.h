#pragma once
// Drives the spectral engine the way block processing does, for the stft_* tests.

#include "core/data_manager.h"
#include "support/signals.h"
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace stft_test
{
struct Stereo
{
    std::vector<float> left, right;
};

// DATA_MANAGER is ~24 MB: always on the heap.
inline std::unique_ptr<DATA_MANAGER> makeEngine(int fftSize = 4096, int overlap = 16,
                                                int window = 2, bool mono = false)
{
    auto d = std::make_unique<DATA_MANAGER>();
    d->fftSettings.isMono = mono;
    d->stft.configure(fftSize, overlap, window);
    return d;
}

// A modulation source that is always on and holds one value per destination it routes to.
struct FIXED_SOURCE : Tmods
{
    bool isOn() const override { return true; }
    float getSampleValue(int dest, int, bool) const override
    {
        return routes[(size_t)dest].affects.load() ? value[(size_t)dest] : 0.0f;
    }
    void route(int dest, float v)
    {
        routes[(size_t)dest].affects = true;
        value[(size_t)dest] = v;
    }
    std::array<float, MOD_DEST_COUNT> value{};
};

// Puts the fixed source in the matrix's first slot, in place of the first LFO.
inline void install(DATA_MANAGER& d, FIXED_SOURCE& source)
{
    d.modMatrix.sources[0] = &source;
    d.modMatrix.refresh();
}

// Publishes per-bin tables as the curve-table code would: fill(phase, mag, corr) per bin.
template <typename Fill> void setTables(DATA_MANAGER& d, Fill fill)
{
    auto& set = d.curveTables.beginWrite();
    for (int k = 0; k < CURVE_TABLE_SET::numBins; ++k)
        fill(k, set.phase[k], set.mag[k], set.corr[k]);
    d.curveTables.publish();
}

// Every spectral curve on (rotation with broadband offsets per channel) over tables that vary
// across the bins: a busy setting for comparing runs bit for bit.
inline void setBusyCurves(DATA_MANAGER& d)
{
    for (int c = curve_role::phase; c <= curve_role::corr; ++c)
        d.curves[c].isOn = true;
    d.firPhase.generalL = 20.0f;
    d.firPhase.generalR = -50.0f;
    setTables(d,
              [](int k, float& phase, float& mag, float& corr)
              {
                  phase = std::sin(0.01f * (float)k);
                  mag = 0.5f + 0.4f * std::cos(0.003f * (float)k);
                  corr = 0.3f;
              });
}

// Runs the signal through processSamples in blocks of `blockSize` (the last may be shorter).
inline Stereo run(STFT_ENGINE& stft, Stereo in, int blockSize = 257)
{
    const int total = (int)in.left.size();
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min(blockSize, total - start);
        stft.processSamples(in.left.data() + start, in.right.data() + start, n);
    }
    return in;
}

// The same sine on both channels; the frequency in cycles per sample.
inline Stereo sine(int length, double cyclesPerSample, double phase = 0.0, float amp = 0.5f)
{
    auto x = signals::sine(length, cyclesPerSample, 1.0, amp, phase);
    return Stereo{x, x};
}

// Independent seeded noise on the two channels, uniform in [-0.5, 0.5).
inline Stereo noise(int length, unsigned seed = 1)
{
    Stereo s{std::vector<float>((size_t)length), std::vector<float>((size_t)length)};
    signals::NoiseSource source(seed, 0.5f);
    for (int i = 0; i < length; ++i)
    {
        s.left[(size_t)i] = source.next();
        s.right[(size_t)i] = source.next();
    }
    return s;
}

inline double maxAbsDiff(const std::vector<float>& a, const std::vector<float>& b, int from, int to)
{
    double worst = 0.0;
    for (int i = from; i < to; ++i)
        worst = std::max(worst, (double)std::abs(a[(size_t)i] - b[(size_t)i]));
    return worst;
}

// Amplitude of the component at a frequency (single-bin DFT over whole periods).
inline double toneAmplitude(const std::vector<float>& x, int from, int length,
                            double cyclesPerSample)
{
    double re = 0.0, im = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double ph = 2.0 * M_PI * cyclesPerSample * i;
        re += x[(size_t)(from + i)] * std::cos(ph);
        im += x[(size_t)(from + i)] * std::sin(ph);
    }
    return 2.0 * std::sqrt(re * re + im * im) / length;
}
} // namespace stft_test
