#include "support/engine_fixture.h"
#include "support/play_head_stub.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{
// Runs the LFOs over `blocks` blocks as the block processing does while the host plays, and
// returns the sample positions (counted from the first block) where LFO k's phase wrapped.
std::vector<int64_t> wrapPositions(DATA_MANAGER& d, int k, int blocks, int n, int modDelay,
                                   PlayHeadStub& head)
{
    std::vector<int64_t> marks;
    for (int b = 0; b < blocks; ++b)
    {
        d.clocks.update(0, &head);
        d.lfos.updateBlockPhases(0.0);
        d.lfos.process(n, modDelay, nullptr, nullptr);
        for (int i = 0; i < n; ++i)
            if (d.lfos.lfo[(size_t)k].marks[i] != 0)
                marks.push_back((int64_t)b * n + i);
        head.advance(n);
    }
    return marks;
}

void setModes(DATA_MANAGER& d, int mode0, int mode1)
{
    d.lfos.lfo[0].setTrigMode(mode0);
    d.lfos.lfo[1].setTrigMode(mode1);
}
} // namespace

TEST(Lfo, LoopModeCyclesWithTheHostBeat)
{
    auto d = makeEngine();
    PlayHeadStub head; // 120 bpm at 44.1 kHz: one beat is 22,050 samples
    head.ppq = 0.1;
    const auto marks = wrapPositions(*d, 0, 200, 512, 0, head);
    ASSERT_GE(marks.size(), 3u);
    // 0.1 beat into the song, the first wrap comes 0.9 beat later.
    EXPECT_NEAR((double)marks[0], 0.9 * 22050.0, 1.0);
    for (size_t i = 1; i < marks.size(); ++i)
        EXPECT_NEAR((double)(marks[i] - marks[i - 1]), 22050.0, 1.0);

    // A jump of the host position moves the phase with it.
    head.ppq = 3.5;
    d->clocks.update(0, &head);
    d->lfos.process(16, 0, nullptr, nullptr);
    EXPECT_NEAR(d->clocks.clocks[clock_role::lfo1].phase, 0.5 + 15.0 / 22050.0, 1e-6);
    // What the grid shows: this block's first value, through the route.
    const auto& lfo = d->lfos.lfo[0];
    EXPECT_FLOAT_EQ(lfo.getCurrentValue(MOD_VOL), lfo.route(MOD_VOL).map(lfo.values[0]));
}

TEST(Lfo, ModulationDelaySetsTheRingsAndTheLag)
{
    struct Row
    {
        const char* name;
        int modDelay;
    } rows[] = {{"FFT 4096", 2049}, {"latency removed", 0}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto d = makeEngine();
        PlayHeadStub head;
        const auto marks = wrapPositions(*d, 0, 120, 512, row.modDelay, head);
        EXPECT_EQ(d->lfos.lfo[0].valueDelay.length, row.modDelay);
        EXPECT_EQ(d->lfos.lfo[1].markDelay.length, row.modDelay);
        ASSERT_FALSE(marks.empty());
        // The values run modDelay samples behind the clock's beat.
        EXPECT_NEAR((double)(marks[0] % 22050), (double)row.modDelay, 1.0);
    }
}

TEST(Lfo, MidiChannel2RestartsOnlyMidiModeLfos)
{
    auto d = makeEngine();
    setModes(*d, trig_mode::midi, trig_mode::loop);
    for (auto* c : {&d->clocks.clocks[clock_role::lfo1], &d->clocks.clocks[clock_role::lfo2]})
        c->sampleCounter = 5000;
    const double loopPhaseBefore = d->clocks.clocks[clock_role::lfo2].cyclePosSamples;

    MIDI_EVENT events[512] = {};
    events[100] = {1, 60, 1}; // channel 1: not a trigger
    events[200] = {1, 7, 2};  // channel 2, any note
    d->lfos.process(512, 0, events, nullptr);

    const auto& lfo1 = d->lfos.lfo[0];
    EXPECT_EQ(d->clocks.clocks[clock_role::lfo1].sampleCounter, 512 - 200);
    for (int i = 0; i < 512; ++i)
        EXPECT_EQ(lfo1.marks[i], i == 200 ? 1 : 0) << i;
    EXPECT_EQ(takeFlag(const_cast<BYTE_FLAG&>(lfo1.wrapped)), true);
    // The looping LFO kept its position.
    EXPECT_EQ(d->clocks.clocks[clock_role::lfo2].cyclePosSamples, loopPhaseBefore);
    for (int i = 0; i < 512; ++i)
        EXPECT_EQ(d->lfos.lfo[1].marks[i], 0) << i;
}

TEST(Lfo, AudioTriggerWaits256SamplesBeforeRestartingAgain)
{
    auto d = makeEngine();
    setModes(*d, trig_mode::audio, trig_mode::midi); // the MIDI one ignores audio
    d->clocks.clocks[clock_role::lfo1].sampleCounter = 10000;
    d->clocks.clocks[clock_role::lfo2].sampleCounter = 10000;
    auto& det = d->transientDetector;
    det.previous = 0.0f;
    det.wasAbove = false;
    // Rising crossings of 1.0 at samples 10, 110 (100 samples later) and 400.
    std::fill(det.delay.out, det.delay.out + 512, 0.0f);
    for (int at : {10, 110, 400})
        det.delay.out[at] = 2.0f;
    d->lfos.process(512, 0, nullptr, &det);

    std::vector<int> marks;
    for (int i = 0; i < 512; ++i)
        if (d->lfos.lfo[0].marks[i] != 0)
            marks.push_back(i);
    EXPECT_EQ(marks, (std::vector<int>{10, 400}));
    EXPECT_EQ(d->clocks.clocks[clock_role::lfo1].sampleCounter, 512 - 400);
    EXPECT_EQ(d->clocks.clocks[clock_role::lfo2].sampleCounter, 10000 + 512);
}

TEST(Lfo, DepthBlendsTheRoutedRangeWithTheNeutralOne)
{
    auto d = makeEngine();
    auto& lfo = d->lfos.lfo[1];
    d->curves[curve_role::lfo2].isOn = true;
    auto& route = lfo.routes[MOD_SHAPER];
    route = {true, -0.5f, 0.5f};
    lfo.values[3] = 0.75f;
    lfo.valueDelay.out[3] = 0.25f;

    struct Row
    {
        float dryWet, expectedUndelayed, expectedDelayed;
    } rows[] = {{1.0f, 0.25f, -0.25f}, {0.0f, 1.0f, 1.0f}, {0.5f, 0.625f, 0.375f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.dryWet);
        d->curves[curve_role::lfo2].dryWet = row.dryWet;
        EXPECT_FLOAT_EQ(lfo.getSampleValue(MOD_SHAPER, 3, false), row.expectedUndelayed);
        EXPECT_FLOAT_EQ(lfo.getSampleValue(MOD_SHAPER, 3, true), row.expectedDelayed);
    }
    EXPECT_EQ(lfo.getSampleValue(MOD_VOL, 3, false), 0.0f); // not routed
    d->curves[curve_role::lfo2].isOn = false;
    EXPECT_EQ(lfo.getSampleValue(MOD_SHAPER, 3, false), 0.0f);
}

TEST(Lfo, StateRoundTripsAndOutOfRangeValuesAreClamped)
{
    auto a = makeEngine();
    a->lfos.lfo[1].setRate(14);
    a->lfos.lfo[1].setTrigMode(trig_mode::audio);
    a->lfos.lfo[1].routes[MOD_DRIVE] = {true, -0.25f, 0.75f};
    a->lfos.audioSrc = lfo_audio_src::self;
    a->lfos.lookAheadMs = 5.0f;
    juce::ValueTree node(KEYS::lfos);
    a->lfos.save(node, nullptr, lfo_pick::both);

    auto b = makeEngine();
    b->lfos.load(node, KIND_FULL);
    EXPECT_EQ(b->lfos.lfo[1].getRate(), 14);
    EXPECT_EQ(b->lfos.lfo[1].activeTrigMode.load(), trig_mode::audio);
    EXPECT_FALSE(b->clocks.clocks[clock_role::lfo2].loop);
    EXPECT_TRUE(b->lfos.lfo[1].routes[MOD_DRIVE].affects.load());
    EXPECT_FLOAT_EQ(b->lfos.lfo[1].routes[MOD_DRIVE].vmin, -0.25f);
    EXPECT_EQ(b->lfos.activeAudioSrc.load(), lfo_audio_src::self);
    EXPECT_EQ(b->lfos.lookAheadSamples.load(), 220);

    // Values outside their tables or ranges would index past the tables or overrun the rings.
    node.setProperty(KEYS::Audio_Src_CHOICE, 7, nullptr);
    node.setProperty(KEYS::LOOK_HEAD_MS, 5000.0, nullptr);
    node.setProperty(KEYS::SMOOTH_MS, -3.0, nullptr);
    auto lfoNode = node.getChildWithName(KEYS::lfo_1);
    lfoNode.setProperty(KEYS::SYNC_CHOICE, 99, nullptr);
    lfoNode.setProperty(KEYS::TRIG_MODE_CHOICE, -4, nullptr);
    b->lfos.load(node, KIND_FULL);
    EXPECT_EQ(b->lfos.audioSrc, lfo_audio_src::self);
    EXPECT_FLOAT_EQ(b->lfos.lookAheadMs, 10.0f);
    EXPECT_EQ(b->lfos.lookAheadSamples.load(), 440); // float(0.01) x 44100 = 440.99999...
    EXPECT_FLOAT_EQ(b->lfos.smoothMs, 0.1f);
    EXPECT_EQ(b->lfos.lfo[1].getRate(), kestrun_limits::syncRateCount - 1);
    EXPECT_EQ(b->lfos.lfo[1].trigMode, trig_mode::loop);

    // A program-slot load keeps look-ahead and smoothing.
    node.setProperty(KEYS::LOOK_HEAD_MS, 2.0, nullptr);
    b->lfos.load(node, KIND_SLOT);
    EXPECT_FLOAT_EQ(b->lfos.lookAheadMs, 10.0f);
}

// Look-ahead samples = int(float(ms / 1000) x rate) with the product in double, held within the
// look-ahead delay line's 16384 samples.
TEST(Lfo, LookAheadIsFloatSecondsTimesTheRateInDouble)
{
    struct Row
    {
        float ms;
        double rate;
        int expected;
    };
    const Row rows[] = {
        {2.5f, 96000.0, 239},  // 0.0025f x 96000 = 239.99999...
        {10.0f, 44100.0, 440}, // 0.01f x 44100 = 440.99999...
        {5.0f, 48000.0, 239},   {1.0f, 44100.0, 44},     {1.0f, 48000.0, 48},
        {10.0f, 1.0e12, 16384}, {1.0f, std::nan(""), 0},
    };
    auto d = makeEngine();
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.ms << " ms at " << row.rate);
        d->lfos.lookAheadMs = row.ms;
        d->lfos.updateLookAhead(row.rate);
        EXPECT_EQ(d->lfos.lookAheadSamples.load(), row.expected);
    }
}
