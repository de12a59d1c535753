// The editor while a host's audio thread runs: blocks with MIDI program switches and parameter
// automation on one thread, the editor refreshing, painting (the scope's history too), resizing,
// reporting to the host, editing the modules through the selector and their option menus, and
// being closed and reopened on the message thread. Run under
// ThreadSanitizer by tools/test.sh.

#include "kit/zub_combobox.h"
#include "support/editor_fixture.h"
#include "support/play_head_stub.h"
#include "tools/host/message_loop.h"

#include <atomic>
#include <cmath>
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
            // The toolbar's boxes and the switcher's cells while the audio thread reads the
            // settings and switches slots.
            editor.toolbar.toggleBypass();
            editor.toolbar.toggleMono();
            gui_events::wheel(editor.toolbar, editor.toolbar.bypassBox.getCentre(), 0.5f);
            // Stores, clears and selections of slots. A load from here would rewrite the curves
            // while the audio thread reads them: loads stay with the MIDI switch in this test.
            const auto cell =
                editor.switcher.cells.cells[(size_t)(iteration % 12)].area.getCentre();
            const int rightMiddleOrCtrl = (iteration / 25) % 3;
            const int buttons[] = {
                juce::ModifierKeys::rightButtonModifier, juce::ModifierKeys::middleButtonModifier,
                juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier};
            gui_events::click(editor.switcher, cell,
                              juce::ModifierKeys(buttons[rightMiddleOrCtrl]));
            // A click on a cell ends MIDI selection: the notes go on switching.
            d.switcher.useMidiIn = true;
        }
        if (iteration % 30 == 0)
        {
            d.scopeSettings.hzMode = !d.scopeSettings.hzMode.load();
            gui_events::wheel(editor.scopeOverlay, {40.0f, 20.0f},
                              iteration % 60 == 0 ? 0.4f : -0.4f);
        }
        if (iteration % 7 == 3)
            editModules(editor, moduleEdits++);
        if (iteration % 60 == 59)
        {
            h.open();
            ++reopens;
        }
        message_loop::runFor(1);
        ++iteration;
    }
    audio.join();
    p.setPlayHead(nullptr);
    h.editor->refreshFromEngine();

    EXPECT_GE(switches.load(), 3) << "the MIDI switch ran while the editor was open";
    EXPECT_GE(reopens.load(), 2);
    EXPECT_GE(moduleEdits, CV_SELECTOR::numTabs) << "every module was edited while audio ran";
    EXPECT_EQ(d.switcher.slotChangedByMidi.load(), 0) << "the refresh took the last switch";
    EXPECT_EQ(d.gui.editor, h.editor.get());
    EXPECT_TRUE(d.spectrogram.viewerAttached.load());
}

TEST(EditorThreads, RightColumnWorksWhileTheSourcesRun)
{
    constexpr int blockSize = 256;
    constexpr int blocks = 300;

    EditorHarness h;
    auto& p = *h.processor;
    auto& d = h.data();
    PlayHeadStub playHead;
    p.setPlayHead(&playHead);
    for (auto* source : d.modMatrix.sources)
        if (source != nullptr && !source->isOn())
            source->toggleOn();
    for (int s = 0; s < BOTMX::numSources; ++s)
        for (int dest : {MOD_VOL, MOD_PHASE, MOD_CUTOFF, MOD_DRIVE})
            d.modMatrix.sources[(size_t)s]->route(dest) = MOD_ROUTE(true, -0.5f, 0.5f);
    d.modMatrix.refresh();
    auto& editor = h.open();
    editor.setSizeWithinLimits(1280, 900);
    auto& right = editor.right;

    std::atomic<bool> audioDone{false};
    // The audio thread plays on until the message thread has been through every gesture a
    // few times while it ran.
    std::atomic<int> iterations{0};
    constexpr int minIterations = 96;
    constexpr int maxBlocks = blocks * 50;
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(
                juce::jmax(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), blockSize);
            juce::MidiBuffer midi;
            juce::Random random(11);
            for (int block = 0;
                 block < maxBlocks && (block < blocks || iterations.load() < minIterations);
                 ++block)
            {
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample(ch, i, 0.5f * (random.nextFloat() - 0.5f));
                p.processBlock(buffer, midi);
                playHead.advance(blockSize);
            }
            audioDone = true;
        });

    const auto ctrlLeft = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier |
                                             juce::ModifierKeys::ctrlModifier);
    const auto cell =
        right.botmx.cells[(size_t)(1 * BOTMX::numDestinations + MOD_PHASE)].area.getCentre();
    const auto drawAt = right.recorder.drawArea.getCentre().toFloat();
    const auto faderAt = right.recorder.levelArea.getCentre().toFloat();
    const auto label = right.limiterArea.getCentre().toFloat().withX(2.0f);
    int64_t now = 0;
    int iteration = 0;
    while (!audioDone.load())
    {
        editor.acceptFrame(now += 16);
        switch (iteration % 8)
        {
        case 0:
            right.createComponentSnapshot(right.getLocalBounds());
            break;
        case 1:
            gui_events::down(right.botmx, cell);
            gui_events::drag(right.botmx, cell, cell.translated(0.0f, -7.0f));
            gui_events::up(right.botmx, cell, cell, juce::ModifierKeys::leftButtonModifier);
            gui_events::wheel(right.botmx, cell, 0.5f);
            break;
        case 2:
            gui_events::down(right.recorder, drawAt);
            gui_events::drag(right.recorder, drawAt, drawAt.translated(30.0f, -10.0f));
            gui_events::up(right.recorder, drawAt, drawAt);
            gui_events::down(right.recorder, faderAt);
            break;
        case 3:
            gui_events::up(right.recorder, faderAt, faderAt);
            right.rates.toggleSource(iteration % 4);
            right.rates.toggleSource(iteration % 4);
            break;
        case 4:
        {
            auto kit = right.rates.buildEnvFollowerMenu();
            for (int i = 0; i < kit.numItems(); ++i)
                kit.item(i).setSize(150, 20);
            gui_events::down(kit.item(7), {20.0f, 10.0f}, juce::ModifierKeys::rightButtonModifier);
            gui_events::down(kit.item(4), {20.0f, 10.0f}, juce::ModifierKeys::rightButtonModifier);
            break;
        }
        case 5:
            gui_events::click(right, label);
            break;
        case 6:
            if (iteration % 48 == 6)
                gui_events::doubleClick(right.botmx, cell, ctrlLeft);
            break;
        default:
            editor.createComponentSnapshot(editor.getLocalBounds());
            break;
        }
        message_loop::runFor(1);
        iterations = ++iteration;
    }
    audio.join();
    editor.refreshFromEngine();
    EXPECT_GE(iteration, minIterations);
    h.close();
    p.setPlayHead(nullptr);
}

// The curve editor painted in every module (its kept picture too), its spectrogram drained and
// its spectrum read, while the audio thread runs the spectral engine and loads program slots by
// MIDI (which rewrite the curves the painter reads).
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
        // Without the spectrogram, the other modules keep their still layers as a picture and
        // the refresh repaints only what moves.
        d.spectrogram.showSpectro = curve_role::isSpectral(module);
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
            message_loop::runFor(1);
        }
        audio.join();
    }
    EXPECT_GE(switches.load(), 5) << "slots were loaded while the editor painted";
    EXPECT_TRUE(std::isfinite(d.fftSettings.noteFreq.load()));
}
