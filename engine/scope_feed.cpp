#include "engine/scope_feed.h"

int feedScope(float (*history)[kestrun_limits::scopeLength], const SCOPE_BLOCK& block)
{
    auto* h = history;
    int idx = -1;
    for (int i = 0; i < block.numSamples; ++i)
    {
        idx = block.index[i];
        if (block.scLeft != nullptr)
        {
            const float sl = block.scLeft[i], sr = block.scRight[i];
            h[scope_channel::scLeft][idx] = sl;
            h[scope_channel::scRight][idx] = sr;
            h[scope_channel::scMid][idx] = 0.5f * (sl + sr);
            h[scope_channel::scSide][idx] = 0.5f * (sl - sr);
        }
        if (block.showTrigger)
        {
            auto* lane = h[scope_channel::triggerEnvelope];
            lane[block.envelopeIndex[i]] =
                block.triggerEnvelope != nullptr ? block.triggerEnvelope[i] : 0.0f;
            const float mark = 2.0f * (float)block.triggerMarks[i];
            lane[idx] -= mark;
            // The second half of a mark at the last index wraps to the first.
            lane[idx + 1 < kestrun_limits::scopeLength ? idx + 1 : 0] += mark;
        }
        if (block.dynaLevel != nullptr)
            h[scope_channel::dynaLevel][idx] = 2.0f * block.dynaLevel[i] - 1.0f;
        const float l = block.left[i], r = block.right[i];
        const float main[4] = {l, r, 0.5f * (l + r), 0.5f * (l - r)};
        // Each sum channel adds the main and side-chain channels of the same view.
        for (int c = 0; c < 4; ++c)
        {
            h[scope_channel::mainLeft + c][idx] = main[c];
            h[scope_channel::sumLeft + c][idx] = main[c] + h[scope_channel::scLeft + c][idx];
        }
    }
    return idx;
}
