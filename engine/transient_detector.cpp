#include "engine/transient_detector.h"

void TRANSIENT_DETECTOR::prepare(double sampleRate)
{
    const juce::dsp::ProcessSpec spec{sampleRate, 4096, 1};
    fast.prepare(spec);
    slow.prepare(spec);
    fast.setAttackTime(0.0001f);
    fast.setReleaseTime(releaseMs);
    slow.setAttackTime(10.0f);
    slow.setReleaseTime(releaseMs);
}
