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
};

void recordTask(void* context, int index)
{
    auto& r = *static_cast<Record*>(context);
    r.ranOn[(size_t)index] = std::this_thread::get_id();
    ++r.calls[(size_t)index];
    r.denormalsOff[(size_t)index] = juce::FloatVectorOperations::areDenormalsDisabled();
    long long s = 0;
    for (int i = 0; i <= r.round; ++i)
        s += i * (index + 1);
    r.sums[(size_t)index] = s;
}
} // namespace

TEST(ParallelPair, RunsTaskOneOnTheWorkerAndReturnsAfterBoth)
{
    PARALLEL_PAIR pair;
    Record r;
    r.caller = std::this_thread::get_id();
    // Many rounds, alternating with pauses long enough for the worker to go to sleep, so both
    // the spinning and the sleeping hand-off are exercised.
    for (int round = 0; round < 400; ++round)
    {
        r.round = round;
        pair.run(&recordTask, &r);
        const long long expected = (long long)round * (round + 1) / 2;
        ASSERT_EQ(r.sums[0], expected) << "round " << round;
        ASSERT_EQ(r.sums[1], 2 * expected) << "round " << round;
        if (round % 50 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(r.calls[0], 400);
    EXPECT_EQ(r.calls[1], 400);
    EXPECT_EQ(r.ranOn[0], r.caller);
    EXPECT_NE(r.ranOn[1], r.caller);
    EXPECT_TRUE(r.denormalsOff[1]) << "the worker must flush denormals like the audio thread";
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
