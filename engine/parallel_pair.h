#pragma once
// Runs the two channel tasks of a spectral hop at once: task 0 on the calling (audio) thread,
// task 1 on one persistent worker thread. The worker is created and joined outside the audio
// thread; a call allocates nothing, takes no lock and builds no std::function. Hand-off and
// completion are single atomic counters (release on publish, acquire on observe); a waiting
// side spins briefly and then sleeps on the counter, so an idle worker costs no CPU.

#include <atomic>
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
    // must touch disjoint data, so either way gives identical results. [audio]
    void run(Task task, void* context, bool parallel = true);

    // Forces every call to run serially (tests compare the two modes bit for bit). [any]
    void setSerial(bool shouldBeSerial) { serial.store(shouldBeSerial, std::memory_order_relaxed); }
    bool isSerial() const { return serial.load(std::memory_order_relaxed); }

private:
    void workerLoop();
    void matchCallerPriority();

    // Generation counters: the caller bumps `posted`, the worker copies it into `finished`.
    std::atomic<uint32_t> posted{0};
    std::atomic<uint32_t> finished{0};
    std::atomic<uint32_t> workerSleeping{0};
    std::atomic<uint32_t> callerSleeping{0};
    std::atomic<bool> quit{false};
    std::atomic<bool> serial{false};
    // Written by the caller before `posted` is released, read by the worker after acquiring it.
    Task pendingTask = nullptr;
    void* pendingContext = nullptr;
    std::thread worker;
    bool priorityMatched = false;
    std::thread::native_handle_type priorityCaller{};
};
