/*
 * Tests the tempo clocks and the clock set that drives them from a host play head. Single clocks
 * are checked for deriving per-beat values from a clamped tempo, for wrapping beat positions into
 * a cycle and for building read indices into a fixed-size history. The clock set is checked for
 * following a stubbed host position less the input latency, for ignoring missing or non-finite
 * host data, and for free running. makeClocks sets the sample rate before it gives the four roles
 * a tempo, so their per-beat values are derived at that rate.
 */
#include "engine/clocks.h"
#include "support/play_head_stub.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <memory>

namespace
{
// Every role gets 120 bpm after the rate is set. At the default 44100 Hz that is 44100 * 60 / 120
// = 22050 samples per beat, the figure the transport rows below are built on.
std::unique_ptr<TCLOCKS> makeClocks(double rate = 44100.0)
{
    auto c = std::make_unique<TCLOCKS>();
    c->setSampleRate(rate);
    // Only these four roles are given a tempo. The int roles are cast to size_t to index the
    // clocks.
    for (int i : {clock_role::host, clock_role::lfo1, clock_role::lfo2, clock_role::recorder})
        c->clocks[(size_t)i].applyTempo(120.0);
    return c;
}
} // namespace

TEST(Clock, TempoDerivesEveryValueAndIsClamped)
{
    // Each row pairs a requested tempo with the one expected after clamping: 10 bpm rises to 20
    // and 1e9 falls to 600000. At 48 kHz with a 2-beat cycle, 20 bpm gives 48000 * 60 / 20 =
    // 144000 samples per beat and 288000 per cycle.
    struct Row
    {
        double bpm, expectedBpm;
    } rows[] = {{150.0, 150.0}, {10.0, 20.0}, {1e9, 600000.0}, {120.0, 120.0}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.bpm);
        TCLOCK clock; // starts at 150.1, so a first 150 still derives the values
        // Rate and cycle length are set before setTempo, since the expected samples per beat and
        // cycle samples are computed from them.
        clock.sampleRate = 48000.0;
        clock.cycleBeats = 2.0;
        clock.setTempo(row.bpm);
        EXPECT_EQ(clock.bpm, row.expectedBpm);
        EXPECT_DOUBLE_EQ(clock.secondsPerBeat, 60.0 / row.expectedBpm);
        EXPECT_DOUBLE_EQ(clock.msPerBeat, 1000.0 * 60.0 / row.expectedBpm);
        EXPECT_DOUBLE_EQ(clock.samplesPerBeat, 48000.0 * 60.0 / row.expectedBpm);
        EXPECT_DOUBLE_EQ(clock.cycleSamples, 2.0 * clock.samplesPerBeat);
    }
    TCLOCK clock;
    // A NaN tempo is neither clamped nor stored: bpm keeps its starting 150.1.
    clock.setTempo(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(clock.bpm, 150.1);
}

TEST(Clock, PositionsWrapIntoTheCycleWithoutLooping)
{
    // Each row wraps a beat position into a cycle. 10.25 beats in a 4-beat cycle leaves 10.25 - 2
    // * 4 = 2.25, and -0.25 in a 1-beat cycle becomes 0.75. With loop off, the 3.5 is kept as it
    // is.
    struct Row
    {
        const char* name;
        double beats, cycleBeats;
        bool loop;
        double expectedCyclePos;
    } rows[] = {
        {"inside the cycle", 0.5, 1.0, true, 0.5},
        {"past several cycles", 10.25, 4.0, true, 2.25},
        {"a quarter beat before the start", -0.25, 1.0, true, 0.75},
        {"far before the start", -1e12 - 0.5, 1.0, true, 0.5},
        {"huge and far ahead", 1e15 + 0.5, 1.0, true, 0.5},
        {"not looping keeps the position", 3.5, 1.0, false, 3.5},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        TCLOCK clock;
        clock.applyTempo(120.0);
        clock.setCycleBeats(row.cycleBeats);
        clock.loop = row.loop;
        // setPosition returns the cycle position in samples, for example 2.25 * 22050 = 49612.5 at
        // 120 bpm. The sample tolerance is 1e-3 beat scaled to samples.
        const double samples = clock.setPosition(row.beats);
        EXPECT_NEAR(clock.cyclePos, row.expectedCyclePos, 1e-3);
        EXPECT_NEAR(samples, row.expectedCyclePos * clock.samplesPerBeat,
                    1e-3 * clock.samplesPerBeat);
        // positionBeats is expected to be non-negative for every row, the negative inputs
        // included.
        EXPECT_GE(clock.positionBeats, 0.0);
    }

    // -1 reads the sample counter; a negative counter moves forward by whole cycles.
    TCLOCK clock;
    clock.applyTempo(120.0); // 22050 samples per beat
    // The counter starts at -66150 + 11025 = -55125 samples, which is -2.5 beats at 22050 per
    // beat.
    clock.sampleCounter = -22050 * 3 + 11025;
    clock.setPosition(-1.0);
    EXPECT_GE(clock.sampleCounter, 0);
    EXPECT_NEAR(clock.cyclePos, 0.5, 1e-9);
}

TEST(Clock, ReadIndicesFollowTheCycleAndStayInsideTheHistory)
{
    TCLOCK clock;
    clock.applyTempo(120.0);
    clock.setCycleBeats(1.0); // 22050 samples
    // The counter sits 10 samples before the end of the 22050-sample cycle, and a mark at 100
    // leaves 22050 - 100 = 21950 samples until the wrap.
    clock.sampleCounter = 22040;
    clock.setSamplePosition(100.0);
    EXPECT_DOUBLE_EQ(clock.samplesToWrapAt, 21950.0);
    clock.buildReadIndices(4096);
    EXPECT_EQ(clock.readIndex[0], 22040);
    EXPECT_EQ(clock.readIndex[10], 0); // wrapped at the cycle length
    // Counted from the mark, the first index is (22040 + 21950) % 22050 = 21940.
    EXPECT_EQ(clock.readIndexFromMark[0], (22040 + 21950) % 22050);

    // A host position far into a long session does not overflow the fixed point.
    clock.sampleCounter = (int64_t)22050 * 1000000000000LL + 7;
    clock.buildReadIndices(2);
    EXPECT_EQ(clock.readIndex[0], 7);
    EXPECT_EQ(clock.readIndex[1], 8);

    // A cycle longer than the history pins the scope's indices but not the position.
    clock.setCycleBeats(16.0); // 352,800 samples: exactly the history
    clock.applyTempo(60.0);    // 705,600 samples
    clock.sampleCounter = 500000;
    clock.setSamplePosition(0.0);
    clock.buildReadIndices(16);
    // The counter at 500000 lies beyond the 352,800-sample history, so both scope indices stop at
    // its last slot. positionFromMark still counts the full 500000 from the mark at 0.
    EXPECT_EQ(clock.readIndex[0], TCLOCK::lastHistoryIndex);
    EXPECT_EQ(clock.readIndexFromMark[0], TCLOCK::lastHistoryIndex);
    EXPECT_EQ(clock.positionFromMark[0], 500000);

    // Degenerate cycles give index 0, not a division by zero.
    clock.cycleSamples = 0.0;
    clock.buildReadIndices(8);
    EXPECT_EQ(clock.readIndex[7], 0);
}

TEST(Transport, ClocksFollowTheHostLessTheInputLatency)
{
    // Each row feeds the stub a host position and a latency. At 120 bpm and 44100 Hz a ppq of 2.5
    // is 55125 samples, so 512 samples of latency move the counter to 54613 and the cycle position
    // back by 512 / 22050 beat. At the song start, 5512 samples of latency wrap to 22050 - 5512 =
    // 16538.
    struct Row
    {
        const char* name;
        double ppq;
        int64_t timeInSamples;
        int latency;
        double expectedBeats; // clock 0's cycle position, 1-beat cycle
        int64_t expectedCounter;
    } rows[] = {
        {"no latency", 2.5, 55125, 0, 0.5, 55125},
        {"512 samples behind", 2.5, 55125, 512, 0.5 - 512.0 / 22050.0, 55125 - 512},
        {"a quarter beat before the song start", 0.0, 0, 5512, 1.0 - 5512.0 / 22050.0,
         22050 - 5512},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto clocks = makeClocks();
        PlayHeadStub head;
        head.ppq = row.ppq;
        head.timeInSamples = row.timeInSamples;
        clocks->update(row.latency, &head);
        EXPECT_TRUE(clocks->isPlaying);
        EXPECT_NEAR(clocks->clocks[clock_role::host].cyclePos, row.expectedBeats, 1e-9);
        EXPECT_EQ(clocks->clocks[clock_role::host].sampleCounter, row.expectedCounter);
        // The recorder clock takes the same latency-corrected counter as the host clock.
        EXPECT_EQ(clocks->clocks[clock_role::recorder].sampleCounter, row.expectedCounter);
        // A looping LFO clock takes the same position; a triggered one keeps its own.
        EXPECT_NEAR(clocks->clocks[clock_role::lfo1].cyclePos, row.expectedBeats, 1e-9);
    }

    auto clocks = makeClocks();
    // lfo2 is made non-looping and given its own position, which the host's ppq of 7.5 must not
    // overwrite.
    clocks->clocks[clock_role::lfo2].loop = false;
    clocks->clocks[clock_role::lfo2].cyclePos = 0.125;
    PlayHeadStub head;
    head.ppq = 7.5;
    clocks->update(0, &head);
    EXPECT_EQ(clocks->clocks[clock_role::lfo2].cyclePos, 0.125);
}

TEST(Transport, MissingOrBrokenHostPositionsChangeNothing)
{
    auto clocks = makeClocks();
    PlayHeadStub head;
    head.ppq = 1.25;
    head.timeInSamples = 1000;
    clocks->update(0, &head);
    const double before = clocks->clocks[clock_role::host].cyclePos;

    // A null play head, and one reporting no position, both leave the clocks where the first
    // update put them.
    clocks->update(0, nullptr);
    head.hasPosition = false;
    clocks->update(0, &head);
    EXPECT_EQ(clocks->clocks[clock_role::host].cyclePos, before);

    // Non-finite tempo and position are ignored; the last good values stay.
    head.hasPosition = true;
    head.bpm = std::numeric_limits<double>::infinity();
    head.ppq = std::numeric_limits<double>::quiet_NaN();
    clocks->update(0, &head);
    // transport keeps 120 bpm and the 1.25 ppq of the first update, and the host clock's position
    // stays finite.
    EXPECT_EQ(clocks->transport.bpm, 120.0);
    EXPECT_EQ(clocks->transport.ppqPosition, 1.25);
    EXPECT_TRUE(std::isfinite(clocks->clocks[clock_role::host].cyclePos));
}

TEST(Transport, FreeRunningIs150BpmWhateverTheSettings)
{
    auto clocks = makeClocks(48000.0);
    clocks->clocks[clock_role::host].sampleCounter = 48000; // 1 s = 2.5 beats at 150 bpm
    clocks->clocks[clock_role::lfo1].sampleCounter = 19200; // 0.4 s = 1 beat
    clocks->clocks[clock_role::lfo1].loop = false;
    // runFree is expected to set 150 bpm on these clocks although makeClocks gave them 120. It
    // must also turn lfo1's loop back on and read each position from its counter at 48000 * 60 /
    // 150 = 19200 samples per beat.
    clocks->runFree();
    // The recorder clock is not checked here.
    for (int c : {clock_role::host, clock_role::lfo1, clock_role::lfo2})
    {
        EXPECT_EQ(clocks->clocks[(size_t)c].bpm, 150.0);
        EXPECT_DOUBLE_EQ(clocks->clocks[(size_t)c].samplesPerBeat, 19200.0);
    }
    EXPECT_NEAR(clocks->clocks[clock_role::host].positionBeats, 2.5, 1e-9);
    EXPECT_NEAR(clocks->clocks[clock_role::host].cyclePos, 0.5, 1e-9);
    EXPECT_TRUE(clocks->clocks[clock_role::lfo1].loop);
    EXPECT_NEAR(clocks->clocks[clock_role::lfo1].positionBeats, 1.0, 1e-9);
}
