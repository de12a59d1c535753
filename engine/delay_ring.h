#pragma once
// Fixed-capacity delay rings and the per-sample MIDI note records of a block.

#include <cstdint>

struct MIDI_EVENT
{
    uint8_t noteOn = 0;
    uint8_t note = 0;
    uint8_t channel = 1;
};

template <typename T>
struct DELAY_RING
{
    static constexpr int capacity = 20480;

    int length = 0;
    int write = 0;
    int read = 0;
    T data[capacity] = {};
    T out[capacity] = {};
};
