// Cost of the spectral engine against the floor of its FFTs, measured in one run.
//
// The floor is FFTW alone: its single-precision real plans (fftwf_plan_dft_r2c_1d and
// fftwf_plan_dft_c2r_1d, out of place on FFTW's own aligned buffers, planned as the engine plans
// them) executed directly: per hop and channel one forward and one inverse transform, and with
// the octaver one forward and two inverses (the base frame and the octave frame, as the engine
// once transformed them one by one; it now blends the octave into the base bins and runs one
// inverse, so the octaver's row also gives its ratio against one forward and one inverse). Each
// round of a benchmark runs the floor and the engine's passes one after the other, so machine
// load hits both alike; the ratios are printed at the end.
//
// Configurations: every spectral curve on at 16384/32 and at 4096/256, with the octaver, and with
// the phase amount routed from a modulation source (whose hops take the hop-by-hop path).
//
// Figures per configuration (48 kHz stereo noise in 512-sample blocks):
//  - cpu all:   CPU time of every thread of the process (the worker's spin included) / floor
//  - cpu audio: CPU time of the calling (audio) thread / floor
//  - serial:    both channels on the calling thread / floor
//  - wall/hop, spin/hop, worker/hop: wall time per hop; the audio thread's busy wait for the
//               worker per hop; the worker's own task time per hop. The hand-off timing reads
//               clocks several times per hop, so it runs in passes of its own, after each
//               measured pass; the CPU ratios come from passes without it.
//  - rt x:      audio seconds per wall second of the processing calls on the parallel path
//  - idle:      CPU time all threads use while no block arrives, per second
//  - fftw 2t:   the floor's transforms split over two threads at once (half the hops each, as
//               the engine splits them) / floor: what running two threads costs on this machine
//               by itself; vs 2t: cpu all against that two-thread floor
//
//   bench_spectral_bench [--benchmark_min_time=5]     (longer runs, steadier figures)

#include "core/data_manager.h"
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double passSeconds = 0.5;       // audio per pass
constexpr double statsPassSeconds = 0.25; // audio per pass with the hand-off timing on

double clockSeconds(clockid_t id)
{
    timespec t{};
    clock_gettime(id, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

struct COST
{
    double wall = 0.0, processCpu = 0.0, threadCpu = 0.0;
    double hops = 0.0, spinNs = 0.0, sleepNs = 0.0, workerNs = 0.0;
    double statsHops = 0.0, statsWall = 0.0; // the timed passes the hand-off figures come from
    double callerTaskNs = 0.0, workerSpinNs = 0.0, signalNs = 0.0, calls = 0.0, steals = 0.0;
    double audioSeconds = 0.0;

    void add(const COST& o)
    {
        wall += o.wall;
        processCpu += o.processCpu;
        threadCpu += o.threadCpu;
        hops += o.hops;
        statsHops += o.statsHops;
        statsWall += o.statsWall;
        spinNs += o.spinNs;
        sleepNs += o.sleepNs;
        workerNs += o.workerNs;
        callerTaskNs += o.callerTaskNs;
        workerSpinNs += o.workerSpinNs;
        signalNs += o.signalNs;
        calls += o.calls;
        steals += o.steals;
        audioSeconds += o.audioSeconds;
    }
    // Per audio second.
    double cpuAll() const { return processCpu / audioSeconds; }
    double cpuAudio() const { return threadCpu / audioSeconds; }
};

std::map<std::string, COST>& results()
{
    static std::map<std::string, COST> r;
    return r;
}

template <typename Body> COST measure(double audioSeconds, Body&& body)
{
    COST c;
    const auto start = std::chrono::steady_clock::now();
    const double p0 = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double t0 = clockSeconds(CLOCK_THREAD_CPUTIME_ID);
    body();
    c.threadCpu = clockSeconds(CLOCK_THREAD_CPUTIME_ID) - t0;
    c.processCpu = clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - p0;
    c.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    c.audioSeconds = audioSeconds;
    return c;
}

// FFTW alone: per hop and channel one forward and `inverses` inverse transforms.
class FLOOR
{
  public:
    FLOOR(int n, int hopSize, int inversesPerHop) : hop(hopSize), inverses(inversesPerHop)
    {
        for (int c = 0; c < 2; ++c)
        {
            input[c] = fftwf_alloc_real((size_t)n);
            output[c] = fftwf_alloc_real((size_t)n);
            bins[c] = fftwf_alloc_complex((size_t)n / 2 + 1);
            forward[c] = fftwf_plan_dft_r2c_1d(n, input[c], bins[c], FFTW_ESTIMATE);
            inverse[c] = fftwf_plan_dft_c2r_1d(n, bins[c], output[c], FFTW_ESTIMATE);
            for (int i = 0; i < n; ++i)
                input[c][i] = std::sin(0.1f * (float)i + (float)c);
        }
    }
    ~FLOOR()
    {
        for (int c = 0; c < 2; ++c)
        {
            fftwf_destroy_plan(forward[c]);
            fftwf_destroy_plan(inverse[c]);
            fftwf_free(input[c]);
            fftwf_free(output[c]);
            fftwf_free(bins[c]);
        }
    }

    int hopsPerPass() const { return (int)(passSeconds * sampleRate / hop); }

    COST pass()
    {
        const int hops = hopsPerPass();
        return measure(hops * hop / sampleRate, [&] { run(hops); });
    }

    // The same transforms split between this thread and another at once, half the hops each
    // (as the engine splits even and odd hops): what FFTW alone costs on two threads of this
    // machine at the same moment. `helper` holds the other thread's plans and buffers.
    COST twoThreadPass(FLOOR& helper)
    {
        const int hops = hopsPerPass();
        return measure(hops * hop / sampleRate,
                       [&]
                       {
                           std::thread other([&] { helper.run(hops / 2); });
                           run(hops - hops / 2);
                           other.join();
                       });
    }

    // The forward transform reads the same frame every time and the inverse writes a buffer of
    // its own, so the transforms work on the values of a signal, not on what hop after hop of
    // unscaled round trips would make of it (infinities, then NaN), with no pass added.
    void run(int hops)
    {
        for (int h = 0; h < hops; ++h)
            for (int c = 0; c < 2; ++c)
            {
                fftwf_execute(forward[c]);
                for (int i = 0; i < inverses; ++i)
                    fftwf_execute(inverse[c]);
            }
        benchmark::DoNotOptimize(output[0]);
    }

  private:
    int hop, inverses;
    float* input[2]{};
    float* output[2]{};
    fftwf_complex* bins[2]{};
    fftwf_plan forward[2]{}, inverse[2]{};
};

struct ENGINE_SETUP
{
    int n = 16384, hop = 32;
    bool octaver = false;
    bool allCurves = true;
    bool modulated = false; // the phase amount routed from a modulation source
};

// A modulation source that is always on and holds the phase amount at 0.8: the engine then
// reads the amounts hop by hop, as with an LFO routed there.
struct PHASE_AMOUNT_SOURCE : Tmods
{
    PHASE_AMOUNT_SOURCE() { routes[(size_t)MOD_PHASE].affects = true; }
    bool isOn() const override { return true; }
    float getSampleValue(int dest, int, bool) const override
    {
        return dest == MOD_PHASE ? 0.8f : 0.0f;
    }
};

class ENGINE
{
  public:
    ENGINE(const ENGINE_SETUP& s, bool serial) : setup(s)
    {
        d = std::make_unique<DATA_MANAGER>();
        d->prepare({sampleRate, (juce::uint32)blockSize, 2});
        d->fftSettings.isMono = false;
        d->stft.configure(s.n, s.n / s.hop, 2);
        d->stft.channelPair().setSerial(serial);
        for (int c = curve_role::phase; c <= curve_role::corr; ++c)
            d->curves[c].isOn = s.allCurves;
        d->firPhase.generalL = 30.0f;
        d->firPhase.octaverOn = s.octaver;
        if (s.modulated)
        {
            d->modMatrix.sources[0] = &phaseSource;
            d->modMatrix.refresh();
        }
        auto& tables = d->curveTables.beginWrite();
        for (int k = 0; k < CURVE_TABLE_SET::numBins; ++k)
        {
            tables.phase[k] = std::sin(0.002f * (float)k);
            tables.mag[k] = 0.5f + 0.5f * std::cos(0.001f * (float)k);
            tables.corr[k] = 0.5f;
        }
        d->curveTables.publish();
        left.resize(blockSize);
        right.resize(blockSize);
        runBlocks(blocksPer(0.1)); // warm-up: first hops, rotor, gain table
        d->stft.channelPair().takeStats();
    }

    COST pass()
    {
        const int blocks = blocksPer(passSeconds);
        COST c = measure(blocks * blockSize / sampleRate, [&] { runBlocks(blocks); });
        c.hops = (double)blocks * blockSize / setup.hop;
        auto& pair = d->stft.channelPair();
        if (pair.isSerial())
            return c;
        const int statsBlocks = blocksPer(statsPassSeconds);
        pair.takeStats();
        pair.setStatsEnabled(true);
        c.statsWall = measure(0.0, [&] { runBlocks(statsBlocks); }).wall;
        pair.setStatsEnabled(false);
        const auto stats = pair.takeStats();
        c.statsHops = (double)statsBlocks * blockSize / setup.hop;
        c.spinNs = (double)stats.callerSpinNs;
        c.sleepNs = (double)stats.callerSleepNs;
        c.workerNs = (double)stats.workerTaskNs;
        c.callerTaskNs = (double)stats.callerTaskNs;
        c.workerSpinNs = (double)stats.workerSpinNs;
        c.signalNs = (double)stats.workerSignalWaitNs;
        c.calls = (double)stats.calls;
        c.steals = (double)stats.steals;
        return c;
    }

    // CPU time of the whole process per second while no block arrives (the engine idle).
    double idleCpuPerSecond()
    {
        runBlocks(blocksPer(0.05));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const double p0 = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return (clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - p0) / wall;
    }

  private:
    static int blocksPer(double seconds) { return (int)(seconds * sampleRate / blockSize); }

    void runBlocks(int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                x = x * 1664525u + 1013904223u;
                left[(size_t)i] = (float)((double)x / 4294967296.0 - 0.5);
                right[(size_t)i] = 0.5f * left[(size_t)i] + 0.1f;
            }
            d->stft.processSamples(left.data(), right.data(), blockSize);
        }
        benchmark::DoNotOptimize(left.data());
    }

    ENGINE_SETUP setup;
    PHASE_AMOUNT_SOURCE phaseSource; // outlives d, whose matrix points at it
    std::unique_ptr<DATA_MANAGER> d;
    std::vector<float> left, right;
    uint32_t x = 1;
};

// One benchmark: a floor and the engine in parallel and serial mode, pass after pass.
void compare(benchmark::State& state, const std::string& name, const ENGINE_SETUP& setup)
{
    FLOOR floor(setup.n, setup.hop, setup.octaver ? 2 : 1);
    FLOOR helperFloor(setup.n, setup.hop, setup.octaver ? 2 : 1);
    // With the octaver, also the one-forward-one-inverse floor: the transforms the engine runs.
    std::unique_ptr<FLOOR> plain;
    if (setup.octaver)
        plain = std::make_unique<FLOOR>(setup.n, setup.hop, 1);
    ENGINE parallel(setup, false), serial(setup, true);
    COST f, p, s, q, t;
    for (auto _ : state)
    {
        f.add(floor.pass());
        t.add(floor.twoThreadPass(helperFloor));
        p.add(parallel.pass());
        s.add(serial.pass());
        if (plain)
            q.add(plain->pass());
    }
    results()[name + ".floor"] = f;
    results()[name + ".parallel"] = p;
    results()[name + ".serial"] = s;
    results()[name + ".floor2"] = t;
    state.counters["cpu_all"] = p.cpuAll() / f.cpuAll();
    state.counters["cpu_audio"] = p.cpuAudio() / f.cpuAll();
    state.counters["serial"] = s.cpuAll() / f.cpuAll();
    state.counters["rt_x"] = p.audioSeconds / p.wall;
    if (plain)
        results()[name + ".floor11"] = q;
    results()[name + ".idle"].processCpu = parallel.idleCpuPerSecond();
}

void BM_Fft16384Hop32AllCurves(benchmark::State& state)
{
    compare(state, "16384/32 all curves", {16384, 32, false, true});
}
void BM_Fft16384Hop32Octaver(benchmark::State& state)
{
    compare(state, "16384/32 octaver", {16384, 32, true, true});
}
void BM_Fft16384Hop32Modulated(benchmark::State& state)
{
    compare(state, "16384/32 modulated", {16384, 32, false, true, true});
}
void BM_Fft4096Hop256AllCurves(benchmark::State& state)
{
    compare(state, "4096/256 all curves", {4096, 256, false, true});
}

BENCHMARK(BM_Fft16384Hop32AllCurves)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fft16384Hop32Octaver)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fft16384Hop32Modulated)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fft4096Hop256AllCurves)->Unit(benchmark::kMillisecond)->UseRealTime();

const char* const rowNames[] = {"16384/32 all curves", "16384/32 octaver", "16384/32 modulated",
                                "4096/256 all curves"};

void printTable()
{
    auto& r = results();
    std::printf("\nratios to the FFTW floor (the same transforms alone, one thread), one run; "
                "fftw 2t: the same transforms split\nover two threads at once, against one "
                "thread (the machine's own cost of running two); vs 2t: cpu all against them:\n");
    std::printf("%-22s %8s %9s %8s %7s %9s %8s %8s\n", "", "cpu all", "cpu audio", "serial", "rt x",
                "idle cpu", "fftw 2t", "vs 2t");
    for (const char* name : rowNames)
    {
        const std::string n(name);
        if (r.count(n + ".floor") == 0)
            continue;
        const auto &f = r[n + ".floor"], &p = r[n + ".parallel"], &s = r[n + ".serial"];
        const auto& twoThreads = r[n + ".floor2"];
        std::printf("%-22s %8.3f %9.3f %8.3f %7.2f %8.3f%% %8.3f %8.3f\n", name,
                    p.cpuAll() / f.cpuAll(), p.cpuAudio() / f.cpuAll(), s.cpuAll() / f.cpuAll(),
                    p.audioSeconds / p.wall, 100.0 * r[n + ".idle"].processCpu,
                    twoThreads.cpuAll() / f.cpuAll(), p.cpuAll() / twoThreads.cpuAll());
        if (r.count(n + ".floor11") != 0)
        {
            const auto& q = r[n + ".floor11"];
            std::printf("%-22s %8.3f %9.3f %8.3f   (against one forward + one inverse per hop, "
                        "as the engine runs)\n",
                        "", p.cpuAll() / q.cpuAll(), p.cpuAudio() / q.cpuAll(),
                        s.cpuAll() / q.cpuAll());
        }
    }
    std::printf("\nper hop on the parallel path, microseconds (audio thread: own tasks, busy wait "
                "for the worker, the rest; worker: tasks, busy wait for the next call, wait for\n"
                "the other channel's bins; taken: calls whose second task the audio thread ran "
                "itself because the worker had not started it):\n");
    std::printf("%-22s %8s %8s %8s %8s %8s %8s %8s %8s %8s\n", "", "wall", "a.tasks", "a.spin",
                "a.rest", "w.tasks", "w.spin", "w.signal", "taken", "floor");
    for (const char* name : rowNames)
    {
        const std::string n(name);
        if (r.count(n + ".floor") == 0)
            continue;
        const auto &f = r[n + ".floor"], &p = r[n + ".parallel"];
        const double hops = p.statsHops > 0 ? p.statsHops : 1.0;
        const double us = 1e-3 / hops;
        const double wall = 1e6 * p.statsWall / hops;
        std::printf("%-22s %8.1f %8.1f %8.2f %8.1f %8.1f %8.2f %8.2f %7.1f%% %8.1f\n", name, wall,
                    p.callerTaskNs * us, p.spinNs * us,
                    wall - (p.callerTaskNs + p.spinNs + p.sleepNs) * us, p.workerNs * us,
                    p.workerSpinNs * us, p.signalNs * us, 100.0 * p.steals / std::max(1.0, p.calls),
                    1e6 * f.processCpu / std::max(1.0, p.hops));
    }
}

// The targets, from the figures above.
void printTargets()
{
    auto& r = results();
    const std::string big = "16384/32 all curves", oct = "16384/32 octaver";
    if (r.count(big + ".floor") == 0 || r.count(oct + ".floor") == 0)
        return;
    const auto &bf = r[big + ".floor"], &bp = r[big + ".parallel"], &bs = r[big + ".serial"];
    const auto &of = r[oct + ".floor"], &op = r[oct + ".parallel"];
    auto mark = [](bool ok) { return ok ? "ok" : "MISSED"; };
    const double all = bp.cpuAll() / bf.cpuAll(), audio = bp.cpuAudio() / bf.cpuAll(),
                 serial = bs.cpuAll() / bf.cpuAll(), octAll = op.cpuAll() / of.cpuAll(),
                 rt = op.audioSeconds / op.wall;
    const double spin = 1e-3 * bp.spinNs / std::max(1.0, bp.statsHops),
                 worker = 1e-3 * bp.workerNs / std::max(1.0, bp.statsHops);
    std::printf("\ntargets:\n");
    std::printf(
        "  16384/32 all curves: all threads %.3f (<= 1.3 %s), audio thread %.3f (<= 0.8 %s), "
        "serial %.3f (<= 1.3 %s), wall %.1f us per hop\n",
        all, mark(all <= 1.3), audio, mark(audio <= 0.8), serial, mark(serial <= 1.3),
        1e6 * bp.wall / bp.hops);
    // Against the transforms the engine runs now (one inverse per hop and channel).
    const auto& ofRun = r.count(oct + ".floor11") != 0 ? r[oct + ".floor11"] : of;
    const double octRun = op.cpuAll() / ofRun.cpuAll();
    std::printf("  16384/32 octaver: all threads %.3f (<= 2 %s; %.3f against one forward + one "
                "inverse, %s), real time x %.2f (>= 1.5 %s)\n",
                octAll, mark(octAll <= 2.0), octRun, mark(octRun <= 2.0), rt, mark(rt >= 1.5));
    std::printf(
        "  audio thread's spin per hop %.2f us, worker's share %.1f us (%s); idle CPU %.3f%%\n",
        spin, worker, mark(spin < worker), 100.0 * r[big + ".idle"].processCpu);
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Hosts run their audio threads at real-time priority (the engine's worker takes on its
    // caller's), so that other programs on the machine do not preempt them. Where that is
    // refused the figures include the scheduler's delays under the machine's load.
    sched_param param{};
    param.sched_priority = 10;
    const bool realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    std::printf("audio thread: %s\n", realTime ? "real-time priority (SCHED_FIFO 10)"
                                               : "normal priority (real-time refused)");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printTable();
    printTargets();
    return 0;
}
