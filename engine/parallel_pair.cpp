#include "engine/parallel_pair.h"
#include <juce_audio_basics/juce_audio_basics.h>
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
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace
{
// Long enough to cover the gap between the two halves of a hop, short enough that an idle
// worker goes to sleep well before the next hop at the smallest hop sizes.
constexpr auto spinBudget = std::chrono::microseconds(60);

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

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

// Waits until word != old: spins for a while, then sleeps, announcing the sleep through
// `sleeping` so the other side knows to wake it. The seq_cst store/load pair on `sleeping`
// and `word` rules out a lost wake-up; the futex itself re-checks the value atomically.
uint32_t awaitChange(std::atomic<uint32_t>& word, uint32_t old, std::atomic<uint32_t>& sleeping)
{
    uint32_t now = word.load(std::memory_order_acquire);
    if (now != old)
        return now;
    const auto spinEnd = std::chrono::steady_clock::now() + spinBudget;
    for (int i = 1;; ++i)
    {
        cpuRelax();
        now = word.load(std::memory_order_acquire);
        if (now != old)
            return now;
        if ((i & 63) == 0 && std::chrono::steady_clock::now() > spinEnd)
            break;
    }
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

void publish(std::atomic<uint32_t>& word, uint32_t value, std::atomic<uint32_t>& sleeping)
{
    word.store(value, std::memory_order_seq_cst);
    if (sleeping.load(std::memory_order_seq_cst) != 0)
        wakeOne(word);
}
} // namespace

PARALLEL_PAIR::PARALLEL_PAIR() : worker([this] { workerLoop(); }) {}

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
    for (;;)
    {
        seen = awaitChange(posted, seen, workerSleeping);
        if (quit.load(std::memory_order_relaxed))
            return;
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

void PARALLEL_PAIR::run(Task task, void* context, bool parallel)
{
    if (!parallel || serial.load(std::memory_order_relaxed))
    {
        task(context, 0);
        task(context, 1);
        return;
    }
    matchCallerPriority();
    pendingTask = task;
    pendingContext = context;
    const uint32_t generation = posted.load(std::memory_order_relaxed) + 1;
    const uint32_t before = finished.load(std::memory_order_relaxed);
    publish(posted, generation, workerSleeping);
    task(context, 0);
    uint32_t done = before;
    while (done != generation)
        done = awaitChange(finished, done, callerSleeping);
}
