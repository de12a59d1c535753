/*
 * Drives the processor block by block and checks the result. The areas are reported latency
 * against where an impulse lands, re-preparation on a rate or channel change, program-slot
 * switching by channel-one notes and long host blocks split with their notes in place. They also
 * cover a stopped transport freezing clocks and scope, mono and stereo routing, the shifter fade,
 * finite output under hostile input, and no allocation while playing. Most tests start from
 * makeQuietProcessor, so the LFO leaves the level alone and outputs can be compared sample for
 * sample.
 */
#include "support/alloc_counter.h"
#include "support/play_head_stub.h"
#include "support/processor_fixture.h"
#include "support/sample_checks.h"
#include "support/signals.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{
// Returns the index of the largest magnitude; on a tie the earlier index wins, because only a
// strictly larger value replaces best, and an empty vector gives 0.
int peakIndex(const std::vector<float>& x)
{
    int best = 0;
    for (int i = 1; i < (int)x.size(); ++i)
        if (std::abs(x[(size_t)i]) > std::abs(x[(size_t)best]))
            best = i;
    return best;
}

// Sums in double from index from to the end; when from equals the size the divisor becomes 1 and
// the result 0 instead of a division by zero.
double rms(const std::vector<float>& x, size_t from)
{
    double s = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        s += (double)x[i] * x[i];
    return std::sqrt(s / (double)std::max<size_t>(1, x.size() - from));
}

// A processor whose LFO is off, so the volume modulation leaves the level alone.
std::unique_ptr<KestrunAudioProcessor> makeQuietProcessor(double rate = 44100.0, int block = 512)
{
    auto p = makeProcessor(rate, block);
    p->data.curves[curve_role::lfo1].isOn = false;
    return p;
}

// Processes one block with the given MIDI messages at the given positions.
void processMidi(KestrunAudioProcessor& p, int n,
                 const std::vector<std::pair<int, juce::MidiMessage>>& events)
{
    // Four cleared channels, so the block carries only the MIDI; the audio that comes out is
    // discarded.
    juce::AudioBuffer<float> buffer(4, n);
    buffer.clear();
    juce::MidiBuffer midi;
    for (const auto& [pos, msg] : events)
        midi.addEvent(msg, pos);
    p.processBlock(buffer, midi);
}
} // namespace

// Sends an impulse at sample 100 and checks that the reported latency and the output peak agree.
// Without minimum latency the expected value is the FFT size plus 44 samples of look-ahead.
// Minimum latency with no spectral curve on leaves only the look-ahead. An active phase curve
// keeps the FFT delay unless bypass is also set.
TEST(BlockLatency, AnImpulseComesOutExactlyTheReportedLatencyLater)
{
    struct Row
    {
        const char* name;
        double rate;
        int block, fftSize;
        bool removeLatency, phaseOn, bypass;
        int expected;
        float lookAheadMs = 1.0f; // set at the processor's rate when not the default
    } rows[] = {
        {"spectral curves off", 44100.0, 512, 4096, false, false, false, 4096 + 44},
        {"phase curve on", 44100.0, 512, 4096, false, true, false, 4096 + 44},
        {"minimum latency, spectral off", 44100.0, 512, 4096, true, false, false, 44},
        {"minimum latency, phase on", 44100.0, 512, 4096, true, true, false, 4096 + 44},
        {"minimum latency and bypass, phase on", 44100.0, 512, 4096, true, true, true, 44},
        {"FFT 512 with 512-sample blocks", 44100.0, 512, 512, false, true, false, 512 + 44},
        {"FFT 512, odd blocks", 44100.0, 100, 512, false, false, false, 512 + 44},
        {"FFT 16k, blocks of 1", 48000.0, 1, 16384, false, true, false, 16384 + 44},
        // The look-ahead is float(ms / 1000) times the rate, the product taken in double:
        // 0.0025f x 96000 = 239.99999..., 0.01f x 44100 = 440.99999...
        {"look-ahead 2.5 ms at 96 kHz", 96000.0, 512, 4096, false, false, false, 4096 + 239, 2.5f},
        {"look-ahead 10 ms at 44.1 kHz, minimum latency", 44100.0, 512, 4096, true, false, false,
         440, 10.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto p = makeQuietProcessor(row.rate, row.block);
        // Only a non-default look-ahead is recomputed, at the LFO clock's rate; the 1 ms rows keep
        // the processor's starting 44 samples, the 48 kHz row included.
        if (row.lookAheadMs != 1.0f)
        {
            p->data.lfos.lookAheadMs = row.lookAheadMs;
            p->data.lfos.updateLookAhead(p->data.lfos.clockRate());
        }
        p->data.stft.configure(row.fftSize, 16, 2);
        p->data.removeLatency = row.removeLatency;
        p->data.curves[curve_role::phase].isOn = row.phaseOn;
        p->data.bypass = row.bypass;
        // The buffer holds the latency plus 2000 samples, so the delayed peak at 100 + latency
        // always falls inside the output.
        const auto out = renderBlocks(*p, signals::impulse(row.expected + 2000, 100), row.block);
        EXPECT_EQ(p->getLatencySamples(), row.expected);
        // The peak must sit on exactly this sample, so a latency report one sample off fails here.
        EXPECT_EQ(peakIndex(out.left), 100 + row.expected);
        // Hann frames at overlap 16 add back to 1 up to the symmetric window's ripple.
        EXPECT_NEAR(out.left[(size_t)(100 + row.expected)], 1.0f, 1e-3f);
    }
}

// The rate changes without prepareToPlay and mono turns off; the next processBlock must notice
// both and re-prepare the spec and the LFO clock by itself.
TEST(BlockLatency, ChangedRateOrChannelsReprepareInsideTheBlock)
{
    auto p = makeQuietProcessor(44100.0, 256);
    processSilence(*p, 256);
    EXPECT_EQ(p->data.lastSpec.numChannels, 1u); // a new instance runs mono

    p->setRateAndBufferSizeDetails(96000.0, 256); // no prepareToPlay
    p->data.mono = false;
    processSilence(*p, 256);
    EXPECT_EQ(p->data.sampleRate, 96000.0);
    EXPECT_EQ(p->data.lastSpec.sampleRate, 96000.0);
    EXPECT_EQ(p->data.lastSpec.numChannels, 2u);
    EXPECT_EQ(p->data.clocks.clocks[clock_role::lfo1].sampleRate, 96000.0);
}

// Each row plays its events over 70 blocks of 441 samples, 700 ms, and counts the blocks that
// flagged a switch. Only channel-1 note-ons with a nonzero velocity and a note above 0 switch;
// note 14 picks slot 2 and 15 slot 3. A second note 100 ms later is held off, one 600 ms later
// switches, and a block switches at most once.
TEST(BlockMidi, ChannelOneNotesSwitchProgramSlots)
{
    using M = juce::MidiMessage;
    const int n = 441; // 10 ms at 44.1 kHz
    struct Row
    {
        const char* name;
        // (block index, sample position, message)
        std::vector<std::tuple<int, int, M>> events;
        int expectedSlot, expectedSwitches;
    } rows[] = {
        {"note 14 selects slot 2", {{0, 5, M::noteOn(1, 14, (juce::uint8)100)}}, 2, 1},
        {"velocity 0 is a note-off", {{0, 5, M::noteOn(1, 14, (juce::uint8)0)}}, 0, 0},
        {"channel 3 does nothing", {{0, 5, M::noteOn(3, 14, (juce::uint8)100)}}, 0, 0},
        {"note 0 never switches", {{0, 5, M::noteOn(1, 0, (juce::uint8)100)}}, 0, 0},
        {"note-offs and controllers are ignored",
         {{0, 5, M::noteOff(1, 14)}, {0, 9, M::controllerEvent(1, 7, 3)}},
         0,
         0},
        {"100 ms apart switch once",
         {{0, 5, M::noteOn(1, 14, (juce::uint8)100)}, {10, 5, M::noteOn(1, 15, (juce::uint8)100)}},
         2,
         1},
        {"600 ms apart switch twice",
         {{0, 5, M::noteOn(1, 14, (juce::uint8)100)}, {60, 5, M::noteOn(1, 15, (juce::uint8)100)}},
         3,
         2},
        {"one switch per block",
         {{0, 5, M::noteOn(1, 14, (juce::uint8)100)}, {0, 300, M::noteOn(1, 16, (juce::uint8)100)}},
         2,
         1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto p = makeQuietProcessor(44100.0, n);
        p->data.switcher.useMidiIn = true;
        p->data.removeLatency = true; // no spectral curve on: MIDI is read without delay
        int switches = 0;
        // Seventy blocks leave room for the block-60 note, 600 ms in, to be read and acted on.
        for (int block = 0; block < 70; ++block)
        {
            std::vector<std::pair<int, M>> events;
            for (const auto& [b, pos, msg] : row.events)
                if (b == block)
                    events.emplace_back(pos, msg);
            processMidi(*p, n, events);
            // The flag is taken once per block, so switches counts the blocks in which a switch
            // was flagged, not the notes.
            switches += takeFlag(p->data.switcher.slotChangedByMidi) ? 1 : 0;
        }
        EXPECT_EQ(p->data.switcher.selectedId, row.expectedSlot);
        EXPECT_EQ(switches, row.expectedSwitches);
    }
}

// With removeLatency off, MIDI travels with the modulation delay. The flag is checked after blocks
// 0, 1 and 2, samples 0 to 1535, and must stay clear. The note, delayed 2048 samples, lands on the
// first sample of the fifth block, processed after the loop.
TEST(BlockMidi, NotesAreReadAfterTheModulationDelay)
{
    auto p = makeQuietProcessor(44100.0, 512);
    p->data.switcher.useMidiIn = true;
    processMidi(*p, 512, {{0, juce::MidiMessage::noteOn(1, 14, (juce::uint8)100)}});
    // 2049 bins: the note comes out 2048 samples after it went in.
    for (int block = 1; block < 4; ++block)
    {
        EXPECT_FALSE(takeFlag(p->data.switcher.slotChangedByMidi)) << block;
        processMidi(*p, 512, {});
    }
    processMidi(*p, 512, {});
    EXPECT_TRUE(takeFlag(p->data.switcher.slotChangedByMidi));
    EXPECT_EQ(p->data.switcher.selectedId, 2);
}

// The channel-2 note-on retriggers LFO 1 in MIDI mode and resets its clock, so the final counter
// equals the samples from the note to the block's end: 8192 - 5000 = 3192. A position past the end
// clamps to the last sample (counter 1), and a negative one to the first (counter 8192).
TEST(BlockMidi, LongHostBlocksAreSplitWithTheirNotesInPlace)
{
    struct Row
    {
        const char* name;
        int position, expectedCounter;
    } rows[] = {
        {"in the second chunk", 5000, 8192 - 5000},
        {"in the first chunk", 100, 8192 - 100},
        {"past the block's end is its last sample", 20000, 1},
        {"before its start is its first sample", -30, 8192},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto p = makeQuietProcessor(44100.0, 8192);
        PlayHeadStub head;
        p->setPlayHead(&head);
        p->data.removeLatency = true;
        p->data.curves[curve_role::lfo1].isOn = true;
        p->data.lfos.lfo[0].setTrigMode(trig_mode::midi);
        // Set far from every expected result, so a missed retrigger cannot pass by accident.
        p->data.clocks.clocks[clock_role::lfo1].sampleCounter = 100000;
        juce::AudioBuffer<float> buffer(4, 8192);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(2, 60, (juce::uint8)90), row.position);
        p->processBlock(buffer, midi);
        EXPECT_EQ(p->data.clocks.clocks[clock_role::lfo1].sampleCounter, row.expectedCounter);
        p->setPlayHead(nullptr);
    }
}

// With the host stopped, a second run must leave the host, scope and recorder clocks where they
// stood and write nothing to the recorder or the scope. Once playing resumes, the scope clock
// advances by exactly the input length and both start filling.
TEST(BlockTransport, StoppedHostFreezesScopeRecorderAndClocks)
{
    auto p = makeQuietProcessor(44100.0, 512);
    PlayHeadStub head;
    head.playing = false;
    p->setPlayHead(&head);
    auto& d = p->data;
    d.recorder.on = true;
    // The recorder points ramp from 1/512 to 1, all above zero, so a recorded value above zero
    // shows the recorder ran.
    for (size_t i = 0; i < 512; ++i)
        d.recorder.points[i] = (float)(i + 1) / 512.0f;
    const auto input = signals::sine(512 * 20, 441.0, 44100.0);
    renderBlocks(*p, input, 512, &head);

    const int64_t stopped[3] = {d.clocks.clocks[clock_role::host].sampleCounter,
                                d.clocks.clocks[clock_role::scopeHz].sampleCounter,
                                d.clocks.clocks[clock_role::recorder].sampleCounter};
    renderBlocks(*p, input, 512, &head);
    EXPECT_EQ(d.clocks.clocks[clock_role::host].sampleCounter, stopped[0]);
    EXPECT_EQ(d.clocks.clocks[clock_role::scopeHz].sampleCounter, stopped[1]);
    EXPECT_EQ(d.clocks.clocks[clock_role::recorder].sampleCounter, stopped[2]);
    EXPECT_EQ(d.recorder.values[100], 0.0f);
    // Every 97th entry of each scope channel is summed; any nonzero sample written while stopped
    // would show in the sum.
    float scopeSum = 0.0f;
    for (int c = 0; c < DATA_MANAGER::scopeChannels; ++c)
        for (int i = 0; i < DATA_MANAGER::scopeLength; i += 97)
            scopeSum += std::abs(d.scopeHistory[c][i].load());
    EXPECT_EQ(scopeSum, 0.0f);

    head.playing = true;
    const int64_t before1 = d.clocks.clocks[clock_role::scopeHz].sampleCounter;
    renderBlocks(*p, input, 512, &head);
    EXPECT_EQ(d.clocks.clocks[clock_role::scopeHz].sampleCounter, before1 + (int64_t)input.size());
    EXPECT_GT(d.recorder.values[100], 0.0f);
    // Channel 0 of the scope is the main left signal while no side-chain plays.
    const int idx = d.scopeWriteIndex.load();
    EXPECT_EQ(d.scopeHistory[scope_channel::sumLeft][idx].load(),
              d.scopeHistory[scope_channel::mainLeft][idx].load());
    EXPECT_NE(d.scopeHistory[scope_channel::mainLeft][idx].load(), 0.0f);
    p->setPlayHead(nullptr);
}

// autoBypass ties bypass to the play state: playing keeps it off with per-sample modulation on,
// and stopping turns it on and raises playheadChanged. The flag is taken before the stopped block,
// so the later check sees only this change.
TEST(BlockTransport, AutoBypassFollowsThePlayState)
{
    auto p = makeQuietProcessor();
    PlayHeadStub head;
    p->setPlayHead(&head);
    p->data.autoBypass = true;
    processSilence(*p, 64);
    EXPECT_FALSE(p->data.bypass.load());
    EXPECT_TRUE(p->data.modMatrix.perSample.load());
    head.playing = false;
    takeFlag(p->data.playheadChanged);
    processSilence(*p, 64);
    EXPECT_TRUE(p->data.bypass.load());
    EXPECT_TRUE(takeFlag(p->data.playheadChanged));
    p->setPlayHead(nullptr);
}

// Channel 1 is fed a constant -0.25 but must come out equal to channel 0 in every block. The left
// output over 200 blocks, two seconds at 48 kHz, must have an RMS above 0.01.
TEST(BlockChain, MonoCopiesChannelZeroAndANewPlayingInstanceIsNotSilent)
{
    auto p = makeProcessor(48000.0, 480); // the defaults: mono, LFO 1 on the volume
    PlayHeadStub head;
    head.sampleRate = 48000.0;
    p->setPlayHead(&head);
    juce::MidiBuffer midi;
    double outEnergy = 0.0;
    for (int block = 0; block < 200; ++block)
    {
        juce::AudioBuffer<float> buffer(4, 480);
        buffer.clear();
        for (int i = 0; i < 480; ++i)
        {
            buffer.setSample(0, i, 0.5f * std::sin(0.03f * (float)(block * 480 + i)));
            buffer.setSample(1, i, -0.25f);
        }
        p->processBlock(buffer, midi);
        head.advance(480);
        ASSERT_TRUE(
            sample_checks::sameSamples(buffer.getReadPointer(1), buffer.getReadPointer(0), 480))
            << "block " << block;
        for (int i = 0; i < 480; ++i)
            outEnergy += (double)buffer.getSample(0, i) * buffer.getSample(0, i);
    }
    EXPECT_GT(std::sqrt(outEnergy / (200.0 * 480.0)), 0.01);
    p->setPlayHead(nullptr);
}

// After ten blocks, 5120 samples, past the 4140-sample latency, every left sample must be 0.5 and
// every right one -0.25. Nothing may leak between the channels, and the quiet LFO must leave the
// level as it was.
TEST(BlockChain, StereoKeepsTheChannelsApart)
{
    auto p = makeQuietProcessor(44100.0, 512);
    p->data.mono = false;
    juce::MidiBuffer midi;
    std::vector<float> left, right;
    for (int block = 0; block < 20; ++block)
    {
        juce::AudioBuffer<float> buffer(4, 512);
        buffer.clear();
        for (int i = 0; i < 512; ++i)
        {
            buffer.setSample(0, i, 0.5f);
            buffer.setSample(1, i, -0.25f);
        }
        p->processBlock(buffer, midi);
        if (block >= 10) // past the latency of 4140 samples
        {
            left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 512);
            right.insert(right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + 512);
        }
    }
    EXPECT_TRUE(sample_checks::allEqualTo(left.data(), (int)left.size(), 0.5f)) << "left";
    EXPECT_TRUE(sample_checks::allEqualTo(right.data(), (int)right.size(), -0.25f)) << "right";
}

TEST(BlockChain, EnvelopeListenIsSilentWhenTheFollowerDidNotRun)
{
    auto p = makeQuietProcessor();
    p->data.envFollower.listen = true; // follower off: nothing was taken in
    const auto out = renderBlocks(*p, signals::sine(4096 * 3, 441.0, 44100.0), 512);
    // Exactly zero, not merely small: none of the input may reach the output while listening to a
    // follower that never ran.
    EXPECT_EQ(rms(out.left, 0), 0.0);
    EXPECT_EQ(rms(out.right, 0), 0.0);
}

// F is 44100 x 0.125 = 5512.5, truncated to 5512 samples.
TEST(BlockChain, ShifterFadeStaysWithinUnityAndRestartsAtExactlyTwoFadeLengths)
{
    auto p = makeQuietProcessor(44100.0, 16);
    auto& d = p->data;
    d.removeLatency = true;
    d.iirShifter.isOn = true;
    d.iirShifter.evenIfSpectralOff = true;
    // The shifter's output fully dry: what remains is the fade.
    d.curves[curve_role::phase].dryWet = 0.0f;
    // A new instance fades the shifter out over F and in over the next F.
    const int F = (int)(44100.0 * 0.125);
    // Three fade lengths of a constant 1, in 16-sample blocks, cover the fade-out, the fade-in and
    // a tail.
    const auto out = renderBlocks(*p, std::vector<float>((size_t)(3 * F), 1.0f), 16);
    // From 100 ms on, once the shifter's dry/wet mixer has glided to fully dry.
    constexpr int glided = 4410;
    EXPECT_TRUE(sample_checks::everySample(
        (int)out.left.size(),
        [&](int i)
        { return i < glided || (out.left[(size_t)i] >= 0.0f && out.left[(size_t)i] <= 1.0f); },
        [&](int i) { return testing::Message() << out.left[(size_t)i] << ", outside 0..1"; }));
    // The lowest output past the glide must dip below 0.01, which shows the fade went down to near
    // silence.
    const float lowest = *std::min_element(out.left.begin() + glided, out.left.end());
    EXPECT_LT(lowest, 0.01f);
    EXPECT_EQ(d.iirShifter.fadeLength, F);

    // A stage-count change when the counter stands at exactly 2F fades again.
    d.iirShifter.fadeCounter = 2 * F;
    d.iirShifter.fading = true;
    processSilence(*p, 16);
    // A restart taken at exactly 2F sets the counter back, so one 16-sample block leaves it at 16
    // with fading still on.
    EXPECT_EQ(d.iirShifter.fadeCounter, 16);
    EXPECT_TRUE(d.iirShifter.fading.load());
}

// Rates from 22.05 to 192 kHz and blocks from 1 to 8192 samples, larger than the 512 announced,
// run three blocks of noise on all four channels. Every module is on, and the MIDI carries a
// sysex, a note-on cut to its status byte, a note on the last sample and one far past the end.
// Both output channels must stay finite throughout.
TEST(BlockBadInput, AnyBlockRateMidiAndPlayHeadGivesFiniteOutput)
{
    struct Row
    {
        double rate;
        int block;
        int playHead; // 0 none, 1 playing, 2 without a position
    } rows[] = {{22050.0, 1, 1},    {44100.0, 7, 0},     {48000.0, 4096, 2},
                {96000.0, 4097, 1}, {192000.0, 8192, 1}, {44100.0, 3000, 1}};
    // Fixed seed, so every run feeds the same noise.
    juce::Random rng(7);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message()
                     << row.rate << " Hz, " << row.block << " samples, head " << row.playHead);
        auto p = makeProcessor(row.rate, 512); // a host may send more than it announced
        PlayHeadStub head;
        head.sampleRate = row.rate;
        head.hasPosition = row.playHead != 2;
        if (row.playHead != 0)
            p->setPlayHead(&head);
        auto& d = p->data;
        // Every module on.
        for (auto& c : d.curves)
            c.isOn = true;
        d.mono = false;
        d.lfos.lfo[0].setTrigMode(trig_mode::audio);
        d.lfos.lfo[1].setTrigMode(trig_mode::midi);
        d.lfos.visualizeEnv = true;
        d.recorder.on = true;
        d.envFollower.on = true;
        d.switcher.useMidiIn = true;
        d.iirShifter.isOn = true;
        d.stft.configure(512, 16, 2);

        for (int b = 0; b < 3; ++b)
        {
            juce::AudioBuffer<float> buffer(4, row.block);
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < row.block; ++i)
                    buffer.setSample(ch, i, rng.nextFloat() * 2.0f - 1.0f);
            juce::MidiBuffer midi;
            const juce::uint8 sysex[] = {0xF0, 0x7E, 0xF7};
            midi.addEvent(sysex, 3, 0);
            const juce::uint8 shortNote[] = {0x91};
            midi.addEvent(shortNote, 1, 0);
            midi.addEvent(juce::MidiMessage::noteOn(1, 127, (juce::uint8)127), row.block - 1);
            // Four blocks' length past the start, well beyond the block's end.
            midi.addEvent(juce::MidiMessage::noteOn(2, 3, (juce::uint8)1), row.block * 4);
            p->processBlock(buffer, midi);
            head.advance(row.block);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < row.block; ++i)
                    ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i))) << ch << ":" << i;
        }
        p->setPlayHead(nullptr);
    }

    // A host with a single channel.
    auto p = makeProcessor();
    juce::AudioBuffer<float> one(1, 300);
    one.clear();
    juce::MidiBuffer midi;
    p->processBlock(one, midi);
    juce::AudioBuffer<float> none(0, 0);
    p->processBlock(none, midi);
}

// Three warm-up blocks take up the latency and the re-preparation. After that, ten blocks with a
// fresh impulse on channel 2 and the note in midi must make no heap allocation between
// alloc_counter::start and stop.
TEST(BlockRealTime, PlayingWithLfosAndTriggersDoesNotAllocate)
{
    auto p = makeProcessor(48000.0, 512);
    PlayHeadStub head;
    head.sampleRate = 48000.0;
    p->setPlayHead(&head);
    p->data.mono = false;
    p->data.lfos.lfo[0].setTrigMode(trig_mode::audio);
    p->data.lfos.lfo[1].setTrigMode(trig_mode::midi);
    p->data.curves[curve_role::lfo2].isOn = true;
    p->data.lfos.visualizeEnv = true;
    juce::AudioBuffer<float> buffer(4, 512);
    juce::MidiBuffer midi;
    // midi is never cleared, so the same note arrives in every block, the counted ones included.
    midi.addEvent(juce::MidiMessage::noteOn(2, 60, (juce::uint8)100), 100);
    for (int block = 0; block < 3; ++block) // warm-up: latency, re-preparation
    {
        buffer.clear();
        p->processBlock(buffer, midi);
    }
    for (int block = 0; block < 10; ++block)
    {
        buffer.clear();
        buffer.setSample(2, 10, 1.0f);
        alloc_counter::start();
        p->processBlock(buffer, midi);
        EXPECT_EQ(alloc_counter::stop(), 0u) << "block " << block;
        head.advance(512);
    }
    p->setPlayHead(nullptr);
}
