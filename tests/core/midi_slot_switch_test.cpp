// The MIDI program switch as a host drives it: a note-on in the block's MIDI reaches the slot.

#include "support/alloc_counter.h"
#include "support/processor_fixture.h"
#include <gtest/gtest.h>

TEST(MidiSlotSwitch, NoteOnChannelOneLoadsTheSlotThroughProcessBlock)
{
    auto p = makeProcessor(48000.0, 256);
    auto& d = p->data;
    d.masterGain.volume = 0.35f;
    d.switcher.storeSlot(d, 1);
    d.masterGain.volume = 1.0f;
    d.switcher.useMidiIn = true;
    takeFlag(d.switcher.slotChangedByMidi);

    juce::AudioBuffer<float> buffer(juce::jmax(p->getTotalNumInputChannels(), p->getTotalNumOutputChannels()), 256);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 61, (juce::uint8)100), 17);
    midi.addEvent(juce::MidiMessage::noteOn(1, 62, (juce::uint8)100), 40);

    alloc_counter::start();
    p->processBlock(buffer, midi);
    const auto allocations = alloc_counter::stop();
    // Loading a program copies trees; the design accepts that cost inside the switching block.
    ::testing::Test::RecordProperty("allocations_in_switching_block", (int)allocations);

    EXPECT_EQ(d.switcher.selectedId, 1);
    EXPECT_FLOAT_EQ(d.masterGain.volume.load(), 0.35f);
    EXPECT_TRUE(takeFlag(d.switcher.slotChangedByMidi));

    // A second note right away falls inside the hold-off.
    d.switcher.storeSlot(d, 2);
    midi.clear();
    midi.addEvent(juce::MidiMessage::noteOn(1, 62, (juce::uint8)100), 0);
    p->processBlock(buffer, midi);
    EXPECT_EQ(d.switcher.selectedId, 2); // set by the store, not by a switch
    EXPECT_FALSE(takeFlag(d.switcher.slotChangedByMidi));

    // A velocity-0 note-on is a note-off and never switches.
    d.switcher.lastSwitchTime = 0;
    midi.clear();
    midi.addEvent(juce::MidiMessage::noteOn(1, 63, (juce::uint8)0), 0);
    p->processBlock(buffer, midi);
    EXPECT_FALSE(takeFlag(d.switcher.slotChangedByMidi));
}
