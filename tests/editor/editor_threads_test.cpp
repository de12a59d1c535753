// The editor while a host's audio thread runs: blocks with MIDI program switches and parameter
// automation on one thread, the editor refreshing, resizing, reporting to the host, editing the
// modules through the selector and their option menus, and being closed and reopened on the
// message thread. Run under ThreadSanitizer by tools/test.sh.

#include "kit/zub_combobox.h"
#include "support/editor_fixture.h"

#include <atomic>
#include <thread>

namespace
{
// One module's option menu built and every item wheeled once, a trigger mode chosen, and the
// selector's lamp, fader and wheel used and painted, as a user would while the host plays.
void editModules(KestrunAudioProcessorEditor& editor, int round)
{
    auto& selector = editor.cvContainer.selector;
    const int tab = round % CV_SELECTOR::numTabs;
    {
        auto kit = selector.buildOptionsMenu(tab);
        for (int i = 1; i < kit.numItems(); ++i)
        {
            auto& item = kit.item(i);
            item.setSize(CV_SELECTOR::menuItemWidth, 25);
            gui_events::wheel(item, {75.0f, 12.0f}, (round + i) % 2 == 0 ? 1.0f : -1.0f);
        }
        if (curve_role::isLfo(tab))
            if (auto* mode = dynamic_cast<zub_combobox*>(&kit.item(1)))
                mode->applyChoice(round % 3 + 1);
    }
    const auto fader = selector.faderArea[(size_t)tab].getCentre();
    gui_events::wheel(selector, fader, round % 2 == 0 ? 1.0f : -1.0f);
    gui_events::down(selector, fader);
    gui_events::drag(selector, fader, fader + juce::Point<float>(0.0f, 6.0f));
    gui_events::up(selector, fader, fader);
    if (round % 5 == 0)
        gui_events::click(selector, selector.lampArea[(size_t)tab].getCentre());
    selector.createComponentSnapshot(selector.getLocalBounds());
}
} // namespace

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
    // The refresh also draws the FPS counter and, after each switch's load, the flash.
    d.showFps = true;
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
    int moduleEdits = 0;
    while (!audioDone.load())
    {
        auto& editor = *h.editor;
        editor.acceptFrame(now += 16);
        // The curve area follows the zoom while the audio thread plays.
        editor.cvContainer.zoom.setRange(0.1 * (iteration % 5), 0.6 + 0.1 * (iteration % 5));
        if (iteration % 10 == 0)
            editor.createComponentSnapshot(editor.getLocalBounds());
        if (iteration % 25 == 0)
        {
            d.compactViewToggle();
            d.statusLineSetter("iteration " + juce::String(iteration));
            editor.toolbar.outputPot.onValueChange(0.4f);
        }
        if (iteration % 7 == 3)
            editModules(editor, moduleEdits++);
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
    EXPECT_GE(moduleEdits, CV_SELECTOR::numTabs) << "every module was edited while audio ran";
    EXPECT_EQ(d.switcher.slotChangedByMidi.load(), 0) << "the refresh took the last switch";
    EXPECT_EQ(d.gui.editor, h.editor.get());
    EXPECT_TRUE(d.spectrogram.viewerAttached.load());
}
