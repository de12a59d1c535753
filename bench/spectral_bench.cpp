// Cost of the spectral engine against the floor of its FFTs, in one run.
//
// (a) The spectral path at N 16384, hop 32, 48 kHz stereo, phase, magnitude and correlation
//     curves on: one second of audio per iteration, channel tasks in parallel and serially.
// (b) The floor: the same number of FFTW real forward + inverse transforms alone.
// The same pair at the defaults (4096 / 256, HANN). Ratios are printed at the end.

#include "core/data_manager.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Wall time and this thread's CPU time per audio second. On a busy machine wall time swings
// with the load; the calling thread's CPU time does not, and for the floor and the serial runs
// it is all the work there is.
struct COST
{
    double wall = 0.0, cpu = 0.0;
};
std::map<std::string, COST>& costs()
{
    static std::map<std::string, COST> results;
    return results;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

template <typename Body>
void timed(benchmark::State& state, const std::string& name, double audioSeconds, Body&& body)
{
    double wall = 0.0, cpu = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuSeconds();
        body();
        cpu += threadCpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double scale = 1.0 / ((double)state.iterations() * audioSeconds);
    costs()[name] = {wall * scale, cpu * scale};
    state.counters["realtime_x"] = 1.0 / (wall * scale);
}

std::unique_ptr<DATA_MANAGER> makeSpectral(int n, int hop, bool serial, bool octaver)
{
    auto d = std::make_unique<DATA_MANAGER>();
    d->prepare({sampleRate, (juce::uint32)blockSize, 2});
    d->fftSettings.isMono = false;
    d->stft.configure(n, n / hop, 2);
    d->stft.channelPair().setSerial(serial);
    for (int c = curve_role::phase; c <= curve_role::corr; ++c)
        d->curves[c].isOn = true;
    d->firPhase.generalL = 30.0f;
    d->firPhase.octaverOn = octaver;
    auto& tables = d->curveTables.beginWrite();
    for (int k = 0; k < CURVE_TABLE_SET::numBins; ++k)
    {
        tables.phase[k] = std::sin(0.002f * k);
        tables.mag[k] = 0.5f + 0.5f * std::cos(0.001f * k);
        tables.corr[k] = 0.5f;
    }
    d->curveTables.publish();
    return d;
}

void spectral(benchmark::State& state, const std::string& name, int n, int hop, bool serial,
              bool octaver)
{
    auto d = makeSpectral(n, hop, serial, octaver);
    std::vector<float> left(blockSize), right(blockSize);
    uint32_t x = 1;
    auto fill = [&]
    {
        for (int i = 0; i < blockSize; ++i)
        {
            x = x * 1664525u + 1013904223u;
            left[(size_t)i] = (float)((double)x / 4294967296.0 - 0.5);
            right[(size_t)i] = 0.5f * left[(size_t)i];
        }
    };
    const int blocks = (int)sampleRate / blockSize;
    timed(state, name, blocks * blockSize / sampleRate,
          [&]
          {
              for (int b = 0; b < blocks; ++b)
              {
                  fill();
                  d->stft.processSamples(left.data(), right.data(), blockSize);
              }
              benchmark::DoNotOptimize(left.data());
          });
}

void floor(benchmark::State& state, const std::string& name, int n, int hop)
{
    // The engine's own FFT, so the floor is what its hops cannot go below.
    REAL_FFT fft[2]{REAL_FFT((int)std::log2(n)), REAL_FFT((int)std::log2(n))};
    std::vector<float> buffer[2];
    for (auto& b : buffer)
    {
        b.assign((size_t)(2 * n), 0.0f);
        for (int i = 0; i < n; ++i)
            b[(size_t)i] = std::sin(0.1f * i);
    }
    const int hops = (int)(sampleRate / hop);
    timed(state, name, hops * hop / sampleRate,
          [&]
          {
              for (int h = 0; h < hops; ++h)
                  for (int c = 0; c < 2; ++c)
                  {
                      fft[c].performRealOnlyForwardTransform(buffer[c].data(), true);
                      fft[c].performRealOnlyInverseTransform(buffer[c].data());
                  }
              benchmark::DoNotOptimize(buffer[0].data());
          });
}

void BM_Floor16384Hop32(benchmark::State& s)
{
    floor(s, "floor_16384", 16384, 32);
}
void BM_Spectral16384Hop32Parallel(benchmark::State& s)
{
    spectral(s, "par_16384", 16384, 32, false, false);
}
void BM_Spectral16384Hop32Serial(benchmark::State& s)
{
    spectral(s, "ser_16384", 16384, 32, true, false);
}
void BM_Spectral16384Hop32OctaverParallel(benchmark::State& s)
{
    spectral(s, "oct_16384", 16384, 32, false, true);
}
void BM_FloorDefaults(benchmark::State& s)
{
    floor(s, "floor_4096", 4096, 256);
}
void BM_SpectralDefaultsParallel(benchmark::State& s)
{
    spectral(s, "par_4096", 4096, 256, false, false);
}
void BM_SpectralDefaultsSerial(benchmark::State& s)
{
    spectral(s, "ser_4096", 4096, 256, true, false);
}

BENCHMARK(BM_Floor16384Hop32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Spectral16384Hop32Parallel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Spectral16384Hop32Serial)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Spectral16384Hop32OctaverParallel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorDefaults)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpectralDefaultsParallel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpectralDefaultsSerial)->Unit(benchmark::kMillisecond)->UseRealTime();

void printRatio(const char* label, const char* candidate, const char* baseline, bool useCpu)
{
    auto& r = costs();
    if (r.count(candidate) == 0 || r.count(baseline) == 0)
        return;
    const double c = useCpu ? r[candidate].cpu : r[candidate].wall;
    const double b = useCpu ? r[baseline].cpu : r[baseline].wall;
    if (b <= 0.0)
        return;
    std::printf("%-52s %-5s %7.3f  (%.1f ms vs %.1f ms per audio second)\n", label,
                useCpu ? "cpu" : "wall", c / b, 1000.0 * c, 1000.0 * b);
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nratio to the FFT floor (the same transforms alone, on one thread):\n");
    printRatio("16384/32 all curves, channels serial", "ser_16384", "floor_16384", true);
    printRatio("16384/32 all curves, channels serial", "ser_16384", "floor_16384", false);
    printRatio("16384/32 all curves, channels in parallel", "par_16384", "floor_16384", false);
    printRatio("16384/32 all curves + octaver, parallel", "oct_16384", "floor_16384", false);
    printRatio("4096/256 HANN defaults, serial", "ser_4096", "floor_4096", true);
    printRatio("4096/256 HANN defaults, serial", "ser_4096", "floor_4096", false);
    printRatio("4096/256 HANN defaults, parallel", "par_4096", "floor_4096", false);
    return 0;
}
