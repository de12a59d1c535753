#include "support/processor_fixture.h"
#include "support/signals.h"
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
    d.curves[curve_role::shaper].isOn = true;
    auto& routes = d.lfos.lfo[0].routes;
    routes[MOD_VOL].affects = false;
    // vmin = vmax = 1: the Drive sum is +1 whatever the LFO's value.
    routes[MOD_DRIVE].affects = driveRouted;
    routes[MOD_DRIVE].vmin = 1.0f;
    routes[MOD_DRIVE].vmax = 1.0f;
    d.modMatrix.refresh();

    const auto out = renderBlocks(*p, signals::sine(40 * 512, 441.0, 44100.0, 0.005f), 512, &head);
    double sum = 0.0;
    int counted = 0;
    for (size_t i = 20 * 512; i < out.left.size(); ++i, ++counted)
        sum += (double)out.left[i] * out.left[i];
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

// While the shaper runs, its Drive and Shaper histories take one value per sample whether or not
// anything is routed to them: 1.0 for an idle Drive, and the curve's effective amount.
TEST(ShaperRouting, DriveAndShaperHistoriesRunWithOrWithoutRoutes)
{
    struct Row
    {
        const char* name;
        bool routed;
        float expectedDrive, expectedShaper;
    };
    // Routed rows: Drive at 0 reads (0 + 1) / 2; Shaper at 0.5 times the curve's dry/wet 0.5.
    const Row rows[] = {{"nothing routed", false, 1.0f, 0.5f},
                        {"Drive at 0 and Shaper at 0.5 routed", true, 0.5f, 0.25f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto p = makeProcessor(44100.0, 512);
        auto& d = p->data;
        PlayHeadStub head;
        p->setPlayHead(&head);
        d.curves[curve_role::shaper].isOn = true;
        d.curves[curve_role::shaper].dryWet = 0.5f;
        auto& routes = d.lfos.lfo[0].routes;
        routes[MOD_VOL].affects = false;
        routes[MOD_DRIVE] = {row.routed, 0.0f, 0.0f};
        routes[MOD_SHAPER] = {row.routed, 0.5f, 0.5f};
        d.modMatrix.refresh();

        constexpr int blocks = 8; // one history entry per 512 samples
        for (int block = 0; block < blocks; ++block)
        {
            processSilence(*p, 512);
            head.advance(512);
        }
        p->setPlayHead(nullptr);
        for (auto [dest, expected] :
             {std::pair{MOD_DRIVE, row.expectedDrive}, std::pair{MOD_SHAPER, row.expectedShaper}})
        {
            const auto& history = d.modHistory[dest];
            ASSERT_EQ(history.writeIndex.load(), blocks) << dest;
            for (int i = 0; i < blocks; ++i)
                EXPECT_FLOAT_EQ(history.ring[(size_t)i].load(), expected) << dest << " " << i;
        }
    }
}
