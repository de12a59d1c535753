#include "support/play_head_stub.h"
#include "support/processor_fixture.h"
#include <gtest/gtest.h>
#include <cmath>

namespace
{
// RMS of the left output over the last half of a render of a quiet 441 Hz sine, shaper on.
double shapedLevel(bool driveRouted)
{
    auto p = makeProcessor(44100.0, 512);
    auto& d = p->data;
    PlayHeadStub head;
    p->setPlayHead(&head);
    d.curves[4].isOn = true;
    auto& routes = d.lfos.lfo[0].routes;
    routes[MOD_VOL].affects = false;
    // vmin = vmax = 1: the Drive sum is +1 whatever the LFO's value.
    routes[MOD_DRIVE].affects = driveRouted;
    routes[MOD_DRIVE].vmin = 1.0f;
    routes[MOD_DRIVE].vmax = 1.0f;
    d.modMatrix.refresh();

    double sum = 0.0;
    int counted = 0;
    for (int block = 0; block < 40; ++block)
    {
        juce::AudioBuffer<float> buffer(4, 512);
        buffer.clear();
        for (int i = 0; i < 512; ++i)
        {
            const float x = 0.005f * (float)std::sin(2.0 * juce::MathConstants<double>::pi * 441.0 *
                                                     (block * 512 + i) / 44100.0);
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        juce::MidiBuffer midi;
        p->processBlock(buffer, midi);
        head.advance(512);
        if (block >= 20)
            for (int i = 0; i < 512; ++i, ++counted)
                sum += (double)buffer.getSample(0, i) * buffer.getSample(0, i);
    }
    p->setPlayHead(nullptr);
    return std::sqrt(sum / counted);
}
} // namespace

TEST(ShaperRouting, DriveRoutedAtFullAddsTwelveDecibels)
{
    const double plain = shapedLevel(false);
    const double driven = shapedLevel(true);
    ASSERT_GT(plain, 0.0);
    // A quiet signal stays on the curve's straight part near zero, so +1 Drive reads as +12 dB;
    // the tolerance covers the curve's slight bend there.
    EXPECT_NEAR(20.0 * std::log10(driven / plain), 12.0, 1.5);
}
