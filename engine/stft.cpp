/*
 * Builds the size-dependent framing of the spectral engine and debounces settings changes.
 * requestSettings clamps the values and records them under requestMutex. The builder thread
 * started by the constructor waits until a request is more than 200 ms old, then calls
 * applyRequest. applyRequest builds a new STFT_FRAMING without holding requestMutex,
 * installFraming swaps it in while the audio thread's guard is idle, and the curve tables are
 * rebuilt for the new N. `pending` is cleared only if no newer request arrived during that work,
 * and every path takes applyMutex before requestMutex.
 */
#include "engine/stft.h"
#include "core/data_manager.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#if defined(__linux__)
#include <pthread.h>
#endif

namespace
{
int clampFftSize(int n)
{
    // Doubles from the minimum until the size reaches n or the maximum, rounding n up to a power
    // of two: with a minimum of 512, n = 3000 goes 512, 1024, 2048, 4096. Any n at or below the
    // minimum gives the minimum.
    int size = kestrun_limits::minFftSize;
    while (size < STFT_ENGINE::maxFftSize && size < n)
        size *= 2;
    return size;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Framing

std::unique_ptr<STFT_FRAMING> STFT_FRAMING::build(int n, int overlap, int windowType,
                                                  int previousHop)
{
    auto f = std::make_unique<STFT_FRAMING>();
    f->fftSize = n;
    f->numBins = n / 2 + 1;
    // n is a power of two here, so log2 is exact; for 4096 the order is 12.
    const int order = (int)std::log2((double)n);
    // Four engines, one per hop parity and channel, so hops of both parities and both channels can
    // transform at the same time.
    for (auto& slot : f->fft)
        for (auto& engine : slot)
            engine = std::make_unique<REAL_FFT>(order);
    f->overlap = overlap;
    // An overlap of 0 keeps the previous hop; its zero window gain then silences the output.
    f->hopSize = overlap != 0 ? n / overlap : previousHop;
    // The output delay is n, and up to a hop or a host block of extra samples is written ahead, so
    // the ring must hold both. For example, n = 4096 gives 4096 plus the larger of the hop and the
    // longest block.
    f->ringLength = n + std::max(f->hopSize, kestrun_limits::maxHostBlock);
    for (int c = 0; c < 2; ++c)
    {
        f->inFifo[c].assign((size_t)f->ringLength, 0.0f);
        for (auto& parity : f->outFifo)
            parity[c].assign((size_t)f->ringLength, 0.0f);
    }
    f->setWindow(windowType);
    // The octave's taper, per source bin i at its target bin 2i.
    const int nb = f->numBins;
    // One entry per source bin whose octave target 2i can still be a bin: numBins 2049 gives 1025
    // entries, the last with target 2048.
    f->octaveTaper.resize((size_t)(nb + 1) / 2);
    for (int i = 0; i < (int)f->octaveTaper.size(); ++i)
    {
        const int k = 2 * i;
        // inner is 1 at target bin 0.1 numBins and falls to 0 at numBins. Below 0.1 numBins it
        // exceeds 1, so the cube boosts the lowest bins.
        const double inner = (float)(1.0 - (k - 0.1 * nb) / (0.9 * nb));
        f->octaveTaper[(size_t)i] = inner * inner * inner;
    }
    return f;
}

void STFT_FRAMING::setWindow(int type)
{
    windowType = type;
    const int n = fftSize;
    window.assign((size_t)n, 0.0f);
    // Symmetric windows reach both ends at i = 0 and i = n - 1, so c runs from 0 to 1 inclusive.
    const double d = (double)(n - 1); // symmetric windows
    const double twoPi = juce::MathConstants<double>::twoPi;
    for (int i = 0; i < n; ++i)
    {
        const double c = (double)i / d;
        float w = 0.0f;
        switch (type)
        {
        case 0:
            w = 1.0f;
            break;
        case 1:
            w = 1.0f - std::abs(2.0f * (float)i / (float)d - 1.0f);
            break;
        case 2:
            w = 0.5f - 0.5f * (float)std::cos(twoPi * i / d);
            break;
        case 3:
            w = 0.54f - 0.46f * (float)std::cos(twoPi * i / d);
            break;
        case 4:
            w = 0.42f - 0.5f * (float)std::cos(twoPi * c) +
                0.08f * (float)std::cos(2.0 * twoPi * c);
            break;
        default:
            break;
        }
        window[(size_t)i] = w;
    }
    // For Hann at large n, sumSquares is about 3n/8, so the gain is about 8/(3 overlap): 0.1667 at
    // overlap 16. An all-zero window gives sumSquares 0 and a gain of 0.
    double sumSquares = 0.0;
    for (float w : window)
        sumSquares += (double)w * w;
    // Applied at analysis and again at overlap-add: this gain makes overlapping frames add to 1.
    windowGain = (overlap != 0 && sumSquares > 0.0) ? (float)(n / (overlap * sumSquares)) : 0.0f;
    synthesisWindow.resize((size_t)n);
    synthesisWindowScaled.resize((size_t)n);
    // The inverse transform is unscaled, so frames from it also need dividing by n. n is a power
    // of two, so 1/n is exact.
    const float inverseScale = 1.0f / (float)n;
    for (size_t i = 0; i < window.size(); ++i)
    {
        synthesisWindow[i] = windowGain * window[i];
        synthesisWindowScaled[i] = synthesisWindow[i] * inverseScale;
    }
}

// ---------------------------------------------------------------------------------------------
// Construction and settings hand-over

STFT_ENGINE::STFT_ENGINE(DATA_MANAGER& ownerToUse) : owner(ownerToUse)
{
    std::memset(mag, 0, sizeof(mag));
    std::memset(outMag, 0, sizeof(outMag));
    std::memset(rawSpectrum, 0, sizeof(rawSpectrum));
    for (auto& row : shownMag)
        for (auto& v : row)
            v.store(0.0f, std::memory_order_relaxed);
    for (auto& row : shownSpectrum)
        for (auto& v : row)
            v.store(0.0f, std::memory_order_relaxed);
    for (auto& slot : slots)
    {
        // Unity gain and zero phase and correlation make a slot pass audio through unchanged until
        // its tables are filled.
        std::fill(std::begin(slot.gain), std::end(slot.gain), 1.0f);
        std::fill(std::begin(slot.phase), std::end(slot.phase), 0.0f);
        std::fill(std::begin(slot.corr), std::end(slot.corr), 0.0f);
    }
    for (int i = 0; i < 2; ++i)
        hops[i].slot = i;
    std::fill(std::begin(crossSource), std::end(crossSource), 0.0f);
    std::fill(std::begin(phaseTableSeen), std::end(phaseTableSeen), 0.0f);
    // Matches the slots' initial unity gains, so the first table comparison only finds real
    // changes.
    std::fill(std::begin(magTableSeen), std::end(magTableSeen), 1.0f);
    std::fill(std::begin(corrTableSeen), std::end(corrTableSeen), 0.0f);
    clearSpectraNow();

    // FFT size 4096, overlap 16, Hann window and hop 256, matching the atomics' defaults, so the
    // getters are right before any request.
    active = STFT_FRAMING::build(4096, 16, 2, 256);
    requestTime = nowMs();
    // The builder exists from construction on, so requests are applied even when no editor is
    // open.
    builder = std::thread([this] { builderLoop(); });
#if defined(__linux__)
    pthread_setname_np(builder.native_handle(), "kestrun framing");
#endif
}

STFT_ENGINE::~STFT_ENGINE()
{
    shutdown();
}

void STFT_ENGINE::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(requestMutex);
        // Set under requestMutex so the builder cannot miss it between its check and its wait.
        quitBuilder = true;
    }
    requestChanged.notify_all();
    // After the join, builder is no longer joinable, so a second call only sets the flag again.
    if (builder.joinable())
        builder.join();
}

int64_t STFT_ENGINE::nowMs()
{
    // Monotonic: a wall-clock step must neither apply a request early nor hold it forever.
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void STFT_ENGINE::requestSettings(int n, int overlapToUse, int window)
{
    n = clampFftSize(n);
    // Overlap 2 gives a hop of n/2 and n/32 gives a hop of 32 samples; at n = 512 the range is
    // 2..16.
    overlapToUse = juce::jlimit(2, n / 32, overlapToUse);
    window = juce::jlimit(0, 4, window);
    {
        std::lock_guard<std::mutex> lock(requestMutex);
        pendingFftSize = n;
        pendingOverlap = overlapToUse;
        pendingWindow = window;
        requestTime = nowMs();
        // The sequence lets applyRequest tell whether another request arrived while it was
        // building.
        ++requestSequence;
        requestWaiting = true;
        pending.store(true, std::memory_order_release);
    }
    requestChanged.notify_all();
}

void STFT_ENGINE::getTargetSettings(int& n, int& ov, int& window) const
{
    std::lock_guard<std::mutex> lock(requestMutex);
    // `pending` stays true through an application in progress, so the pending fields also describe
    // a framing still being built.
    if (pending.load(std::memory_order_acquire))
    {
        n = pendingFftSize;
        ov = pendingOverlap;
        window = pendingWindow;
        return;
    }
    n = getFftSize();
    ov = getOverlap();
    window = getWindowType();
}

bool STFT_ENGINE::requestSettingsIfDifferent(int n, int ov, int window)
{
    int tn, tov, tw;
    getTargetSettings(tn, tov, tw);
    if (tn == n && tov == ov && tw == window)
        return false;
    requestSettings(n, ov, window);
    return true;
}

void STFT_ENGINE::applyPendingSettingsNow()
{
    // Always applyMutex before requestMutex, here and in the builder.
    std::lock_guard<std::mutex> applying(applyMutex);
    // Nothing is done when the builder has already taken the request.
    std::unique_lock<std::mutex> lock(requestMutex);
    if (requestWaiting)
        applyRequest(lock);
}

void STFT_ENGINE::configure(int n, int ov, int window)
{
    requestSettings(n, ov, window);
    applyPendingSettingsNow();
}

void STFT_ENGINE::builderLoop()
{
    std::unique_lock<std::mutex> lock(requestMutex);
    for (;;)
    {
        if (quitBuilder)
            return;
        if (!requestWaiting)
        {
            requestChanged.wait(lock);
            continue;
        }
        auto due = [this]
        {
            // nowMs truncates to whole milliseconds, so the extra 1 ms keeps the wait from ever
            // falling short of debounceMs.
            return std::chrono::steady_clock::time_point(
                std::chrono::milliseconds(requestTime + debounceMs + 1));
        };
        // Rechecked after every wake: a new request moves requestTime, and waits can wake
        // spuriously.
        if (std::chrono::steady_clock::now() < due())
        {
            requestChanged.wait_until(lock, due());
            continue;
        }
        // requestMutex is released before applyMutex is taken, keeping the applyMutex-first order
        // used by applyPendingSettingsNow; the two would otherwise deadlock.
        lock.unlock();
        std::lock_guard<std::mutex> applying(applyMutex);
        lock.lock();
        // A newer request may have come in meanwhile: it waits its own 200 ms.
        if (requestWaiting && !quitBuilder && std::chrono::steady_clock::now() >= due())
            applyRequest(lock);
    }
}

// Called with applyMutex and requestMutex held; releases requestMutex while building so
// requests never wait on an FFT plan, and re-takes it to publish.
void STFT_ENGINE::applyRequest(std::unique_lock<std::mutex>& lock)
{
    const int n = pendingFftSize, ov = pendingOverlap, window = pendingWindow;
    const uint32_t sequence = requestSequence;
    requestWaiting = false;
    lock.unlock();

    // The previous hop is passed so that an overlap of 0 keeps it.
    auto next = STFT_FRAMING::build(n, ov, window, getHopSize());
    installFraming(std::move(next));
    // The tables map bins to frequencies: rebuild them for the new N while the per-bin pass is
    // still held off by `pending`.
    owner.updateCurveTables(DATA_MANAGER::allCurves, DATA_MANAGER::noSlot);
    owner.updateTiltTable();

    lock.lock();
    // When a newer request has bumped the sequence, `pending` stays set and the builder applies
    // that request in turn.
    if (requestSequence == sequence)
        pending.store(false, std::memory_order_release);
}

void STFT_ENGINE::installFraming(std::unique_ptr<STFT_FRAMING> next)
{
    // Wait (off the audio thread) for a moment between two blocks, then swap the pointer.
    for (;;)
    {
        int idle = 0;
        // Succeeds only while the audio thread is outside processSamples. Guard value 2 keeps it
        // out until the swap is done.
        if (guard.compare_exchange_strong(idle, 2, std::memory_order_acquire))
            break;
        // Sleeps between tries so the builder does not spin against the audio thread.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    active.swap(next);
    fftSize.store(active->fftSize, std::memory_order_relaxed);
    numBins.store(active->numBins, std::memory_order_relaxed);
    overlap.store(active->overlap, std::memory_order_relaxed);
    hopSize.store(active->hopSize, std::memory_order_relaxed);
    windowType.store(active->windowType, std::memory_order_relaxed);
    guard.store(0, std::memory_order_release);
    // `next` now holds the old framing; it is freed here, off the audio thread.
}

void STFT_ENGINE::clearSpectraNow()
{
    // Zeroes the octaver's phase-vocoder history; the header's clearSpectra only raises a flag,
    // and the next hop clears the arrays on the audio side.
    for (auto* a : {&lastPhase, &sumPhase, &anaMagn, &anaFreq})
        std::memset(*a, 0, sizeof(*a));
}
