#pragma once
// The scope history's writer: one block of the output, the side-chain, the LFO trigger lane and
// the dynamics level, each sample at the place the scope's clock gives it.

#include "basics/roles.h"
#include <atomic>
#include <cstdint>

// One sample of the scope history. The audio thread writes the history while the editor draws
// it, without a lock: relaxed loads and stores of single floats (a paint may show samples of two
// blocks, which the scope accepts).
using SCOPE_SAMPLE = std::atomic<float>;
static_assert(SCOPE_SAMPLE::is_always_lock_free && sizeof(SCOPE_SAMPLE) == sizeof(float),
              "the scope history is plain floats accessed atomically");

// What one block writes; the per-sample arrays hold numSamples entries.
struct SCOPE_BLOCK
{
    int numSamples = 0;
    // Each sample's place in the history (the scope clock's readIndexFromMark).
    const int* index = nullptr;
    const float* left = nullptr; // the main output
    const float* right = nullptr;
    // The side-chain, delayed by the total latency; null without one, which leaves its channels
    // as they were.
    const float* scLeft = nullptr;
    const float* scRight = nullptr;
    // The trigger lane, written when showTrigger: the detector's envelope (null draws 0) at
    // envelopeIndex (the scope clock's readIndex), and the shown LFO's delayed restart marks as
    // a dip at the sample and a peak at the next.
    bool showTrigger = false;
    const int* envelopeIndex = nullptr;
    const float* triggerEnvelope = nullptr;
    const uint8_t* triggerMarks = nullptr;
    // The dynamics' level, 0..1, drawn as -1..1; null leaves its channel as it was.
    const float* dynaLevel = nullptr;
};

// Writes the block into the fourteen history channels (scope_channel): left, right, mid and side
// of the main output and of the side-chain, their sums, and the two lanes. Returns the last
// index written, or -1 for an empty block. [audio]
int feedScope(SCOPE_SAMPLE (*history)[kestrun_limits::scopeLength], const SCOPE_BLOCK& block);
