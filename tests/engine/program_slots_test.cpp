// Program slots: store, load, clear, rename, and the MIDI switch's choice of slot.

#include "core/data_manager.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// Each test gets its own DATA_MANAGER on the heap. sw can bind to its switcher because members
// initialise in declaration order and d comes first.
struct ProgramSlots : ::testing::Test
{
    std::unique_ptr<DATA_MANAGER> d = std::make_unique<DATA_MANAGER>();
    SWITCHER_STATE& sw = d->switcher;

    // The master volume serves as the marker of which program is live: a test sets it, stores or
    // loads, and then reads it back.
    float volume() const { return d->masterGain.volume.load(); }
    void setVolume(float v) { d->masterGain.volume = v; }
    // The "main" child of the program tree, or an invalid tree when there is none; tests read what
    // a load wrote into it.
    juce::ValueTree mainNode() const { return d->pgm.pgmTree.getChildWithName(KEYS::main); }
};

// Note and channel are narrowed to uint8_t, so values above 255 would wrap. The channel defaults
// to 1, the channel on which the switching rows expect a switch.
MIDI_EVENT noteOn(int note, int channel = 1)
{
    return MIDI_EVENT{1, (uint8_t)note, (uint8_t)channel};
}
} // namespace

TEST_F(ProgramSlots, StoreThenLoadRestoresTheProgramWithoutAnUndoStep)
{
    setVolume(0.5f);
    d->inputGain.mute = true;
    d->pgm.storeSlot(3);
    EXPECT_EQ(sw.selectedId, 3);
    EXPECT_TRUE(sw.isSlotFilled(3));

    setVolume(1.5f);
    d->inputGain.mute = false;
    // Taken just before the load, so the count after it shows that loadSlot added no undo step.
    const auto undoSteps = d->pgm.undoManager.getUndoDescriptions().size();
    d->pgm.loadSlot(3);

    EXPECT_FLOAT_EQ(volume(), 0.5f);
    EXPECT_TRUE(d->inputGain.mute.load());
    EXPECT_EQ(d->pgm.undoManager.getUndoDescriptions().size(), undoSteps);
    EXPECT_EQ(sw.selectedId, 3);
}

TEST_F(ProgramSlots, SlotIsAnIndependentCopyOfTheProgram)
{
    setVolume(0.25f);
    d->pgm.storeSlot(0);
    // Later stores into the program tree must not reach into the slot.
    setVolume(1.75f);
    // This writes the current 1.75 into the program tree. The slot still giving 0.25 afterwards
    // shows it held its own copy rather than sharing that tree.
    d->pgm.storeState(KIND_FULL);
    d->pgm.loadSlot(0);
    EXPECT_FLOAT_EQ(volume(), 0.25f);
}

TEST_F(ProgramSlots, EmptyOrClearedSlotChangesNoSetting)
{
    setVolume(0.7f);
    d->pgm.storeSlot(4);
    d->pgm.clearSlot(4);
    EXPECT_FALSE(sw.isSlotFilled(4));
    // Clearing leaves the slot with no properties at all, not merely marked unfilled.
    EXPECT_EQ(sw.slots[4].getNumProperties(), 0);

    // Slot 4 was just cleared and slot 9 was never stored, so both kinds of empty slot are
    // covered.
    for (int slot : {4, 9})
    {
        SCOPED_TRACE(slot);
        setVolume(1.25f);
        d->pgm.loadSlot(slot);
        EXPECT_FLOAT_EQ(volume(), 1.25f);
        // Loading an empty slot keeps the volume at 1.25 yet leaves "main" with no children until
        // the next full store.
        EXPECT_EQ(mainNode().getNumChildren(), 0);
    }
    // The next full store rebuilds "main" from the engine.
    d->pgm.storeState(KIND_FULL);
    EXPECT_TRUE(mainNode().getChildWithName(KEYS::master).isValid());
    EXPECT_FLOAT_EQ(volume(), 1.25f);
}

TEST_F(ProgramSlots, NameAndColourSurviveStoreAndTravelWithALoad)
{
    // The test expects '<', '>', '/' and '#' to be dropped and the rest cut to 16 characters;
    // "Verse lead1 with" is exactly 16. The colour is kept as eight lowercase hex digits.
    d->pgm.setSlotNameAndColour(2, "Verse <lead>/#1 with a long tail", 0xff2080c0u);
    EXPECT_EQ(sw.getSlotName(2), "Verse lead1 with");
    EXPECT_EQ(sw.slots[2].getProperty(KEYS::SLOT_COLOR).toString(), "ff2080c0");

    setVolume(0.4f);
    // Storing the program keeps the name and colour already on the slot rather than overwriting
    // them.
    d->pgm.storeSlot(2);
    EXPECT_EQ(sw.getSlotName(2), "Verse lead1 with");
    EXPECT_EQ(sw.slots[2].getProperty(KEYS::SLOT_COLOR).toString(), "ff2080c0");

    // A load carries the slot's name and colour into "main" alongside the settings.
    d->pgm.loadSlot(2);
    EXPECT_EQ(mainNode().getProperty(KEYS::SLOT_NAME).toString(), "Verse lead1 with");
    EXPECT_EQ(mainNode().getProperty(KEYS::SLOT_COLOR).toString(), "ff2080c0");

    // Storing into another slot after that load keeps that slot's own (empty) name.
    d->pgm.storeSlot(5);
    EXPECT_EQ(sw.getSlotName(5), "");
}

TEST_F(ProgramSlots, OutOfRangeSlotIndicesDoNothing)
{
    setVolume(0.6f);
    d->pgm.storeSlot(0);
    sw.selectedId = 0;
    // -1, slotCount and 1000 all lie outside 0..slotCount-1. Each of the four calls must leave the
    // selection at 0 and report the index as unfilled.
    for (int slot : {-1, kestrun_limits::slotCount, 1000})
    {
        SCOPED_TRACE(slot);
        d->pgm.storeSlot(slot);
        d->pgm.loadSlot(slot);
        d->pgm.clearSlot(slot);
        d->pgm.setSlotNameAndColour(slot, "x", 0);
        EXPECT_FALSE(sw.isSlotFilled(slot));
        EXPECT_EQ(sw.selectedId, 0);
    }
    // Slot 0, filled before the loop, must survive the out-of-range clears.
    EXPECT_TRUE(sw.isSlotFilled(0));
}

TEST_F(ProgramSlots, StoredSelectedIdIsTakenOnlyWhenItNamesASlot)
{
    struct Row
    {
        juce::var stored;
        int expected;
    };
    // 7 is the selection set before each load, and it stays when the stored value names no slot. A
    // double such as 11.0 and text such as "3" are taken as numbers, while slotCount, -1, "abc"
    // and NaN are refused.
    const Row rows[] = {{5, 5},
                        {11.0, 11},
                        {0, 0},
                        {kestrun_limits::slotCount, 7},
                        {-1, 7},
                        {"abc", 7},
                        {std::numeric_limits<double>::quiet_NaN(), 7},
                        {"3", 3}};
    for (const auto& row : rows)
    {
        // The framework's own text of a NaN double converts it to int on the way.
        const bool notANumber = row.stored.isDouble() && std::isnan((double)row.stored);
        SCOPED_TRACE(notANumber ? juce::String("NaN") : row.stored.toString());
        sw.selectedId = 7;
        // A null undo manager writes the stored selection without an undo step.
        sw.tree.setProperty(KEYS::selected_id, row.stored, nullptr);
        sw.load();
        EXPECT_EQ(sw.selectedId, row.expected);
    }
}

TEST_F(ProgramSlots, MidiNoteChoosesSlotNoteModuloTwelve)
{
    struct Row
    {
        const char* name;
        bool midiOn;
        std::vector<MIDI_EVENT> events; // placed at samples 0, 1, ...
        int expectedSlot;               // -1: no switch
    };
    // The slot is the note modulo 12: 61 = 5·12 + 1 gives 1, and 127 = 10·12 + 7 gives 7. Note 0
    // would give 0 but never switches. In the last row the empty event, note 0 and the channel-2
    // note are skipped, so note 64 (64 mod 12 = 4) wins and note 65 is ignored.
    const Row rows[] = {
        {"note 12 -> slot 0", true, {noteOn(12)}, 0},
        {"note 24 -> slot 0", true, {noteOn(24)}, 0},
        {"note 61 -> slot 1", true, {noteOn(61)}, 1},
        {"note 127 -> slot 7", true, {noteOn(127)}, 7},
        {"note 0 never switches", true, {noteOn(0)}, -1},
        {"channel 2 is the LFO trigger", true, {noteOn(61, 2)}, -1},
        {"switching off", false, {noteOn(61)}, -1},
        {"first qualifying note wins",
         true,
         {MIDI_EVENT{}, noteOn(0), noteOn(62, 2), noteOn(64), noteOn(65)},
         4},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        sw.useMidiIn = row.midiOn;
        // With the last switch at 0 and the call at 100000, the half-second hold-off never blocks
        // a row.
        sw.lastSwitchTime = 0;
        // 9 marks "no switch": the selection must stay 9 whenever the call returns -1.
        sw.selectedId = 9;
        // Taken before the call, so the flag read afterwards reflects only this row.
        takeFlag(sw.slotChangedByMidi);
        const int slot = sw.loadSlotFromMidi(*d, row.events.data(), (int)row.events.size(), 100000);
        EXPECT_EQ(slot, row.expectedSlot);
        EXPECT_EQ(sw.selectedId, row.expectedSlot < 0 ? 9 : row.expectedSlot);
        EXPECT_EQ(takeFlag(sw.slotChangedByMidi), row.expectedSlot >= 0);
    }
}

TEST_F(ProgramSlots, MidiSwitchHoldsOffForHalfASecond)
{
    setVolume(0.3f);
    d->pgm.storeSlot(1);
    setVolume(0.9f);
    d->pgm.storeSlot(2);
    sw.useMidiIn = true;

    const MIDI_EVENT one[] = {noteOn(61)}, two[] = {noteOn(62)};
    // Times count in milliseconds. 10499 is 499 after the switch at 10000 and is refused; 10500 is
    // exactly 500 later and is taken. The volume shows that each accepted switch also loads the
    // slot's program.
    EXPECT_EQ(sw.loadSlotFromMidi(*d, one, 1, 10000), 1);
    EXPECT_FLOAT_EQ(volume(), 0.3f);
    EXPECT_EQ(sw.loadSlotFromMidi(*d, two, 1, 10499), -1);
    EXPECT_FLOAT_EQ(volume(), 0.3f);
    EXPECT_EQ(sw.loadSlotFromMidi(*d, two, 1, 10500), 2);
    EXPECT_FLOAT_EQ(volume(), 0.9f);
    EXPECT_EQ(sw.lastSwitchTime, 10500);
}

TEST_F(ProgramSlots, SlotLoadsReuseTheSlotsTablesOnlyWhileMidiSwitchingIsOn)
{
    for (bool midiOn : {true, false})
    {
        SCOPED_TRACE(midiOn ? "MIDI switching on" : "MIDI switching off");
        sw.useMidiIn = midiOn;
        // A phase curve away from the neutral middle, so its table differs from a switched-off one.
        for (auto& point : d->curves[curve_role::phase].points)
            point.y = 0.8f;
        d->curves[curve_role::phase].refresh();
        d->curves[curve_role::phase].isOn = true;
        // Builds every curve table with no slot attached, so the live phase table reflects the 0.8
        // curve before the store.
        d->updateCurveTables(DATA_MANAGER::allCurves, DATA_MANAGER::noSlot);
        d->pgm.storeSlot(3);
        if (midiOn)
        {
            // With MIDI switching on, the store marks the slot's own tables valid.
            EXPECT_TRUE(d->slotTablesValid[3].load());
        }
        // The first 2049 values of the live phase table are the reference the loaded program must
        // reproduce.
        std::vector<float> stored(d->curveTables.live().phase, d->curveTables.live().phase + 2049);

        // Another program in between, then back to the slot.
        d->curves[curve_role::phase].isOn = false;
        d->updateCurveTables(curve_role::phase, DATA_MANAGER::noSlot);
        // Without this check, a table that never changed would make the final comparison prove
        // nothing.
        ASSERT_FALSE(std::equal(stored.begin(), stored.end(), d->curveTables.live().phase));
        // The build counter read before the load tells a copied table (no new build) from one
        // evaluated again from the loaded curves (one build).
        const int builds = d->curveTables.curveBuilds.load();
        d->pgm.loadSlot(3);

        EXPECT_TRUE(d->curves[curve_role::phase].isOn.load());
        if (midiOn)
        {
            EXPECT_TRUE(d->tablesFromSlot.load());
        }
        // Copied while switching is on, evaluated from the loaded curves otherwise: the same
        // tables.
        EXPECT_EQ(d->curveTables.curveBuilds.load(), midiOn ? builds : builds + 1);
        EXPECT_TRUE(std::equal(stored.begin(), stored.end(), d->curveTables.live().phase));
    }
}
