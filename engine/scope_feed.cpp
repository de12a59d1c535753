#include "engine/scope_feed.h"

namespace
{
// Sample by sample, every channel of a sample before the next: the order the trigger lane needs
// (a mark adds to the next index, which a later sample may write).
int feedBySample(SCOPE_SAMPLE (*history)[kestrun_limits::scopeLength], const SCOPE_BLOCK& block)
{
    constexpr auto relaxed = std::memory_order_relaxed;
    auto put = [history](int channel, int index, float value)
    { history[channel][index].store(value, relaxed); };
    auto get = [history](int channel, int index) { return history[channel][index].load(relaxed); };
    int idx = -1;
    for (int i = 0; i < block.numSamples; ++i)
    {
        idx = block.index[i];
        if (block.scLeft != nullptr)
        {
            const float sl = block.scLeft[i], sr = block.scRight[i];
            put(scope_channel::scLeft, idx, sl);
            put(scope_channel::scRight, idx, sr);
            put(scope_channel::scMid, idx, 0.5f * (sl + sr));
            put(scope_channel::scSide, idx, 0.5f * (sl - sr));
        }
        if (block.showTrigger)
        {
            constexpr int lane = scope_channel::triggerEnvelope;
            put(lane, block.envelopeIndex[i],
                block.triggerEnvelope != nullptr ? block.triggerEnvelope[i] : 0.0f);
            const float mark = 2.0f * (float)block.triggerMarks[i];
            put(lane, idx, get(lane, idx) - mark);
            // The second half of a mark at the last index wraps to the first.
            const int next = idx + 1 < kestrun_limits::scopeLength ? idx + 1 : 0;
            put(lane, next, get(lane, next) + mark);
        }
        if (block.dynaLevel != nullptr)
            put(scope_channel::dynaLevel, idx, 2.0f * block.dynaLevel[i] - 1.0f);
        const float l = block.left[i], r = block.right[i];
        const float main[4] = {l, r, 0.5f * (l + r), 0.5f * (l - r)};
        // Each sum channel adds the main and side-chain channels of the same view.
        for (int c = 0; c < 4; ++c)
        {
            put(scope_channel::mainLeft + c, idx, main[c]);
            put(scope_channel::sumLeft + c, idx, main[c] + get(scope_channel::scLeft + c, idx));
        }
    }
    return idx;
}

// numSamples samples from sample `first` of the block into consecutive history entries from
// `start`: one loop per kind of channel. The entries of the run are distinct, so each is written
// once, and a sum reads the side-chain entry this run wrote for the same sample, as sample by
// sample.
void feedRun(SCOPE_SAMPLE (*history)[kestrun_limits::scopeLength], const SCOPE_BLOCK& block,
             int first, int start, int numSamples)
{
    constexpr auto relaxed = std::memory_order_relaxed;
    // Entries addressed as history[channel][start + i]: one base, each channel a fixed offset.
    auto put = [history, start](int channel, int i, float value)
    { history[channel][start + i].store(value, relaxed); };
    auto get = [history, start](int channel, int i)
    { return history[channel][start + i].load(relaxed); };
    if (block.scLeft != nullptr)
    {
        const float* sl = block.scLeft + first;
        const float* sr = block.scRight + first;
        for (int i = 0; i < numSamples; ++i)
        {
            put(scope_channel::scLeft, i, sl[i]);
            put(scope_channel::scRight, i, sr[i]);
            put(scope_channel::scMid, i, 0.5f * (sl[i] + sr[i]));
            put(scope_channel::scSide, i, 0.5f * (sl[i] - sr[i]));
        }
    }
    if (block.dynaLevel != nullptr)
    {
        const float* level = block.dynaLevel + first;
        for (int i = 0; i < numSamples; ++i)
            put(scope_channel::dynaLevel, i, 2.0f * level[i] - 1.0f);
    }
    const float* left = block.left + first;
    const float* right = block.right + first;
    for (int i = 0; i < numSamples; ++i)
    {
        const float l = left[i], r = right[i];
        const float values[4] = {l, r, 0.5f * (l + r), 0.5f * (l - r)};
        for (int c = 0; c < 4; ++c)
        {
            put(scope_channel::mainLeft + c, i, values[c]);
            put(scope_channel::sumLeft + c, i, values[c] + get(scope_channel::scLeft + c, i));
        }
    }
}
} // namespace

int feedScope(SCOPE_SAMPLE (*history)[kestrun_limits::scopeLength], const SCOPE_BLOCK& block)
{
    if (block.showTrigger)
        return feedBySample(history, block);
    // The scope clock's indices run up by one per sample between its wraps: runs of
    // consecutive entries, each written channel by channel.
    int idx = -1;
    for (int i = 0; i < block.numSamples;)
    {
        const int start = block.index[i];
        int length = 1;
        while (i + length < block.numSamples && block.index[i + length] == start + length)
            ++length;
        feedRun(history, block, i, start, length);
        idx = start + length - 1;
        i += length;
    }
    return idx;
}
