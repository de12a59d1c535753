// The audio thread against the threads that rewrite what it reads: curve loads and edits on the
// message thread and program-slot loads by MIDI on the audio thread itself, curve-table builds
// off the audio thread while it runs the LFOs, and host restores while the audio thread
// re-prepares for a mono switch. Run under ThreadSanitizer (tools/test.sh) these also show that
// nothing is shared unguarded.

#include "support/play_head_stub.h"
#include "support/processor_fixture.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

// A stored curve node of `kind` with every point at height y: segments of the given types, so
// the curve evaluates to y everywhere, whatever the x.
juce::ValueTree flatCurveNode(int kind, float y, std::initializer_list<int> segmentTypes)
{
    juce::ValueTree node(KEYS::cv[(size_t)kind]);
    node.setProperty(KEYS::IS_ON, true, nullptr);
    const int segments = (int)segmentTypes.size();
    const int size = 3 * segments + 1;
    node.setProperty(KEYS::size, size, nullptr);
    auto type = segmentTypes.begin();
    for (int i = 0; i < size; ++i)
    {
        juce::ValueTree point(KEYS::pt[(size_t)i]);
        point.setProperty(KEYS::X, (double)i / (double)(size - 1), nullptr);
        point.setProperty(KEYS::Y, (double)y, nullptr);
        if (CV_CURVE::isMainPoint(i))
            point.setProperty(KEYS::seg_type, i / 3 < segments ? *type++ : 0, nullptr);
        node.appendChild(point, nullptr);
    }
    return node;
}

// The heights the first LFO's curve takes in the test below, as loaded or inverted.
bool isAFlatHeight(float v)
{
    for (float y : {0.2f, 0.8f, 0.7f, 0.3f})
        if (std::abs(v - y) < 1e-6f)
            return true;
    return false;
}
} // namespace

// The first LFO plays curves that are flat at one height or another. The message thread loads
// and inverts that curve (and the transfer and frequency curves) under the state lock, as the
// editor and a preset load do, and rebuilds the magnitude table with the LFO's Cutoff value,
// as the cutoff fader does; MIDI notes load program slots holding other flat curves on the
// audio thread. Every block must hear one whole curve: all its LFO values one of the heights.
TEST(CrossThread, EveryBlockHearsOneWholeCurveWhileItIsRewritten)
{
    constexpr int blockSize = 2048;
    auto p = makeProcessor(44100.0, blockSize);
    auto& d = p->data;
    PlayHeadStub playHead;
    p->setPlayHead(&playHead);

    auto& lfoCurve = d.curves[curve_role::lfo1];
    auto& lfo = d.lfos.lfo[0];
    lfo.route(MOD_CUTOFF).affects = true;
    for (int kind : {curve_role::freq, curve_role::dyna, curve_role::shaper})
        d.curves[kind].isOn = true;
    d.modMatrix.refresh();
    d.removeLatency = true;

    const auto curveA = flatCurveNode(curve_role::lfo1, 0.2f, {CV_BEZIER2});
    const auto curveB = flatCurveNode(curve_role::lfo1, 0.7f, {CV_LINEAR, CV_STEP});
    const auto slotCurve = flatCurveNode(curve_role::lfo1, 0.3f, {CV_BEZIER2, CV_BEZIER2});
    ASSERT_TRUE(lfoCurve.load(slotCurve));
    d.pgm.storeSlot(1);
    ASSERT_TRUE(lfoCurve.load(curveB));
    d.pgm.storeSlot(0);
    d.switcher.useMidiIn = true;

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0}, torn{0}, slotLoads{0};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(4, blockSize);
            juce::MidiBuffer midi;
            // Twelve blocks are 557 ms: each note clears the half-second hold-off.
            for (int block = 0; !stop.load(); ++block)
            {
                buffer.clear();
                midi.clear();
                if (block % 12 == 0)
                    midi.addEvent(
                        juce::MidiMessage::noteOn(1, 60 + (block / 12) % 2, (juce::uint8)100), 0);
                p->processBlock(buffer, midi);
                playHead.advance(blockSize);
                if (takeFlag(d.switcher.slotChangedByMidi))
                    ++slotLoads;
                const float first = lfo.values[0];
                bool whole = isAFlatHeight(first);
                for (int i = 1; i < blockSize; ++i)
                    whole = whole && lfo.values[i] == first;
                if (!whole)
                    ++torn;
                ++blocks;
            }
        });

    int rewrites = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while ((rewrites < 400 || slotLoads.load() < 4) && Clock::now() < deadline)
    {
        {
            const juce::ScopedLock hold(d.pgm.stateLock);
            if (rewrites % 3 == 2)
                lfoCurve.invertY();
            else
                lfoCurve.load(rewrites % 3 == 0 ? curveA : curveB);
            d.curves[curve_role::freq].invertY();
            d.curves[curve_role::dyna].invertX();
            d.curves[curve_role::shaper].invertY();
        }
        d.updateCurveTables(curve_role::freq, DATA_MANAGER::noSlot);
        ++rewrites;
        if (rewrites % 16 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop = true;
    audio.join();
    p->setPlayHead(nullptr);

    EXPECT_GE(rewrites, 400);
    EXPECT_GE(slotLoads.load(), 4);
    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(torn.load(), 0) << "blocks that heard a curve other than a whole loaded one";
}

// The mono switch, and a block that arrives at another rate, re-prepare the engine inside the
// block on the audio thread, while the host restores its session on another thread: the restore
// reads the sample rate and the clocks that the re-preparation writes.
TEST(CrossThread, HostRestoresWhileTheAudioThreadReprepares)
{
    constexpr int blockSize = 512;
    auto p = makeProcessor(48000.0, blockSize);
    auto& d = p->data;
    PlayHeadStub playHead;
    playHead.sampleRate = 48000.0;
    p->setPlayHead(&playHead);
    d.curves[curve_role::freq].isOn = true;
    juce::MemoryBlock session;
    p->getStateInformation(session);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(4, blockSize);
            juce::MidiBuffer midi;
            for (int block = 0; !stop.load(); ++block)
            {
                if (block % 4 == 0)
                    d.mono = !d.mono.load();
                if (block % 8 == 0)
                    p->setRateAndBufferSizeDetails(block % 16 == 0 ? 44100.0 : 48000.0, blockSize);
                buffer.clear();
                p->processBlock(buffer, midi);
                playHead.advance(blockSize);
                ++blocks;
            }
        });

    // The host's own thread, not the message thread.
    int restores = 0;
    std::thread host(
        [&]
        {
            const auto deadline = Clock::now() + std::chrono::seconds(60);
            while ((restores < 100 || blocks.load() < 400) && Clock::now() < deadline)
            {
                p->setStateInformation(session.getData(), (int)session.getSize());
                ++restores;
            }
        });
    host.join();
    stop = true;
    audio.join();
    p->setPlayHead(nullptr);

    EXPECT_GE(restores, 100);
    EXPECT_GE(blocks.load(), 400);
    EXPECT_EQ(d.sampleRate.load(), p->getSampleRate());
}
