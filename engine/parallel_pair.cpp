#include "engine/parallel_pair.h"
#include "engine/cpu_relax.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <algorithm>
#include <chrono>

#if defined(__unix__)
#include <pthread.h>
#include <sched.h>
#endif
#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace
{
// Long enough to cover the gap between the two halves of a hop, short enough that an idle
// worker goes to sleep well before the next hop at the smallest hop sizes.
constexpr auto spinBudget = std::chrono::microseconds(60);
constexpr uint64_t spinBudgetNs = (uint64_t)std::chrono::nanoseconds(spinBudget).count();

// Sleeps while *word == expected. Spurious returns are fine: callers re-check in a loop.
inline void waitOn(std::atomic<uint32_t>& word, uint32_t expected)
{
#if defined(__linux__)
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "futex needs a plain word");
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr,
            nullptr, 0);
#else
    if (word.load(std::memory_order_acquire) == expected)
        std::this_thread::yield();
#endif
}

inline void wakeOne(std::atomic<uint32_t>& word)
{
#if defined(__linux__)
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr,
            0);
#else
    (void)word;
#endif
}

uint64_t nanosecondsSince(std::chrono::steady_clock::time_point start)
{
    return (uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now() - start)
        .count();
}

// Waits until word != old: spins for a while, then sleeps, announcing the sleep through
// `sleeping` so the other side knows to wake it. The seq_cst store/load pair on `sleeping`
// and `word` rules out a lost wake-up; the futex itself re-checks the value atomically.
// `slept`, when given, is set when the wait went to sleep.
uint32_t awaitChange(std::atomic<uint32_t>& word, uint32_t old, std::atomic<uint32_t>& sleeping,
                     bool* slept = nullptr, bool spin = true)
{
    uint32_t now = word.load(std::memory_order_acquire);
    if (now != old)
        return now;
    const auto spinEnd = std::chrono::steady_clock::now() + spinBudget;
    for (int i = 1; spin; ++i)
    {
        cpuRelax();
        now = word.load(std::memory_order_acquire);
        if (now != old)
            return now;
        if ((i & 63) == 0 && std::chrono::steady_clock::now() > spinEnd)
            break;
    }
    if (slept != nullptr)
        *slept = true;
    for (;;)
    {
        sleeping.store(1, std::memory_order_seq_cst);
        now = word.load(std::memory_order_seq_cst);
        if (now == old)
            waitOn(word, old);
        sleeping.store(0, std::memory_order_relaxed);
        now = word.load(std::memory_order_acquire);
        if (now != old)
            return now;
    }
}

// Takes task 1 of call `generation` unless someone took it, or a later call's, already. A plain
// exchange is not enough: a worker that slept through two calls the caller ran alone still
// holds the older number, and must not find it "free" once the caller has moved on.
bool claim(std::atomic<uint32_t>& taken, uint32_t generation)
{
    uint32_t current = taken.load(std::memory_order_acquire);
    while ((int32_t)(generation - current) > 0)
        if (taken.compare_exchange_weak(current, generation, std::memory_order_acq_rel,
                                        std::memory_order_acquire))
            return true;
    return false;
}

void publish(std::atomic<uint32_t>& word, uint32_t value, std::atomic<uint32_t>& sleeping)
{
    word.store(value, std::memory_order_seq_cst);
    if (sleeping.load(std::memory_order_seq_cst) != 0)
        wakeOne(word);
}
} // namespace

PARALLEL_PAIR::PARALLEL_PAIR() : worker([this] { workerLoop(); })
{
#if defined(__linux__)
    // Named for the host's thread lists (and the tests that check it sleeps).
    pthread_setname_np(worker.native_handle(), "kestrun fft");
#endif
}

PARALLEL_PAIR::~PARALLEL_PAIR()
{
    quit.store(true, std::memory_order_relaxed);
    publish(posted, posted.load(std::memory_order_relaxed) + 1, workerSleeping);
    if (worker.joinable())
        worker.join();
}

void PARALLEL_PAIR::workerLoop()
{
    // The worker does audio work: denormals must not slow it down any more than the caller.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport(true);
    // Starts from the initial count: a call may already have been posted before this runs.
    uint32_t seen = 0;
    bool spin = true;
    for (;;)
    {
        if (statsOn.load(std::memory_order_relaxed))
        {
            const auto start = std::chrono::steady_clock::now();
            bool slept = false;
            seen = awaitChange(posted, seen, workerSleeping, &slept, spin);
            const uint64_t waited = nanosecondsSince(start);
            workerSpinNs.fetch_add(slept ? std::min<uint64_t>(waited, spin ? spinBudgetNs : 0)
                                         : waited,
                                   std::memory_order_relaxed);
        }
        else
            seen = awaitChange(posted, seen, workerSleeping, nullptr, spin);
        if (quit.load(std::memory_order_relaxed))
            return;
        // The caller may have run task 1 itself already (see run): then there is nothing to do.
        if (!claim(taken, seen))
        {
            spin = true;
            continue;
        }
        // Read before `finished` is published: after that the caller may post the next call.
        spin = pendingMoreSoon;
        if (statsOn.load(std::memory_order_relaxed))
        {
            const auto start = std::chrono::steady_clock::now();
            pendingTask(pendingContext, 1);
            workerTaskNs.fetch_add(nanosecondsSince(start), std::memory_order_relaxed);
        }
        else
            pendingTask(pendingContext, 1);
        publish(finished, seen, callerSleeping);
    }
}

void PARALLEL_PAIR::matchCallerPriority()
{
#if defined(__unix__)
    // The caller waits for the worker, so the worker must not sit below it: a host's real-time
    // audio thread would otherwise wait on a thread any ordinary one can preempt. Done once per
    // calling thread; refused (no real-time rights) it leaves the worker as it was.
    const auto self = pthread_self();
    if (priorityMatched && pthread_equal(self, priorityCaller))
        return;
    priorityMatched = true;
    priorityCaller = self;
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(self, &policy, &param) == 0)
        pthread_setschedparam(worker.native_handle(), policy, &param);
#endif
}

void PARALLEL_PAIR::publishProgress(int counter, uint32_t count)
{
    auto& p = progress[counter];
    publish(p.count, count, p.sleeping);
}

void PARALLEL_PAIR::awaitProgress(int counter, uint32_t atLeast)
{
    auto& p = progress[counter];
    uint32_t now = p.count.load(std::memory_order_acquire);
    if (now >= atLeast)
        return;
    // Task 1's waits for task 0 are timed for the figures.
    const bool timing = counter == 0 && statsOn.load(std::memory_order_relaxed);
    const auto start =
        timing ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    while (now < atLeast)
        now = awaitChange(p.count, now, p.sleeping);
    if (timing)
        workerSignalWaitNs.fetch_add(nanosecondsSince(start), std::memory_order_relaxed);
}

bool PARALLEL_PAIR::takeOverTaskOne()
{
    if (!callSerial && !claim(taken, callGeneration))
        return false;
    takenOver = true;
    return true;
}

void PARALLEL_PAIR::run(Task task, void* context, bool parallel, bool moreSoon)
{
    // Written before the call is posted (release), read by the worker after it (acquire).
    takenOver = false;
    for (auto& p : progress)
        p.count.store(0, std::memory_order_relaxed);
    if (!parallel || serial.load(std::memory_order_relaxed))
    {
        callSerial = true;
        task(context, 0);
        if (!takenOver)
            task(context, 1);
        callSerial = false;
        return;
    }
    matchCallerPriority();
    // After the last call of a burst (a block) the worker sleeps at once while bursts come far
    // apart (a host in real time), but spins first while this burst followed the last one
    // within the spin budget (blocks back to back, as in an offline render): a sleeping worker
    // would wake late for every block, and the caller would wait for it.
    if (!inBurst)
    {
        inBurst = true;
        burstsBackToBack = burstEnd != std::chrono::steady_clock::time_point() &&
                           nanosecondsSince(burstEnd) < spinBudgetNs;
    }
    pendingTask = task;
    pendingContext = context;
    pendingMoreSoon = moreSoon || burstsBackToBack;
    const uint32_t generation = posted.load(std::memory_order_relaxed) + 1;
    const uint32_t before = finished.load(std::memory_order_relaxed);
    callGeneration = generation;
    publish(posted, generation, workerSleeping);
    uint32_t done = before;
    const bool timing = statsOn.load(std::memory_order_relaxed);
    const auto taskStart =
        timing ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    task(context, 0);
    // A worker that has not started task 1 yet (asleep, or not scheduled) gives it up: the
    // caller runs it rather than waiting for the worker to wake. Task 0 may have done so itself.
    const bool ranBoth = takenOver;
    if (ranBoth || claim(taken, generation))
    {
        if (!ranBoth)
            task(context, 1);
        endBurstUnless(moreSoon);
        if (timing)
        {
            stats.callerTaskNs += nanosecondsSince(taskStart);
            ++stats.calls;
            ++stats.steals;
        }
        return;
    }
    if (!timing)
    {
        while (done != generation)
            done = awaitChange(finished, done, callerSleeping);
        endBurstUnless(moreSoon);
        return;
    }
    stats.callerTaskNs += nanosecondsSince(taskStart);
    const auto waitStart = std::chrono::steady_clock::now();
    bool slept = false;
    while (done != generation)
        done = awaitChange(finished, done, callerSleeping, &slept);
    const uint64_t waited = nanosecondsSince(waitStart);
    ++stats.calls;
    // A wait that went to sleep spun for the whole budget first.
    const uint64_t spun = slept ? std::min<uint64_t>(waited, spinBudgetNs) : waited;
    stats.callerSpinNs += spun;
    stats.callerSleepNs += waited - spun;
    endBurstUnless(moreSoon);
}

void PARALLEL_PAIR::endBurstUnless(bool moreSoon)
{
    if (moreSoon)
        return;
    inBurst = false;
    burstEnd = std::chrono::steady_clock::now();
}

PARALLEL_PAIR::STATS PARALLEL_PAIR::takeStats()
{
    STATS s = stats;
    s.workerTaskNs = workerTaskNs.exchange(0, std::memory_order_acquire);
    s.workerSpinNs = workerSpinNs.exchange(0, std::memory_order_acquire);
    s.workerSignalWaitNs = workerSignalWaitNs.exchange(0, std::memory_order_acquire);
    stats = {};
    return s;
}
