#include "engine/delay_ring.h"
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{
// Pushes `total` samples of a ramp 1, 2, 3, ... in blocks of `block` and returns the output.
template <typename Ring> std::vector<float> pushRamp(Ring& ring, int total, int block)
{
    std::vector<float> in((size_t)total), out;
    for (int i = 0; i < total; ++i)
        in[(size_t)i] = (float)(i + 1);
    for (int start = 0; start < total; start += block)
    {
        const int n = std::min(block, total - start);
        delayRingPush(ring, in.data() + start, n);
        out.insert(out.end(), ring.out, ring.out + n);
    }
    return out;
}
} // namespace

TEST(DelayRing, DelaysByLengthMinusOneForAnyBlockSize)
{
    struct Row
    {
        int length, block;
    } rows[] = {
        {2049, 512},  // the default modulation delay, ordinary blocks
        {257, 512},   // blocks longer than the ring
        {512, 512},   // a block exactly as long as the ring
        {513, 512},   // one longer
        {300, 1},     // sample by sample
        {2, 4096},    // the shortest real delay
        {1, 64},      // length 1: no delay
        {20480, 4096} // the capacity
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "length " << row.length << ", block " << row.block);
        auto ring = std::make_unique<DELAY_RING<float>>();
        ring->setLength(row.length);
        const int total = row.length + 3 * row.block;
        const auto out = pushRamp(*ring, total, row.block);
        const int delay = row.length - 1;
        for (int i = 0; i < total; ++i)
        {
            // A fresh ring gives zeros until the first input has gone round.
            const float expected = i < delay ? 0.0f : (float)(i - delay + 1);
            ASSERT_EQ(out[(size_t)i], expected) << "sample " << i;
        }
    }
}

TEST(DelayRing, LengthZeroPassesThroughAndOversizedBlocksStayInBounds)
{
    auto ring = std::make_unique<DELAY_RING<float>>();
    const auto out = pushRamp(*ring, 100, 37);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(out[(size_t)i], (float)(i + 1));

    // Lengths and counts beyond the capacity are clamped, not written past the arrays.
    ring->setLength(1 << 20);
    EXPECT_EQ(ring->length, DELAY_RING<float>::capacity);
    std::vector<float> big(DELAY_RING<float>::capacity + 100, 1.0f);
    delayRingPush(*ring, big.data(), (int)big.size());
    ring->setLength(-5);
    EXPECT_EQ(ring->length, 0);
}

TEST(DelayRing, ANewLengthForgetsWhatWasStored)
{
    // Old note-ons must not come out again after the delay changes (they would switch slots or
    // restart LFOs at random).
    auto ring = std::make_unique<DELAY_RING<MIDI_EVENT>>();
    ring->setLength(100);
    MIDI_EVENT block[50] = {};
    block[10] = {1, 14, 1};
    delayRingPush(*ring, block, 50);

    ring->setLength(60);
    const MIDI_EVENT silence[200] = {};
    delayRingPush(*ring, silence, 200);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(ring->out[i].noteOn, 0) << i;

    // A fresh or cleared ring holds "no note" records on channel 1.
    EXPECT_EQ(ring->out[0].channel, 1);

    // The same length keeps the contents.
    ring->setLength(60);
    MIDI_EVENT one[30] = {};
    one[0] = {1, 5, 2};
    delayRingPush(*ring, one, 30);
    ring->setLength(60);
    delayRingPush(*ring, silence, 60);
    EXPECT_EQ(ring->out[29].noteOn, 1); // 59 samples after it went in
    EXPECT_EQ(ring->out[29].note, 5);
}
