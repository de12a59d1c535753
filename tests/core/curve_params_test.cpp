// Host parameters that switch the frequency curves or move the cutoff rebuild their tables
// inside the callback; the other curve switches touch no table. Switching a modulation source
// reaches the matrix's route lists at once.

#include "support/processor_fixture.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <thread>

namespace
{
void hostSets(juce::AudioProcessorParameter& param, float normalised)
{
    // Host automation arrives off the message thread.
    std::thread([&] { param.setValueNotifyingHost(normalised); }).join();
}

void setLevel(CV_CURVE& c, float y)
{
    for (auto& p : c.points)
        p.y = y;
    c.refresh();
}
} // namespace

TEST(CurveParameters, SwitchesAndCutoffRebuildTheirTables)
{
    auto p = makeProcessor();
    auto& d = p->data;
    setLevel(d.curves[curve_role::phase], 1.0f);
    setLevel(d.curves[curve_role::freq], 1.0f);
    setLevel(d.curves[curve_role::corr], 1.0f);
    ASSERT_FLOAT_EQ(d.curveTables.live().phase[300], 0.0f) << "off: no rotation";

    struct Row
    {
        const char* name;
        juce::AudioProcessorParameter* param;
        float value;
        std::function<bool()> rebuilt;
    } rows[] = {
        {"cv_phase_on", p->cvPhaseOnParam, 1.0f,
         [&] { return d.curveTables.live().phase[300] == d.fftSettings.pi; }},
        {"cv_corr_on", p->cvCorrOnParam, 1.0f,
         [&] { return d.curveTables.live().corr[300] == 1.0f; }},
        {"cv_freq_on", p->cvFreqOnParam, 1.0f,
         [&] { return d.curveTables.live().mag[300] > 7.9f; }},
        {"cutoff", p->cutoffParam, 0.0f, [&] { return d.fftSettings.cutoffFader.load() == -1.0f; }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const int builds = d.curveTables.curveBuilds.load();
        hostSets(*row.param, row.value);
        EXPECT_EQ(d.curveTables.curveBuilds.load(), builds + 1);
        EXPECT_TRUE(row.rebuilt());
    }

    const int builds = d.curveTables.curveBuilds.load();
    hostSets(*p->cvDynaOnParam, 1.0f);
    hostSets(*p->cvLfo2OnParam, 1.0f);
    EXPECT_EQ(d.curveTables.curveBuilds.load(), builds)
        << "dynamics and LFO switches touch no table";
}

TEST(CurveParameters, CutoffMovesTheMagnitudeCurve)
{
    auto p = makeProcessor();
    auto& d = p->data;
    d.curves[curve_role::freq].isOn = true;
    // A ramp: each bin reads back (through the gain mapping) where it sampled the curve.
    auto& c = d.curves[curve_role::freq];
    for (auto& pt : c.points)
        pt.y = pt.x;
    c.points[0].segType = CV_LINEAR;
    c.points[3].segType = CV_LINEAR;
    c.refresh();

    const int bin = 1000;
    const float x = d.fftSettings.xTable[bin];
    hostSets(*p->cutoffParam, 1.0f); // cutoff +1: the curve moves up by half the axis
    EXPECT_NEAR(d.curveTables.live().mag[bin], d.curveGainFromValue(x - 0.5f), 1e-5f);
    hostSets(*p->cutoffParam, 0.0f); // cutoff -1
    EXPECT_NEAR(d.curveTables.live().mag[bin], d.curveGainFromValue(std::min(1.0f, x + 0.5f)),
                1e-5f);
}

TEST(SourceParameters, SwitchingASourceOnOrOffReachesTheModulationMatrix)
{
    auto p = makeProcessor();
    auto& d = p->data;
    auto& matrix = d.modMatrix;
    // Every source routed to the volume and switched off: nothing modulates it.
    for (int s = 0; s < matrix.numSources; ++s)
        matrix.sources[(size_t)s]->routes[MOD_VOL].affects = true;
    for (auto* source : {&d.lfos.lfo[0], &d.lfos.lfo[1]})
        source->curve->isOn = false;
    d.recorder.on = false;
    d.envFollower.on = false;
    matrix.refresh();
    ASSERT_EQ(matrix.routeList(MOD_VOL).count, 0);

    struct Row
    {
        const char* name;
        juce::AudioProcessorParameter* param;
        int source;
    } rows[] = {{"cv_lfo1_on", p->cvLfo1OnParam, 0},
                {"cv_lfo2_on", p->cvLfo2OnParam, 1},
                {"recorder_on", p->recorderOnParam, 2},
                {"env_follower_on", p->envFollowerOnParam, 3}};
    auto routes = [&](int source)
    {
        const auto list = matrix.routeList(MOD_VOL);
        return std::find(list.source, list.source + list.count, source) != list.source + list.count;
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        hostSets(*row.param, 1.0f);
        EXPECT_TRUE(routes(row.source)) << "switched on by the host: it modulates at once";
        hostSets(*row.param, 0.0f);
        EXPECT_FALSE(routes(row.source)) << "switched off: it stops at once";
    }
}
