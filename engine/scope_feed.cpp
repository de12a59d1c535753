#include "engine/scope_feed.h"

int feedScope(SCOPE_SAMPLE (*history)[kestrun_limits::scopeLength], const SCOPE_BLOCK& block)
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
