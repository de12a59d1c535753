// The program tree and the slot trees between threads: the MIDI switch loads a slot on the audio
// thread while the host saves and restores the session on another. The audio thread only tries
// the state lock and, when another entry holds it, leaves the switch for a later block. Run
// under ThreadSanitizer (tools/test.sh) these tests also show the trees are never shared unguarded.

#include "support/processor_fixture.h"
#include "tools/host/message_loop.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// One block on a thread of its own (the test thread is the message thread), with an optional
// channel-1 note at sample 0.
void processOnAudioThread(KestrunAudioProcessor& p, int blockSize, int note = -1)
{
    std::thread(
        [&]
        {
            juce::AudioBuffer<float> buffer(4, blockSize);
            buffer.clear();
            juce::MidiBuffer midi;
            if (note >= 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)100), 0);
            p.processBlock(buffer, midi);
        })
        .join();
}

float storedMasterVolume(const juce::MemoryBlock& blob)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), (int)blob.getSize());
    if (xml == nullptr)
        return -1.0f;
    const auto* main = xml->getChildByName(KEYS::main.toString());
    const auto* master = main != nullptr ? main->getChildByName(KEYS::master.toString()) : nullptr;
    return master != nullptr ? (float)master->getDoubleAttribute("VOL", -1.0) : -1.0f;
}
} // namespace

TEST(StateLock, MidiSwitchWaitsWhileTheLockIsHeldAndLoadsInALaterBlock)
{
    auto p = makeProcessor(44100.0, 512);
    auto& d = p->data;
    d.masterGain.volume = 0.3f;
    d.pgm.storeSlot(2);
    d.masterGain.volume = 1.0f;
    d.switcher.selectedId = 0;
    d.switcher.useMidiIn = true;
    d.removeLatency = true; // no spectral curve on: notes are read without the modulation delay

    {
        const juce::ScopedLock heldByAnotherEntry(d.pgm.stateLock);
        processOnAudioThread(*p, 512, 14);
        for (int block = 0; block < 5; ++block)
            processOnAudioThread(*p, 512);
        EXPECT_FALSE(takeFlag(d.switcher.slotChangedByMidi));
        EXPECT_EQ(d.switcher.selectedId, 0);
        EXPECT_FLOAT_EQ(d.masterGain.volume.load(), 1.0f);
    }

    // Released: the waiting switch loads in the next block, without a new note.
    processOnAudioThread(*p, 512);
    EXPECT_TRUE(takeFlag(d.switcher.slotChangedByMidi));
    EXPECT_EQ(d.switcher.selectedId, 2);
    EXPECT_FLOAT_EQ(d.masterGain.volume.load(), 0.3f);

    // The hold-off still counts from that note (70 ms ago), not from the late load.
    processOnAudioThread(*p, 512, 13);
    processOnAudioThread(*p, 512);
    EXPECT_FALSE(takeFlag(d.switcher.slotChangedByMidi));
    EXPECT_EQ(d.switcher.selectedId, 2);
}

TEST(StateLock, HostSavesAndRestoresWhileMidiNotesSwitchSlots)
{
    auto p = makeProcessor(44100.0, 4096);
    auto& d = p->data;
    const float slotVolumes[] = {0.2f, 0.4f, 0.6f};
    for (int slot = 0; slot < 3; ++slot)
    {
        d.masterGain.volume = slotVolumes[slot];
        d.pgm.storeSlot(slot);
    }
    d.masterGain.volume = 0.8f;
    d.switcher.useMidiIn = true;
    d.removeLatency = true;

    std::atomic<bool> stop{false};
    std::atomic<int> switches{0};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(4, 4096);
            juce::MidiBuffer midi;
            // Six blocks of 4096 samples are 557 ms: each note clears the half-second hold-off.
            for (int block = 0; !stop.load(); ++block)
            {
                buffer.clear();
                midi.clear();
                if (block % 6 == 0)
                    midi.addEvent(
                        juce::MidiMessage::noteOn(1, 60 + (block / 6) % 3, (juce::uint8)100), 0);
                p->processBlock(buffer, midi);
                if (takeFlag(d.switcher.slotChangedByMidi))
                    ++switches;
            }
        });

    int saves = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((switches.load() < 8 || saves < 20) && std::chrono::steady_clock::now() < deadline)
    {
        juce::MemoryBlock blob;
        p->getStateInformation(blob);
        // Always one whole program: the volume of a slot, or the one set before switching.
        const float volume = storedMasterVolume(blob);
        EXPECT_TRUE(volume == 0.2f || volume == 0.4f || volume == 0.6f || volume == 0.8f) << volume;
        p->setStateInformation(blob.getData(), (int)blob.getSize());
        ++saves;
        message_loop::runFor(1);
    }
    stop = true;
    audio.join();

    EXPECT_GE(switches.load(), 8);
    EXPECT_GE(saves, 20);
}
