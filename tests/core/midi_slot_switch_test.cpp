// The MIDI program switch as a host drives it: a note-on in the block's MIDI reaches the slot.

#include "support/alloc_counter.h"
#include "support/processor_fixture.h"
#include <gtest/gtest.h>

TEST(MidiSlotSwitch, NoteOnChannelOneLoadsTheSlotThroughProcessBlock)
{
    auto p = makeProcessor(48000.0, 256);
    auto& d = p->data;
    d.masterGain.volume = 0.35f;
    d.pgm.storeSlot(1);
    d.masterGain.volume = 0.6f;
    d.pgm.storeSlot(2);
    d.masterGain.volume = 1.0f;
    d.switcher.selectedId = 0;
    d.switcher.useMidiIn = true;
    takeFlag(d.switcher.slotChangedByMidi);

    juce::AudioBuffer<float> buffer(
        juce::jmax(p->getTotalNumInputChannels(), p->getTotalNumOutputChannels()), 256);
    juce::MidiBuffer midi;
    auto run = [&](std::initializer_list<juce::MidiMessage> notes)
    {
        buffer.clear();
        midi.clear();
        int pos = 10;
        for (const auto& m : notes)
            midi.addEvent(m, pos += 20);
        p->processBlock(buffer, midi);
    };

    // A velocity-0 note-on is a note-off, and channel 2 belongs to the LFO triggers. Both name
    // slot 2, which the notes below never select, and get the whole modulation delay (2049
    // samples) to come out before the check.
    run({juce::MidiMessage::noteOn(1, 50, (juce::uint8)0),
         juce::MidiMessage::noteOn(2, 50, (juce::uint8)100)});
    for (int block = 0; block < 40; ++block)
        run({});
    EXPECT_FALSE(takeFlag(d.switcher.slotChangedByMidi));
    EXPECT_EQ(d.switcher.selectedId, 0);
    EXPECT_FLOAT_EQ(d.masterGain.volume.load(), 1.0f);

    // The notes reach the switch only after the modulation delay: play until it happens, and
    // count the allocations of the block that switches. Loading a program copies trees; the
    // design accepts that cost inside that one block, so it is recorded, not asserted.
    std::size_t allocations = 0;
    for (int block = 0; block < 40 && !d.switcher.slotChangedByMidi.load(); ++block)
    {
        alloc_counter::start();
        if (block == 0)
            run({juce::MidiMessage::noteOn(1, 61, (juce::uint8)100),
                 juce::MidiMessage::noteOn(1, 62, (juce::uint8)100)});
        else
            run({});
        allocations = alloc_counter::stop();
    }
    ::testing::Test::RecordProperty("allocations_in_switching_block", (int)allocations);

    EXPECT_TRUE(takeFlag(d.switcher.slotChangedByMidi));
    EXPECT_EQ(d.switcher.selectedId, 1); // the first note of the block, not the second
    EXPECT_FLOAT_EQ(d.masterGain.volume.load(), 0.35f);

    // A second note right away falls inside the half-second hold-off.
    run({juce::MidiMessage::noteOn(1, 62, (juce::uint8)100)});
    for (int block = 0; block < 40; ++block)
        run({});
    EXPECT_FALSE(takeFlag(d.switcher.slotChangedByMidi));
    EXPECT_EQ(d.switcher.selectedId, 1);
}
