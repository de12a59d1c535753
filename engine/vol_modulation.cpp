/*
 * Smooths each clamped routed gain with a one-pole filter, writes it back into gains and scales
 * left and any right channel.
 */
#include "engine/vol_modulation.h"
#include "basics/numeric.h"

void applyVolModulation(float* gains, float* left, float* right, int n, float smooth, float& gain)
{
    for (int i = 0; i < n; ++i)
    {
        const float target = clamp01(gains[i]);
        gain = (1.0f - smooth) * target + smooth * gain;
        gains[i] = gain;
        left[i] *= gain;
        if (right != nullptr)
            right[i] *= gain;
    }
}
