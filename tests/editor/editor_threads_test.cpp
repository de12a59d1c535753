// The editor while a host's audio thread runs: blocks with MIDI program switches and parameter
// automation on one thread, the editor refreshing, resizing, reporting to the host and being
// closed and reopened on the message thread. Run under ThreadSanitizer by tools/test.sh.

#include "support/editor_fixture.h"

#include <atomic>
#include <cmath>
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
        if (iteration % 60 == 59)
        {
            h.open();
            ++reopens;
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        ++iteration;
    }
    audio.join();
    h.editor->refreshFromEngine();

    EXPECT_GE(switches.load(), 3) << "the MIDI switch ran while the editor was open";
    EXPECT_GE(reopens.load(), 2);
    EXPECT_EQ(d.switcher.slotChangedByMidi.load(), 0) << "the refresh took the last switch";
    EXPECT_EQ(d.gui.editor, h.editor.get());
    EXPECT_TRUE(d.spectrogram.viewerAttached.load());
}

// The curve editor painted in every module, its spectrogram drained and its spectrum read, while
// the audio thread runs the spectral engine and loads program slots by MIDI (which rewrite the
// curves the painter reads).
TEST(EditorThreads, CurveEditorPaintsEveryModuleWhileMidiLoadsSlots)
{
    constexpr int blockSize = 256;
    constexpr int blocksPerModule = 320;
    constexpr int noteEvery = 100;

    EditorHarness h;
    auto& p = *h.processor;
    auto& d = h.data();
    for (int slot = 0; slot < SWITCHER_STATE::numSlots; ++slot)
    {
        for (int c = 0; c < curve_role::count; ++c)
        {
            d.curves[c].initDefault();
            d.curves[c].insertPoint(0.3f + 0.03f * (float)slot, 0.2f + 0.05f * (float)slot);
            d.curves[c].isOn = c != curve_role::dyna || slot % 2 == 0;
        }
        d.pgm.storeSlot(slot);
    }
    d.switcher.useMidiIn = true;
    d.fftSettings.isMono = false;
    d.spectrogram.showSpectro = true;
    d.lfos.showTransport = 2;
    h.open();
    h.editor->setSizeWithinLimits(1200, 800);
    auto& curveEditor = h.editor->cvContainer.editor;

    int64_t now = 0;
    std::atomic<int> switches{0};
    for (int module : {curve_role::phase, curve_role::freq, curve_role::corr, curve_role::dyna,
                       curve_role::lfo1})
    {
        d.currentCurve = &d.curves[module];
        d.currentCurveIndex = module;
        std::atomic<bool> audioDone{false};
        std::thread audio(
            [&]
            {
                juce::AudioBuffer<float> buffer(
                    juce::jmax(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()),
                    blockSize);
                juce::MidiBuffer midi;
                juce::Random random(11);
                for (int block = 0; block < blocksPerModule; ++block)
                {
                    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                        for (int i = 0; i < blockSize; ++i)
                            buffer.setSample(ch, i, 0.3f * (random.nextFloat() - 0.5f));
                    midi.clear();
                    if (block % noteEvery == 3)
                        midi.addEvent(
                            juce::MidiMessage::noteOn(1, 60 + block / noteEvery, (juce::uint8)100),
                            blockSize / 2);
                    if (block % 7 == 0)
                        static_cast<juce::AudioProcessorParameter*>(p.cutoffParam)
                            ->setValue(random.nextFloat());
                    const int selectedBefore = d.switcher.selectedId;
                    p.processBlock(buffer, midi);
                    if (d.switcher.selectedId != selectedBefore)
                        switches.fetch_add(1);
                }
                audioDone = true;
            });
        while (!audioDone.load())
        {
            h.editor->acceptFrame(now += 16);
            curveEditor.createComponentSnapshot(curveEditor.getLocalBounds());
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        }
        audio.join();
    }
    EXPECT_GE(switches.load(), 5) << "slots were loaded while the editor painted";
    EXPECT_TRUE(std::isfinite(d.fftSettings.noteFreq.load()));
}
