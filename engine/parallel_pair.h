#pragma once
// Runs the two channel tasks of a spectral hop at once: task 0 on the calling (audio) thread,
// task 1 on one persistent worker thread. The worker is created and joined outside the audio
// thread; a call allocates nothing, takes no lock and builds no std::function. Hand-off and
// completion are single atomic counters (release on publish, acquire on observe); a waiting
// side spins briefly and then sleeps on the counter, so an idle worker costs no CPU. The caller
// says whether another call follows soon: if not, the worker sleeps at once after its task,
// unless such bursts of calls (blocks) have been coming back to back.
// When the worker has not taken task 1 by the time task 0 is done (it was asleep or not
// scheduled), the caller runs task 1 itself instead of waiting.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

class PARALLEL_PAIR
{
  public:
    using Task = void (*)(void* context, int index);

    PARALLEL_PAIR();  // [message] starts the worker
    ~PARALLEL_PAIR(); // [message] stops and joins it

    PARALLEL_PAIR(const PARALLEL_PAIR&) = delete;
    PARALLEL_PAIR& operator=(const PARALLEL_PAIR&) = delete;

    // Runs task(context, 0) and task(context, 1) and returns when both have finished. With
    // `parallel` false, or in serial mode, both run here one after the other; the two tasks
    // must touch disjoint data, so either way gives identical results. `moreSoon`: another call
    // follows within microseconds (the worker spins for it rather than going to sleep). [audio]
    void run(Task task, void* context, bool parallel = true, bool moreSoon = true);

    // Within one call, for tasks that hand work over (one point of task 0's work, or item by
    // item in both directions): publishProgress(i, n) says the first n items behind counter i
    // (0 or 1) are done, and awaitProgress(i, n) waits until they are. Both counters start at 0
    // with each call; each has one waiter at a time. Task 1 may always wait for task 0 (run
    // serially, task 0 has finished first); task 0 may wait for task 1 only after
    // takeOverTaskOne() returned false (the worker has task 1 and will finish it).
    // [audio] / worker
    void publishProgress(int counter, uint32_t count);
    void awaitProgress(int counter, uint32_t atLeast);

    // For task 0 only: takes task 1 over unless the worker has started it. On true, task 0
    // does task 1's work itself (interleaved with its own as it needs), and the call neither
    // runs task 1 afterwards nor waits for it. Always true in serial mode. [audio]
    bool takeOverTaskOne();

    // Forces every call to run serially (tests compare the two modes bit for bit). [any]
    void setSerial(bool shouldBeSerial) { serial.store(shouldBeSerial, std::memory_order_relaxed); }
    bool isSerial() const { return serial.load(std::memory_order_relaxed); }

    // Hand-off figures for benchmarks, kept only while enabled (a few clock reads per side and
    // call). Caller spin: its busy wait for task 1 after its own task, until task 1 finished or
    // it went to sleep; caller sleep: the rest of that wait. Task: time inside task 0 and
    // task 1. Worker spin: the worker's busy wait for the next call (not counting sleep).
    // Worker signal wait: task 1's waits for task 0 (awaitProgress on counter 0).
    struct STATS
    {
        uint64_t calls = 0, steals = 0, callerSpinNs = 0, callerSleepNs = 0, callerTaskNs = 0;
        uint64_t workerTaskNs = 0, workerSpinNs = 0, workerSignalWaitNs = 0;
    };
    void setStatsEnabled(bool shouldKeep) { statsOn.store(shouldKeep, std::memory_order_relaxed); }
    STATS takeStats(); // [caller] resets them; call between runs

  private:
    void workerLoop();
    void matchCallerPriority();
    void endBurstUnless(bool moreSoon);

    // Generation counters: the caller bumps `posted`, the worker copies it into `finished`.
    std::atomic<uint32_t> posted{0};
    std::atomic<uint32_t> finished{0};
    // The last call whose task 1 someone took: the worker, or the caller when the worker had not
    // started it by the time task 0 was done.
    std::atomic<uint32_t> taken{0};
    std::atomic<uint32_t> workerSleeping{0};
    std::atomic<uint32_t> callerSleeping{0};
    std::atomic<bool> quit{false};
    std::atomic<bool> serial{false};
    std::atomic<bool> statsOn{false};
    STATS stats;                           // caller side
    std::atomic<uint64_t> workerTaskNs{0}; // worker side
    std::atomic<uint64_t> workerSpinNs{0};
    std::atomic<uint64_t> workerSignalWaitNs{0};
    // The hand-over counters of the call in progress (see publishProgress), on their own lines.
    struct alignas(64) PROGRESS
    {
        std::atomic<uint32_t> count{0};
        std::atomic<uint32_t> sleeping{0};
    };
    PROGRESS progress[2];
    // Caller side: the call in progress runs serially; its task 0 took task 1 over.
    uint32_t callGeneration = 0;
    bool callSerial = false;
    bool takenOver = false;
    // Written by the caller before `posted` is released, read by the worker after acquiring it.
    Task pendingTask = nullptr;
    void* pendingContext = nullptr;
    bool pendingMoreSoon = true;
    std::thread worker;
    // Caller side: whether a burst of calls is open, when the last one ended, and whether it
    // followed the one before at once.
    bool inBurst = false;
    bool burstsBackToBack = false;
    std::chrono::steady_clock::time_point burstEnd{};
    bool priorityMatched = false;
    std::thread::native_handle_type priorityCaller{};
};
