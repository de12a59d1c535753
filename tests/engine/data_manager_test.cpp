#include "support/engine_fixture.h"
#include <gtest/gtest.h>
#include <cstddef>
#include <thread>

TEST(DataManager, NewInstanceStartsWithTheFactoryProgram)
{
    auto d = makeEngine();
    for (int i = 0; i < curve_role::count; ++i)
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
    EXPECT_EQ(d->currentCurve, &d->curves[curve_role::lfo1]);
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
    EXPECT_EQ(slots.getNumChildren(), kestrun_limits::slotCount);
}

TEST(DataManager, PrepareClampsTheHostTempoAndResizesOnlyWhenNeeded)
{
    auto d = makeEngine();
    d->clocks.clocks[clock_role::host].bpm = 10.0;
    d->clocks.clocks[clock_role::scopeHz].setTempo(90.0);
    d->prepare({48000.0, 512, 2});
    EXPECT_DOUBLE_EQ(d->clocks.clocks[clock_role::host].bpm, 20.0);
    EXPECT_DOUBLE_EQ(d->clocks.clocks[clock_role::lfo1].bpm, 20.0);
    EXPECT_DOUBLE_EQ(d->clocks.clocks[clock_role::scopeHz].bpm, 90.0)
        << "the scope's Hz clock keeps its own tempo";
    EXPECT_DOUBLE_EQ(d->clocks.clocks[clock_role::recorder].cycleSamples,
                     4.0 * d->clocks.clocks[clock_role::recorder].samplesPerBeat);
    EXPECT_EQ(d->dryBuffer.getNumSamples(), 512);
    EXPECT_EQ(d->triggerFilter.analysis.getNumSamples(), 512);

    const float* before = d->dryBuffer.getReadPointer(0);
    d->prepare({44100.0, 512, 2});
    EXPECT_EQ(d->dryBuffer.getReadPointer(0), before) << "same sizes keep the same storage";
}

// repaintAll reaches the installed repaint function only with an editor linked and only on the
// message thread (a MIDI slot load calls it from the audio thread).
TEST(DataManager, RepaintReachesALinkedEditorOnlyOnTheMessageThread)
{
    static int repaints = 0;
    const auto previous = GUI_LINKS::repaintLinked;
    GUI_LINKS::repaintLinked = [](GUI_LINKS&) { ++repaints; };
    auto d = makeEngine();

    repaints = 0;
    d->gui.repaintAll();
    EXPECT_EQ(repaints, 0) << "no editor linked";

    // Never dereferenced: the installed function only counts.
    alignas(std::max_align_t) char standIn[1];
    d->gui.cvEditor = reinterpret_cast<CV_EDITOR*>(standIn);
    std::thread([&d] { d->gui.repaintAll(); }).join();
    EXPECT_EQ(repaints, 0) << "another thread";
    d->gui.repaintAll();
    EXPECT_EQ(repaints, 1) << "the message thread with an editor linked";

    d->gui.cvEditor = nullptr;
    GUI_LINKS::repaintLinked = previous;
}
