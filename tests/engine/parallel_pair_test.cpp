#include "engine/parallel_pair.h"
#include "support/alloc_counter.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
struct Record
{
    std::thread::id caller;
    std::array<std::thread::id, 2> ranOn{};
    std::array<int, 2> calls{};
    std::array<bool, 2> denormalsOff{};
    // Work that only task 1 writes and the caller reads after run(): a missing acquire/release
    // pairing shows up here (and in the ThreadSanitizer build).
    std::array<long long, 2> sums{};
    int round = 0;
    // When set, task 0 waits (up to a second) until task 1 has started, so that the caller
    // cannot take task 1 over: the worker must run it.
    bool holdTaskZero = false;
    std::atomic<bool> taskOneStarted{false};
};

void recordTask(void* context, int index)
{
    auto& r = *static_cast<Record*>(context);
    if (index == 1)
        r.taskOneStarted = true;
    else if (r.holdTaskZero)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!r.taskOneStarted && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
    }
    r.ranOn[(size_t)index] = std::this_thread::get_id();
    ++r.calls[(size_t)index];
    r.denormalsOff[(size_t)index] = juce::FloatVectorOperations::areDenormalsDisabled();
    long long s = 0;
    for (int i = 0; i <= r.round; ++i)
        s += i * (index + 1);
    r.sums[(size_t)index] = s;
}
// Item-by-item hand-over both ways: task 0 makes items into two alternating cells, task 1 reads
// each item; task 0 must not overwrite a cell before task 1 has read it.
constexpr int handoverItems = 12;
struct Handover
{
    PARALLEL_PAIR* pair = nullptr;
    int round = 0;
    bool waitForWorker = false; // task 0 lets the worker start first
    std::atomic<bool> taskOneStarted{false};
    int cells[2] = {};
    std::array<int, handoverItems> read{};
    std::array<int, handoverItems> readCount{};
    int takenOver = 0;
};

void readItem(Handover& h, int i)
{
    h.pair->awaitProgress(0, (uint32_t)i + 1);
    h.read[(size_t)i] = h.cells[i & 1];
    ++h.readCount[(size_t)i];
    h.pair->publishProgress(1, (uint32_t)i + 1);
}

void handoverTask(void* context, int index)
{
    auto& h = *static_cast<Handover*>(context);
    if (index == 1)
    {
        h.taskOneStarted = true;
        for (int i = 0; i < handoverItems; ++i)
            readItem(h, i);
        return;
    }
    if (h.waitForWorker)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!h.taskOneStarted && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
    }
    int next = 0;
    bool runsTaskOne = false;
    for (int i = 0; i < handoverItems; ++i)
    {
        if (i >= 2 && !runsTaskOne)
        {
            if (h.pair->takeOverTaskOne())
            {
                runsTaskOne = true;
                ++h.takenOver;
                for (; next < i; ++next)
                    readItem(h, next);
            }
            else
                h.pair->awaitProgress(1, (uint32_t)(i - 1));
        }
        h.cells[i & 1] = 1000 * h.round + i;
        h.pair->publishProgress(0, (uint32_t)i + 1);
        if (runsTaskOne)
        {
            readItem(h, next);
            ++next;
        }
    }
}
} // namespace

// Each call runs both tasks exactly once and returns after both, whoever runs task 1: the worker,
// or the caller when the worker had not started it (asleep, or just woken).
TEST(ParallelPair, RunsBothTasksOnceAndReturnsAfterBoth)
{
    PARALLEL_PAIR pair;
    Record r;
    r.caller = std::this_thread::get_id();
    // Many rounds, alternating with pauses long enough for the worker to go to sleep, with and
    // without more calls announced, so spinning, sleeping and taken-over hand-offs all occur.
    for (int round = 0; round < 400; ++round)
    {
        r.round = round;
        r.holdTaskZero = round % 3 == 0;
        r.taskOneStarted = false;
        pair.run(&recordTask, &r, true, round % 7 != 0);
        const long long expected = (long long)round * (round + 1) / 2;
        ASSERT_EQ(r.sums[0], expected) << "round " << round;
        ASSERT_EQ(r.sums[1], 2 * expected) << "round " << round;
        if (round % 50 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(r.calls[0], 400);
    EXPECT_EQ(r.calls[1], 400);
    EXPECT_EQ(r.ranOn[0], r.caller);
}

// While the caller is busy with task 0, task 1 runs on the worker, which flushes denormals like
// the audio thread.
TEST(ParallelPair, WorkerRunsTaskOneWhileTheCallerIsBusy)
{
    PARALLEL_PAIR pair;
    Record r;
    r.caller = std::this_thread::get_id();
    r.holdTaskZero = true;
    for (int round = 0; round < 20; ++round)
    {
        r.taskOneStarted = false;
        pair.run(&recordTask, &r);
        ASSERT_NE(r.ranOn[1], r.caller) << "round " << round;
    }
    EXPECT_TRUE(r.denormalsOff[1]) << "the worker must flush denormals like the audio thread";
}

// Task 1 may wait for a point of task 0; run at once or one after the other, both finish.
TEST(ParallelPair, TaskOneWaitsForAPointOfTaskZero)
{
    struct Handoff
    {
        PARALLEL_PAIR* pair = nullptr;
        int value = 0, seen = -1;
    };
    auto task = [](void* context, int index)
    {
        auto& h = *static_cast<Handoff*>(context);
        if (index == 0)
        {
            h.value += 1;
            h.pair->publishProgress(0, 1);
        }
        else
        {
            h.pair->awaitProgress(0, 1);
            h.seen = h.value;
        }
    };
    for (bool serial : {false, true})
    {
        PARALLEL_PAIR pair;
        pair.setSerial(serial);
        Handoff h;
        h.pair = &pair;
        for (int round = 1; round <= 200; ++round)
        {
            pair.run(task, &h, true, round % 5 != 0);
            ASSERT_EQ(h.seen, round) << (serial ? "serial" : "parallel");
        }
    }
}

// Task 0 either waits for the worker's progress through task 1 or, when the worker has not
// started it, takes task 1 over and reads each item itself: every item is read once, as made,
// on every path.
TEST(ParallelPair, TaskZeroWaitsForTaskOnesProgressOrTakesItOver)
{
    for (bool serial : {false, true})
    {
        PARALLEL_PAIR pair;
        pair.setSerial(serial);
        Handover h;
        h.pair = &pair;
        for (int round = 0; round < 300; ++round)
        {
            SCOPED_TRACE(testing::Message()
                         << (serial ? "serial" : "parallel") << " round " << round);
            h.round = round;
            h.waitForWorker = !serial && round % 3 == 0;
            h.taskOneStarted = false;
            h.readCount = {};
            const int takenBefore = h.takenOver;
            pair.run(&handoverTask, &h, true, round % 5 != 0);
            for (int i = 0; i < handoverItems; ++i)
            {
                ASSERT_EQ(h.readCount[(size_t)i], 1) << "item " << i;
                ASSERT_EQ(h.read[(size_t)i], 1000 * round + i) << "item " << i;
            }
            if (serial)
            {
                ASSERT_EQ(h.takenOver, takenBefore + 1) << "serially task 0 does it all";
            }
            if (h.waitForWorker)
            {
                ASSERT_EQ(h.takenOver, takenBefore) << "the worker had started";
            }
            if (round % 40 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

// Each call's task 1 runs exactly once, never alongside another run of itself, even when the
// caller takes over call after call while the worker wakes late (a worker that slept through
// two taken-over calls once claimed the older one and ran the newer call's task a second time).
TEST(ParallelPair, TaskOneRunsOnceEvenWhenTheWorkerWakesLate)
{
    struct Count
    {
        std::atomic<int> running{0}, overlaps{0}, runs{0};
    };
    auto task = [](void* context, int index)
    {
        auto& c = *static_cast<Count*>(context);
        if (index == 0)
            return;
        if (c.running.fetch_add(1) != 0)
            ++c.overlaps;
        ++c.runs;
        c.running.fetch_sub(1);
    };
    PARALLEL_PAIR pair;
    Count c;
    constexpr int rounds = 20000;
    for (int round = 0; round < rounds; ++round)
        // No call announced: the worker goes to sleep after each one and the caller mostly
        // finds task 1 untaken.
        pair.run(task, &c, true, false);
    // A late duplicate would land after its call returned: let the worker settle.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(c.runs.load(), rounds);
    EXPECT_EQ(c.overlaps.load(), 0);
}

TEST(ParallelPair, SerialModeAndSerialCallsStayOnTheCaller)
{
    PARALLEL_PAIR pair;
    Record r;
    r.caller = std::this_thread::get_id();
    pair.run(&recordTask, &r, false);
    EXPECT_EQ(r.ranOn[1], r.caller);

    pair.setSerial(true);
    r.ranOn = {};
    pair.run(&recordTask, &r);
    EXPECT_EQ(r.ranOn[0], r.caller);
    EXPECT_EQ(r.ranOn[1], r.caller);

    pair.setSerial(false);
    r.holdTaskZero = true;
    r.taskOneStarted = false;
    pair.run(&recordTask, &r);
    EXPECT_NE(r.ranOn[1], r.caller);
}

TEST(ParallelPair, ACallAllocatesNothing)
{
    PARALLEL_PAIR pair;
    Record r;
    pair.run(&recordTask, &r); // the worker is up and has run once
    alloc_counter::start();
    for (int i = 0; i < 100; ++i)
        pair.run(&recordTask, &r);
    EXPECT_EQ(alloc_counter::stop(), 0u);
}

TEST(ParallelPair, ShutsDownCleanlyWhetherIdleAsleepOrJustUsed)
{
    for (int pauseMs : {0, 5})
    {
        SCOPED_TRACE(pauseMs);
        auto pair = std::make_unique<PARALLEL_PAIR>();
        Record r;
        pair->run(&recordTask, &r);
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        pair.reset(); // joins; a hang here fails the test by timeout
    }
    PARALLEL_PAIR neverUsed;
}
