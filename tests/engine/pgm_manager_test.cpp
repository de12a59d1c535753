/*
 * Tests the program-state manager of an engine built by makeEngine. storeUndoStep writes engine
 * values into the pgmTree value tree, either the whole program or one section chosen by its kind,
 * and loadState reads the tree back into the engine, refusing or clamping values it cannot use.
 * The later cases drive the undo manager: each storeUndoStep opens a gesture, undo and redo
 * restore the engine from the recorded tree, and initProgram resets the instance as one undoable
 * step. Each test builds its own engine, so no state carries from one test to the next.
 */
#include "support/engine_fixture.h"
#include <gtest/gtest.h>
#include <limits>

namespace
{
// Returns the tree's main child; when the tree has none, JUCE gives back an invalid ValueTree
// instead of failing, so callers must not assume main exists.
juce::ValueTree mainOf(DATA_MANAGER& d)
{
    return d.pgm.pgmTree.getChildWithName(KEYS::main);
}
// Looks up one section, such as master or input, under main; on an invalid main the lookup also
// yields an invalid tree.
juce::ValueTree sectionOf(DATA_MANAGER& d, const juce::Identifier& type)
{
    return mainOf(d).getChildWithName(type);
}
} // namespace

TEST(StateManager, FullStoreWritesTheTreeLayout)
{
    auto d = makeEngine();
    auto& root = d->pgm.pgmTree;
    EXPECT_EQ(root.getType(), KEYS::pgm_node);
    // The version number written by a full store is checked as an exact value.
    EXPECT_EQ((int)root[KEYS::VERSION], 1104);
    // The children of main must appear in exactly this order, so a new section has to be added to
    // this list at the position the store writes it.
    const juce::Identifier order[] = {KEYS::curves, KEYS::lfos,  KEYS::phase,  KEYS::tap,
                                      KEYS::fft,    KEYS::corro, KEYS::shaper, KEYS::scope,
                                      KEYS::master, KEYS::input, KEYS::dyna,   KEYS::recorder,
                                      KEYS::env};
    auto main = mainOf(*d);
    ASSERT_EQ(main.getNumChildren(), (int)std::size(order));
    for (int i = 0; i < main.getNumChildren(); ++i)
        EXPECT_EQ(main.getChild(i).getType(), order[i]) << i;
    // A full store writes one curve node for each curve role.
    EXPECT_EQ(main.getChildWithName(KEYS::curves).getNumChildren(), curve_role::count);
    // The window width is kept out of main here; the round-trip test below expects only KIND_HOST
    // to bring lastSizeX back.
    EXPECT_FALSE(main.hasProperty(KEYS::LAST_SIZE_X))
        << "a plug-in stores its window size only for the host";
    // The switcher holds one node per slot, slotCount in all, even before any slot has been
    // stored.
    EXPECT_EQ(root.getChildWithName(KEYS::switcher).getNumChildren(), kestrun_limits::slotCount);
}

TEST(StateManager, CurveKindStoresOnlyTheCurrentCurve)
{
    auto d = makeEngine();
    d->curves[curve_role::phase].dryWet = 0.3f;
    d->curves[curve_role::lfo1].dryWet = 0.4f;
    // Only lfo1 is the current curve, so a KIND_CURVE store writes lfo1's 0.4 and leaves cv_phase
    // at 1.0 in the tree, even though the engine's phase curve holds 0.3.
    d->currentCurveIndex = curve_role::lfo1;
    d->pgm.storeUndoStep(KIND_CURVE);
    auto curves = sectionOf(*d, KEYS::curves);
    EXPECT_FLOAT_EQ((float)curves.getChildWithName(KEYS::cv_lfo1)[KEYS::DRY_WET], 0.4f);
    EXPECT_FLOAT_EQ((float)curves.getChildWithName(KEYS::cv_phase)[KEYS::DRY_WET], 1.0f);
}

TEST(StateManager, SectionKindsWriteOnlyTheirSection)
{
    struct Row
    {
        int kind;
        juce::Identifier section;
    } rows[] = {{KIND_MASTER, KEYS::master}, {KIND_INPUT, KEYS::input}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.section.toString());
        auto d = makeEngine();
        // Serialised before the change, so the last check proves that this store wrote something
        // into the tree.
        const auto before = xmlOf(d->pgm.pgmTree);
        d->masterGain.volume = 0.5f;
        d->inputGain.volume = 0.25f;
        d->pgm.storeUndoStep(row.kind);
        // A match means that section was written by this store; the two checks together expect
        // exactly one section written.
        const bool masterWritten = (float)sectionOf(*d, KEYS::master)[KEYS::VOL] == 0.5f;
        const bool inputWritten = (float)sectionOf(*d, KEYS::input)[KEYS::VOL] == 0.25f;
        EXPECT_EQ(masterWritten, row.kind == KIND_MASTER);
        EXPECT_EQ(inputWritten, row.kind == KIND_INPUT);
        EXPECT_NE(before, xmlOf(d->pgm.pgmTree));
    }
}

TEST(StateManager, FullKindsRoundTripThroughAFreshInstance)
{
    // All three whole-program kinds must carry every engine value through a copy of the tree into
    // a second engine.
    for (int kind : {KIND_SLOT, KIND_HOST, KIND_FULL})
    {
        SCOPED_TRACE(kind);
        auto a = makeEngine();
        a->masterGain.volume = 0.7f;
        a->inputGain.mute = true;
        a->dryWetGlobal = 0.6f;
        a->curves[curve_role::corr].isOn = true;
        a->scopeSettings.chanChoice = scope_chan_mode::leftRight;
        // The only value that depends on the kind: the test expects 1024 back for KIND_HOST alone.
        a->lastSizeX = 1024;
        a->pgm.storeUndoStep(kind);

        auto b = makeEngine();
        // createCopy makes a deep copy, so loading into b cannot change a's tree.
        b->pgm.pgmTree = a->pgm.pgmTree.createCopy();
        // A slot load is given slot index 0; every other kind passes -1.
        b->pgm.loadState(kind == KIND_SLOT ? KIND_SLOT : kind, kind == KIND_SLOT ? 0 : -1);
        EXPECT_FLOAT_EQ(b->masterGain.volume, 0.7f);
        EXPECT_TRUE(b->inputGain.mute);
        EXPECT_FLOAT_EQ(b->dryWetGlobal, 0.6f);
        // dryWetApplied is checked apart from dryWetGlobal, so the load has to set both.
        EXPECT_FLOAT_EQ(b->dryWetApplied, 0.6f) << "the loaded dry/wet must also be heard";
        EXPECT_TRUE(b->curves[curve_role::corr].isOn);
        // For KIND_SLOT the scope keeps b's own setting, expected to be mid, instead of taking a's
        // leftRight.
        EXPECT_EQ(b->scopeSettings.chanChoice,
                  kind == KIND_SLOT ? scope_chan_mode::mid : scope_chan_mode::leftRight)
            << "slot loads keep the scope";
        EXPECT_EQ(b->lastSizeX.load(), kind == KIND_HOST ? 1024 : 800);

        // Storing b with the same kind must rebuild the same XML as a, which proves the load lost
        // nothing; a slot load is not compared because it kept b's scope.
        b->pgm.storeUndoStep(kind);
        if (kind != KIND_SLOT)
        {
            EXPECT_EQ(xmlOf(a->pgm.pgmTree), xmlOf(b->pgm.pgmTree));
        }
    }
}

TEST(StateManager, InitKindKeepsRootSettingsButTakesDryWet)
{
    auto d = makeEngine();
    auto& root = d->pgm.pgmTree;
    // Root properties are set straight in the tree, as a stored program would carry them.
    root.setProperty(KEYS::DRY_WET_GLOBAL, 0.25, nullptr);
    root.setProperty(KEYS::REMOVE_LATENCY, true, nullptr);
    root.setProperty(KEYS::GLOBAL_LATENCY, 100, nullptr);
    root.setProperty(KEYS::FRAME_MODULO, 4, nullptr);
    root.setProperty(KEYS::MINIMAL_MODE, true, nullptr);
    // KIND_INIT takes the dry/wet from the root but keeps latency and frame modulo at the
    // instance's values.
    d->pgm.loadState(KIND_INIT, -1);
    EXPECT_FLOAT_EQ(d->dryWetGlobal, 0.25f);
    EXPECT_FALSE(d->removeLatency.load());
    EXPECT_EQ(d->globalLatency.load(), 0);
    EXPECT_EQ(d->frameModulo, 1);

    // KIND_GLOBALS then takes the root settings that the init load skipped.
    d->pgm.loadState(KIND_GLOBALS, -1);
    EXPECT_TRUE(d->removeLatency.load());
    EXPECT_EQ(d->globalLatency.load(), 100);
    EXPECT_EQ(d->frameModulo, 4);
    // minimalMode stays off even though the root sets it to true.
    EXPECT_FALSE(d->minimalMode) << "the compact view is never taken from a stored tree";
}

TEST(StateManager, TreeWithoutMainLoadsRootAndRunsTheTail)
{
    auto d = makeEngine();
    // A bare root with no main child.
    d->pgm.pgmTree = juce::ValueTree(KEYS::pgm_node);
    d->pgm.pgmTree.setProperty(KEYS::DRY_WET_GLOBAL, 0.5, nullptr);
    // Set before the load to show that, without main, the master section keeps the engine's 0.3
    // while the freq curve's modAmount is expected back at 1.0.
    d->masterGain.volume = 0.3f;
    d->curves[curve_role::freq].modAmount = 0.2f;
    // Called once to clear programLoaded, so the later check sees only a flag raised by this load.
    takeFlag(d->programLoaded);
    d->pgm.loadState(KIND_HOST, -1);
    EXPECT_FLOAT_EQ(d->dryWetGlobal, 0.5f);
    EXPECT_FLOAT_EQ(d->masterGain.volume, 0.3f);
    EXPECT_FLOAT_EQ(d->curves[curve_role::freq].modAmount, 1.0f);
    // The end of the load still runs without main: one flash, and programLoaded and lfoPanelDirty
    // both raised.
    EXPECT_EQ(d->flashCount.load(), 1);
    EXPECT_TRUE(takeFlag(d->programLoaded));
    EXPECT_TRUE(takeFlag(d->lfoPanelDirty));
}

TEST(StateManager, BadStoredValuesAreRefusedOrClamped)
{
    auto d = makeEngine();
    auto& root = d->pgm.pgmTree;
    // Each stored value below is unusable in its own way: NaN, negative, text, far too large, an
    // unknown key, and out-of-range sizes and choices.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    root.setProperty(KEYS::DRY_WET_GLOBAL, nan, nullptr);
    root.setProperty(KEYS::GLOBAL_LATENCY, -5, nullptr);
    root.setProperty(KEYS::FRAME_MODULO, "lots", nullptr);
    root.setProperty(KEYS::SPECTRO_GAIN, 1e9, nullptr);
    // An unknown root property must be ignored without failing the load.
    root.setProperty("SOMETHING_NEW", 3, nullptr);
    auto main = mainOf(*d);
    main.setProperty(KEYS::LAST_SIZE_X, 100000, nullptr);
    main.setProperty(KEYS::LAST_SIZE_Y, -3, nullptr);
    sectionOf(*d, KEYS::master).setProperty(KEYS::VOL, "inf", nullptr);
    sectionOf(*d, KEYS::input).setProperty(KEYS::VOL, 9.0, nullptr);
    sectionOf(*d, KEYS::scope).setProperty(KEYS::SYNC_CHOICE, 99, nullptr);
    sectionOf(*d, KEYS::curves)
        .getChildWithName(KEYS::cv_phase)
        .setProperty(KEYS::DRY_WET, nan, nullptr);

    // NaN dry/wet falls back to 1.0, negative latency to 0, the text modulo to 1, and too large or
    // too small values to their bounds, for example syncChoice 99 becoming syncRateCount - 1.
    d->pgm.loadState(KIND_HOST, -1);
    EXPECT_FLOAT_EQ(d->dryWetGlobal, 1.0f);
    EXPECT_EQ(d->globalLatency.load(), 0);
    EXPECT_EQ(d->frameModulo, 1);
    EXPECT_FLOAT_EQ(d->spectrogram.spectroGain, 4.0f);
    EXPECT_EQ(d->lastSizeX.load(), DATA_MANAGER::maxEditorWidth);
    EXPECT_EQ(d->lastSizeY.load(), DATA_MANAGER::minEditorHeight);
    EXPECT_FLOAT_EQ(d->masterGain.volume, 1.0f);
    // The numeric 9.0 clamps to 2.0, while master's text "inf" gives 1.0 rather than a clamped
    // value.
    EXPECT_FLOAT_EQ(d->inputGain.volume, 2.0f);
    EXPECT_EQ(d->scopeSettings.syncChoice, kestrun_limits::syncRateCount - 1);
    EXPECT_FLOAT_EQ(d->curves[curve_role::phase].dryWet, 1.0f);
}

TEST(StateManager, CurveNodeOfAnotherKindIsRefused)
{
    auto d = makeEngine();
    auto curves = sectionOf(*d, KEYS::curves);
    // A node typed for the magnitude curve stands where the phase curve's node should be.
    auto foreign = juce::ValueTree(KEYS::cv_mag);
    foreign.setProperty(KEYS::IS_ON, true, nullptr);
    // load checks the node's type against its own curve and returns false, so isOn stays off
    // although the foreign node sets it.
    EXPECT_FALSE(d->curves[curve_role::phase].load(foreign));
    EXPECT_FALSE(d->curves[curve_role::phase].isOn.load());
    // The curves section in the tree is still there after the refused load.
    ASSERT_TRUE(curves.isValid());
}

TEST(StateManager, UndoAndRedoWalkTheGestures)
{
    auto d = makeEngine();
    auto& vol = d->masterGain.volume;

    // Each storeUndoStep opens a gesture and records the tree as it stands before the edits that
    // follow it.
    d->pgm.storeUndoStep(KIND_MASTER); // gesture A starts
    vol = 0.5f;
    d->pgm.storeUndoStep(KIND_MASTER); // gesture B starts
    vol = 0.25f;

    // The first undo returns to 0.5, the value when gesture B started; the second returns to the
    // default 1.0.
    d->pgm.undo();
    EXPECT_FLOAT_EQ(vol, 0.5f);
    d->pgm.undo();
    EXPECT_FLOAT_EQ(vol, 1.0f);
    d->pgm.redo();
    EXPECT_FLOAT_EQ(vol, 0.5f);
    d->pgm.redo();
    EXPECT_FLOAT_EQ(vol, 0.25f);
    // A third redo has nothing left to apply and leaves 0.25.
    d->pgm.redo();
    EXPECT_FLOAT_EQ(vol, 0.25f) << "nothing left to redo";
}

// After an undo, a gesture on a section the undo left as the tree holds it records no change of
// its own; it still starts a new branch of the history, so it is undone next.
TEST(StateManager, AnEditAfterAnUndoIsTheNextOneUndone)
{
    auto d = makeEngine();
    auto& attack = d->dyna.attackMs;
    auto& inGain = d->shaper.inGainDb;

    d->pgm.storeUndoStep(KIND_DYNA);
    attack = 5.0f;
    // Undone before any later store, the attack goes back to 0.1.
    d->pgm.undo();
    ASSERT_FLOAT_EQ(attack, 0.1f);
    // A host save between the undo and the next gesture must not clear the redo history.
    d->pgm.saveHostSession();
    EXPECT_TRUE(d->pgm.undoManager.canRedo()) << "a host save keeps what can be redone";

    // The new gesture on the shaper is what the following undo and redo act on; the undone attack
    // edit is not brought back by that redo.
    d->pgm.storeUndoStep(KIND_SHAPER);
    inGain = 5.0f;
    d->pgm.undo();
    EXPECT_FLOAT_EQ(inGain, 0.0f) << "the shaper edit is undone";
    EXPECT_FLOAT_EQ(attack, 0.1f) << "the dynamics keep their undone state";
    d->pgm.redo();
    EXPECT_FLOAT_EQ(inGain, 5.0f);
    EXPECT_FLOAT_EQ(attack, 0.1f) << "the undone dynamics edit is no longer redone";
}

TEST(StateManager, UndoRightAfterStartEmptiesTheTreeButKeepsTheEngine)
{
    auto d = makeEngine();
    d->pgm.storeUndoStep(KIND_FULL); // changes nothing, so records no transaction
    // With no recorded step the undo still strips main from the tree, but the engine keeps its
    // values, so lfo1 stays on.
    d->pgm.undo();
    EXPECT_FALSE(d->pgm.pgmTree.getChildWithName(KEYS::main).isValid());
    EXPECT_TRUE(d->curves[curve_role::lfo1].isOn.load());
    // No undo step remains afterwards.
    EXPECT_FALSE(d->pgm.undoManager.canUndo());
}

TEST(StateManager, InitRestoresTheNewInstanceAsOneUndoStep)
{
    auto d = makeEngine();
    d->pgm.storeUndoStep(KIND_MASTER);
    d->masterGain.volume = 0.5f;
    d->dryWetGlobal = 0.4f;
    // initProgram sets master volume and dry/wet back to 1.0, names the preset Init, and records
    // this as a single step.
    d->pgm.initProgram();
    EXPECT_FLOAT_EQ(d->masterGain.volume, 1.0f);
    EXPECT_FLOAT_EQ(d->dryWetGlobal, 1.0f);
    EXPECT_EQ(d->pgm.presetName, "Init");
    // One undo returns to the 0.5 set before init.
    d->pgm.undo();
    EXPECT_FLOAT_EQ(d->masterGain.volume, 0.5f);
}
