#pragma once
// Fixed-capacity delay rings and the per-sample MIDI note records of a block.

#include <algorithm>
#include <cstdint>

struct MIDI_EVENT
{
    uint8_t noteOn = 0;
    uint8_t note = 0;
    uint8_t channel = 1;
};

// A delay of length - 1 samples (length 0 passes the input through). The element type is float,
// uint8_t or MIDI_EVENT; a fresh or cleared ring holds default-constructed elements.
template <typename T> struct DELAY_RING
{
    static constexpr int capacity = 20480;

    // A new length restarts the ring empty: replaying what was stored for another length would
    // send stale notes, triggers or levels out at the wrong time. [audio]
    void setLength(int newLength)
    {
        newLength = std::clamp(newLength, 0, capacity);
        if (newLength == length)
            return;
        length = newLength;
        write = 0;
        read = 0;
        std::fill(data, data + capacity, T{});
    }

    int length = 0;
    int write = 0;
    int read = 0;
    T data[capacity] = {};
    T out[capacity] = {};
};

// Pushes count values through the ring; out[0..count-1] then holds the delayed block. Each
// sample is written before the oldest one is read, so the delay is length - 1 samples whatever
// the block size, also for blocks as long as the ring or longer. [audio]
template <typename T> void delayRingPush(DELAY_RING<T>& ring, const T* src, int count)
{
    count = std::clamp(count, 0, DELAY_RING<T>::capacity);
    if (ring.length <= 0)
    {
        std::copy(src, src + count, ring.out);
        return;
    }
    const int length = ring.length;
    int write = ring.write;
    for (int i = 0; i < count; ++i)
    {
        ring.data[write] = src[i];
        int read = write + 1;
        if (read >= length)
            read = 0;
        ring.out[i] = ring.data[read];
        ring.read = read;
        write = read;
    }
    ring.write = write;
}
