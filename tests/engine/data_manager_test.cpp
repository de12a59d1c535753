/*
 * These tests check the engine's data manager: its factory defaults on construction, and how
 * global dry/wet and bypass feed each curve's effective amount. They also check that each
 * modulation source reaches its fixed place in the matrix, that the init tree captures the
 * constructed state, that prepare clamps the host tempo and reuses buffers, and that editor
 * repaints are gated by thread. Every test builds a fresh engine with makeEngine and reads its
 * fields directly.
 */
#include "basics/keys.h"
#include "core/pgm_manager.h"
#include "support/engine_fixture.h"
#include <gtest/gtest.h>
#include <cstddef>
#include <functional>
#include <thread>

TEST(DataManager, NewInstanceStartsWithTheFactoryProgram)
{
    auto d = makeEngine();
    for (int i = 0; i < curve_role::count; ++i)
    {
        SCOPED_TRACE(i);
        // Index 5 is the first LFO's curve, the one shown first.
        EXPECT_EQ(d->curves[i].isOn.load(), i == 5) << "only the first LFO curve starts on";
        EXPECT_EQ(d->curves[i].kind, i);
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
    EXPECT_EQ(d->lastSizeX.load(), 800);
    EXPECT_EQ(d->lastSizeY.load(), 600);

    // The curve shown first is LFO 1's: a curve undo step records that curve and no other.
    d->curves[curve_role::lfo1].isOn = false;
    d->curves[curve_role::phase].isOn = true;
    // The stored curve undo step records the LFO 1 curve only.
    d->pgm.storeState(KIND_CURVE);
    const auto curves = d->pgm.pgmTree.getChildWithName(KEYS::main).getChildWithName(KEYS::curves);
    // The LFO 1 curve was switched off before the store, and the tree shows it off.
    EXPECT_FALSE(
        (bool)curves.getChildWithName(KEYS::cv[curve_role::lfo1]).getProperty(KEYS::IS_ON));
    // The phase curve was switched on, yet its node reads false: its state was not recorded in
    // this step.
    EXPECT_FALSE(
        (bool)curves.getChildWithName(KEYS::cv[curve_role::phase]).getProperty(KEYS::IS_ON));
}

TEST(DataManager, GlobalDryWetAndBypassScaleEveryCurvesAmount)
{
    auto d = makeEngine();
    struct Row
    {
        const char* name;
        float global;
        bool bypass;
        float expected;
    };
    // The expected amount is the global dry/wet, or 0 under bypass. The last row checks that
    // leaving bypass restores the scaling.
    const Row rows[] = {{"full", 1.0f, false, 1.0f},
                        {"half", 0.5f, false, 0.5f},
                        {"bypassed", 0.5f, true, 0.0f},
                        {"back on", 0.25f, false, 0.25f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        d->dryWetGlobal = row.global;
        d->bypass = row.bypass;
        // The applied amount changes only after this call, not when the two fields are assigned.
        d->updateDryWetApplied();
        for (int i = 0; i < curve_role::count; ++i)
            EXPECT_FLOAT_EQ(d->curves[i].effectiveAmount(), row.expected) << "curve " << i;
    }
}

TEST(DataManager, EachModulationSourceReachesTheMatrixInItsPlace)
{
    auto d = makeEngine();
    struct Row
    {
        const char* name;
        Tmods* source;
        std::function<void(bool)> switchOn;
        int place;
    };
    const Row rows[] = {
        {"LFO 1", &d->lfos.lfo[0], [&](bool on) { d->curves[curve_role::lfo1].isOn = on; }, 0},
        {"LFO 2", &d->lfos.lfo[1], [&](bool on) { d->curves[curve_role::lfo2].isOn = on; }, 1},
        {"recorder", &d->recorder, [&](bool on) { d->recorder.on = on; }, 2},
        {"envelope follower", &d->envFollower, [&](bool on) { d->envFollower.on = on; }, 3},
    };
    // All sources are switched off first, so each row's route is the only active one.
    for (const auto& row : rows)
        row.switchOn(false);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        row.switchOn(true);
        row.source->route(MOD_CUTOFF).affects = true;
        d->modMatrix.refresh();

        EXPECT_TRUE(d->modMatrix.isDestinationActive(MOD_CUTOFF));
        const auto list = d->modMatrix.routeList(MOD_CUTOFF);
        ASSERT_EQ(list.count, 1);
        EXPECT_EQ(list.source[0], row.place);

        // Undoing both the route and the switch leaves the next row with only its own source.
        row.source->route(MOD_CUTOFF).affects = false;
        row.switchOn(false);
    }
    d->modMatrix.refresh();
    // Once every route has been removed and the matrix refreshed, the destination is no longer
    // active.
    EXPECT_FALSE(d->modMatrix.isDestinationActive(MOD_CUTOFF));
}

TEST(DataManager, InitTreeHoldsTheConstructedState)
{
    auto d = makeEngine();
    EXPECT_EQ(d->pgm.initTree.getType(), KEYS::init_node);
    EXPECT_TRUE(d->pgm.initTree.getChildWithName(KEYS::main)
                    .isEquivalentTo(d->pgm.pgmTree.getChildWithName(KEYS::main)));
    auto slots = d->pgm.initTree.getChildWithName(KEYS::switcher);
    ASSERT_TRUE(slots.isValid());
    // The switcher node holds one child per slot.
    EXPECT_EQ(slots.getNumChildren(), kestrun_limits::slotCount);
}

TEST(DataManager, PrepareClampsTheHostTempoAndResizesOnlyWhenNeeded)
{
    auto d = makeEngine();
    // A host tempo of 10 bpm is below the floor, so prepare raises it to 20.
    d->clocks.clocks[clock_role::host].bpm = 10.0;
    d->clocks.clocks[clock_role::scopeHz].setTempo(90.0);
    d->prepare({48000.0, 512, 2});
    EXPECT_DOUBLE_EQ(d->clocks.clocks[clock_role::host].bpm, 20.0);
    EXPECT_DOUBLE_EQ(d->clocks.clocks[clock_role::lfo1].bpm, 20.0);
    EXPECT_DOUBLE_EQ(d->clocks.clocks[clock_role::scopeHz].bpm, 90.0)
        << "the scope's Hz clock keeps its own tempo";
    // The recorder's cycle is four beats long.
    EXPECT_DOUBLE_EQ(d->clocks.clocks[clock_role::recorder].cycleSamples,
                     4.0 * d->clocks.clocks[clock_role::recorder].samplesPerBeat);
    EXPECT_EQ(d->dryBuffer.getNumSamples(), 512);
    EXPECT_EQ(d->triggerFilter.analysis.getNumSamples(), 512);

    const float* before = d->dryBuffer.getReadPointer(0);
    d->prepare({44100.0, 512, 2});
    // Preparing again with the same block size and channel count keeps the existing buffer
    // storage.
    EXPECT_EQ(d->dryBuffer.getReadPointer(0), before) << "same sizes keep the same storage";
}

// repaintAll reaches the installed repaint function only with an editor linked and only on the
// message thread (a MIDI slot load calls it from the audio thread).
TEST(DataManager, RepaintReachesALinkedEditorOnlyOnTheMessageThread)
{
    // The lambda captures nothing, so it can be assigned as a plain function; it therefore counts
    // through a static instead.
    static int repaints = 0;
    const auto previous = GUI_LINKS::repaintLinked;
    GUI_LINKS::repaintLinked = [](GUI_LINKS&) { ++repaints; };
    auto d = makeEngine();

    repaints = 0;
    d->gui.repaintAll();
    EXPECT_EQ(repaints, 0) << "no editor linked";

    // Never dereferenced: the installed function only counts.
    alignas(std::max_align_t) char standIn[1];
    // A non-null pointer is enough to count as a linked editor.
    d->gui.cvEditor = reinterpret_cast<CV_EDITOR*>(standIn);
    // A call from a separate thread must not reach the repaint function.
    std::thread([&d] { d->gui.repaintAll(); }).join();
    EXPECT_EQ(repaints, 0) << "another thread";
    d->gui.repaintAll();
    EXPECT_EQ(repaints, 1) << "the message thread with an editor linked";

    d->gui.cvEditor = nullptr;
    GUI_LINKS::repaintLinked = previous;
}
