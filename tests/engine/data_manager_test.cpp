#include "support/engine_fixture.h"
#include <gtest/gtest.h>

TEST(DataManager, NewInstanceStartsWithTheFactoryProgram)
{
    auto d = makeEngine();
    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(d->curves[i].isOn.load(), i == 5) << "only the first LFO curve starts on";
        EXPECT_EQ(d->curves[i].kind, i);
        EXPECT_EQ(d->curves[i].dryWetScale, &d->dryWetApplied);
    }
    const auto& volRoute = d->lfos.lfo[0].routes[MOD_VOL];
    EXPECT_TRUE(volRoute.affects);
    EXPECT_FLOAT_EQ(volRoute.vmin, 0.0f);
    EXPECT_FLOAT_EQ(volRoute.vmax, 1.0f);
    EXPECT_TRUE(d->mono.load());
    EXPECT_TRUE(d->keystrokes);
    EXPECT_TRUE(d->optiRepaint);
    EXPECT_TRUE(d->sidechainAvailable.load());
    EXPECT_FALSE(d->removeLatency.load());
    EXPECT_EQ(d->lastSizeX, 800);
    EXPECT_EQ(d->lastSizeY, 600);
    EXPECT_EQ(d->currentCurve, &d->curves[5]);
    EXPECT_EQ(d->modMatrix.numSources, 4);
    EXPECT_EQ(d->modMatrix.sources[0], &d->lfos.lfo[0]);
    EXPECT_EQ(d->modMatrix.sources[3], &d->envFollower);
}

TEST(DataManager, InitTreeHoldsTheConstructedState)
{
    auto d = makeEngine();
    EXPECT_EQ(d->pgm.initTree.getType(), KEYS::init_node);
    EXPECT_TRUE(d->pgm.initTree.getChildWithName(KEYS::main)
                    .isEquivalentTo(d->pgm.pgmTree.getChildWithName(KEYS::main)));
    auto slots = d->pgm.initTree.getChildWithName(KEYS::switcher);
    ASSERT_TRUE(slots.isValid());
    EXPECT_EQ(slots.getNumChildren(), 12);
}

TEST(DataManager, PrepareClampsTheHostTempoAndResizesOnlyWhenNeeded)
{
    auto d = makeEngine();
    d->clocks.clocks[0].bpm = 10.0;
    d->clocks.clocks[1].setTempo(90.0);
    d->prepare({48000.0, 512, 2});
    EXPECT_DOUBLE_EQ(d->clocks.clocks[0].bpm, 20.0);
    EXPECT_DOUBLE_EQ(d->clocks.clocks[2].bpm, 20.0);
    EXPECT_DOUBLE_EQ(d->clocks.clocks[1].bpm, 90.0) << "the scope's Hz clock keeps its own tempo";
    EXPECT_DOUBLE_EQ(d->clocks.clocks[4].cycleSamples, 4.0 * d->clocks.clocks[4].samplesPerBeat);
    EXPECT_EQ(d->dryBuffer.getNumSamples(), 512);
    EXPECT_EQ(d->triggerFilter.analysis.getNumSamples(), 512);

    const float* before = d->dryBuffer.getReadPointer(0);
    d->prepare({44100.0, 512, 2});
    EXPECT_EQ(d->dryBuffer.getReadPointer(0), before) << "same sizes keep the same storage";
}

TEST(DataManager, RepaintWithoutEditorDoesNothing)
{
    auto d = makeEngine();
    d->gui.repaintAll();
    SUCCEED();
}
