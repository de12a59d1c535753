// The editor while a host's audio thread runs: blocks with MIDI program switches and parameter
// automation on one thread, the editor refreshing, painting (the scope's history too), resizing,
// reporting to the host and being closed and reopened on the message thread. Run under
// ThreadSanitizer by tools/test.sh.

#include "support/editor_fixture.h"
#include "support/play_head_stub.h"

#include <atomic>
#include <thread>

TEST(EditorThreads, AudioThreadSwitchesAndAutomatesWhileTheEditorWorks)
{
    constexpr int blockSize = 256;
    constexpr int blocks = 600;
    // A note every 100 blocks (0.58 s): each one is past the switch's half-second hold-off.
    constexpr int noteEvery = 100;

    EditorHarness h;
    auto& p = *h.processor;
    auto& d = h.data();
    for (int slot = 0; slot < SWITCHER_STATE::numSlots; ++slot)
    {
        d.masterGain.volume = 0.5f + 0.04f * (float)slot;
        d.pgm.storeSlot(slot);
    }
    d.masterGain.volume = 1.0f;
    d.switcher.useMidiIn = true;
    takeFlag(d.switcher.slotChangedByMidi);
    // A playing host, so the scope history is written while the scope draws all it can: left
    // and right of main, side-chain and sum, and in Hz mode at times (the overlay tunes the Hz
    // clock from the message thread).
    PlayHeadStub head;
    p.setPlayHead(&head);
    d.scopeSettings.chanChoice = 4;
    d.scopeSettings.showSum = true;
    d.scopeSettings.showTransport = true;
    d.fftSettings.noteFreq = 330.0f;
    h.open();

    // The output volume is also the one the editor's pot sends to the host meanwhile.
    juce::AudioProcessorParameter* automated[] = {p.inputVolParam,  p.globalDwParam,
                                                  p.cvPhaseDwParam, p.cutoffParam,
                                                  p.cvFreqOnParam,  p.outputVolParam};
    std::atomic<bool> audioDone{false};
    std::atomic<int> switches{0};
    // The audio thread runs on until the editor has been reopened twice while it plays.
    std::atomic<int> reopens{0};
    constexpr int maxBlocks = blocks * 50;

    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(
                juce::jmax(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), blockSize);
            juce::MidiBuffer midi;
            juce::Random random(7);
            for (int block = 0; block < maxBlocks && (block < blocks || reopens.load() < 2);
                 ++block)
            {
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample(ch, i, 0.2f * (random.nextFloat() - 0.5f));
                midi.clear();
                if (block % noteEvery == 5)
                    midi.addEvent(juce::MidiMessage::noteOn(1, 61 + (block / noteEvery) % 11,
                                                            (juce::uint8)100),
                                  blockSize / 2);
                // Host automation arrives on the audio thread, before the block.
                auto* parameter = automated[block % (int)std::size(automated)];
                parameter->setValue(random.nextFloat());
                const int selectedBefore = d.switcher.selectedId;
                p.processBlock(buffer, midi);
                head.advance(blockSize);
                if (d.switcher.selectedId != selectedBefore)
                    switches.fetch_add(1);
            }
            audioDone = true;
        });

    int64_t now = 0;
    int iteration = 0;
    while (!audioDone.load())
    {
        auto& editor = *h.editor;
        editor.acceptFrame(now += 16);
        if (iteration % 10 == 0)
            editor.createComponentSnapshot(editor.getLocalBounds());
        if (iteration % 25 == 0)
        {
            d.compactViewToggle();
            d.statusLineSetter("iteration " + juce::String(iteration));
            editor.toolbar.outputPot.onValueChange(0.4f);
        }
        if (iteration % 30 == 0)
        {
            d.scopeSettings.hzMode = !d.scopeSettings.hzMode.load();
            gui_events::wheel(editor.scopeOverlay, {40.0f, 20.0f},
                              iteration % 60 == 0 ? 0.4f : -0.4f);
        }
        if (iteration % 60 == 59)
        {
            h.open();
            ++reopens;
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        ++iteration;
    }
    audio.join();
    p.setPlayHead(nullptr);
    h.editor->refreshFromEngine();

    EXPECT_GE(switches.load(), 3) << "the MIDI switch ran while the editor was open";
    EXPECT_GE(reopens.load(), 2);
    EXPECT_EQ(d.switcher.slotChangedByMidi.load(), 0) << "the refresh took the last switch";
    EXPECT_EQ(d.gui.editor, h.editor.get());
    EXPECT_TRUE(d.spectrogram.viewerAttached.load());
}
