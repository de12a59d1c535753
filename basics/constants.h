#pragma once
// Small numeric helpers shared by the engine and the editor.

#include "basics/keys.h"
#include "basics/roles.h"
#include <atomic>
#include <cstdint>
#include <cstring>

// A byte flag raised by one thread and polled (read and cleared) by another.
using BYTE_FLAG = std::atomic<uint8_t>;

inline void raise(BYTE_FLAG& flag)
{
    flag.store(1, std::memory_order_relaxed);
}
// Reads and clears in one step, so a raise between the read and the clear is never lost.
inline bool takeFlag(BYTE_FLAG& flag)
{
    return flag.exchange(0, std::memory_order_relaxed) != 0;
}

// Cycle length in beats of a sync choice; the caller keeps index within the table.
inline float getSyncValue(int index)
{
    return syncRateBeats[index];
}

inline int findSyncBeatIndex()
{
    for (int i = 0; i < kestrun_limits::syncRateCount; ++i)
        if (syncRateBeats[i] == 1.0f)
            return i;
    return 0;
}

inline const int defaultSyncIndex = findSyncBeatIndex();

// fastapprox (Paul Mineiro): cheap exponentials and logarithms for per-sample and per-bin use.
inline float fastPow2(float p)
{
    const float offset = p < 0.0f ? 1.0f : 0.0f;
    const float clipp = p < -126.0f ? -126.0f : p;
    const int w = (int)clipp;
    const float z = clipp - (float)w + offset;
    const float scaled =
        (clipp + 121.27405548095703f + 27.728023529052734f / (4.842525482177734f - z) -
         1.4901291131973267f * z) *
        8388608.0f;
    const auto bits = (uint32_t)(int64_t)scaled;
    float result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

inline float fastExp(float x)
{
    return fastPow2(1.4426950216293335f * x);
}

inline float fastLog2(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const uint32_t mantissaBits = (bits & 0x007FFFFFu) | 0x3F000000u;
    float m;
    std::memcpy(&m, &mantissaBits, sizeof m);
    const float y = (float)bits * 1.1920928955078125e-7f;
    return y - 124.22551727294922f - 1.4980303049087524f * m -
           1.7258800268173218f / (0.35208871960639954f + m);
}

// The version text "1.1.04" without dots.
inline constexpr int kestrunVersionNumber = 1104;
