/*
 * Derives the meter's attack, release and hold from a sample rate and clears its per-channel
 * state.
 */
#include "engine/env_detector.h"
#include <cmath>

void ENV_DETECTOR::setTimes(double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    // Coefficients that fall to 1 % over the set time.
    attackCoef = std::pow(0.01, 1.0 / (sampleRate * attackMs * 0.001));
    releaseCoef = std::pow(0.01, 1.0 / (sampleRate * releaseMs * 0.001));
    // Truncated: 600 ms at 44100 Hz gives 26460.
    holdSamples = (int64_t)(holdMs * 0.001 * sampleRate);
    for (int c = 0; c < 2; ++c)
    {
        env[c] = 0.0f;
        peak[c] = 0.0f;
        holdCount[c] = 0;
    }
    publish();
}
