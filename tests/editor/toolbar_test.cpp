// The program toolbar: Bypass click against drag, the dry/wet bar and wheel, Mono, what the host
// hears, the name box, the program buttons (Init, "W" and a failing write), and the Setup menu
// with its FFT and hop choices.

#include "kit/zub_bools.h"
#include "kit/zub_choosers.h"
#include "kit/zub_combobox.h"
#include "kit/zub_sliders.h"
#include "support/editor_fixture.h"
#include "kit/zoom_h.h"
#include "support/menu_driver.h"
#include "support/temp_home.h"

namespace
{
// What the host sees of a parameter, 0..1.
float hostValue(juce::AudioProcessorParameter* parameter)
{
    return parameter->getValue();
}

using namespace gui_events;

// The first kit item of a menu (or its sub-menus) whose title is `title`.
template <typename ITEM> ITEM* findItem(const juce::PopupMenu& menu, const juce::String& title)
{
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
    {
        auto& item = it.getItem();
        if (item.customComponent == nullptr)
            continue;
        for (auto* child : item.customComponent->getChildren())
            if (auto* found = dynamic_cast<ITEM*>(child);
                found != nullptr && (found->text == title || found->getTitle() == title))
                return found;
    }
    return nullptr;
}
} // namespace

class Toolbar : public EditorTest
{
  protected:
    PGM_TOOLBAR& bar() { return editor().toolbar; }
    juce::Point<float> centreOf(juce::Rectangle<float> r) { return r.getCentre(); }
    KestrunAudioProcessor& processor() { return *harness.processor; }
};

TEST_F(Toolbar, BypassClickTogglesAndADragSetsDryWetOnly)
{
    auto& d = data();
    auto& b = bar();
    const auto at = centreOf(b.bypassBox);
    d.dryWetGlobal = 0.5f;
    d.updateDryWetApplied();

    click(b, at);
    EXPECT_TRUE(d.bypass.load());
    EXPECT_EQ(d.dryWetApplied.load(), 0.0f);
    EXPECT_EQ(hostValue(processor().globalBypassParam), 1.0f);
    click(b, at);
    EXPECT_FALSE(d.bypass.load());
    EXPECT_EQ(d.dryWetApplied.load(), 0.5f);

    // A press and a drag of 20 px up: +0.2, no toggle; the host hears the amount.
    down(b, at);
    drag(b, at, at.translated(0.0f, -10.0f));
    drag(b, at, at.translated(0.0f, -20.0f));
    up(b, at, at.translated(0.0f, -20.0f), {});
    EXPECT_FALSE(d.bypass.load());
    EXPECT_NEAR(d.dryWetGlobal.load(), 0.7f, 1e-5f);
    EXPECT_NEAR(hostValue(processor().globalDwParam), 0.7f, 1e-2f);

    // Beyond the ends it stays within 0..1; while bypassed the applied amount stays 0.
    b.toggleBypass();
    down(b, at);
    drag(b, at, at.translated(0.0f, -300.0f));
    up(b, at, at, {});
    EXPECT_EQ(d.dryWetGlobal.load(), 1.0f);
    EXPECT_EQ(d.dryWetApplied.load(), 0.0f);
    down(b, at);
    drag(b, at, at.translated(0.0f, 300.0f));
    up(b, at, at, {});
    EXPECT_EQ(d.dryWetGlobal.load(), 0.0f);
    EXPECT_TRUE(d.bypass.load());
}

TEST_F(Toolbar, WheelStepsDryWetAndTellsTheHostAndANameWheelWithoutMotionDoesNothing)
{
    auto& d = data();
    auto& b = bar();
    d.dryWetGlobal = 0.5f;
    wheel(b, centreOf(b.bypassBox), 0.3f);
    EXPECT_NEAR(d.dryWetGlobal.load(), 0.6f, 1e-5f);
    EXPECT_NEAR(hostValue(processor().globalDwParam), 0.6f, 1e-2f);
    wheel(b, centreOf(b.bypassBox), -1.0f, juce::ModifierKeys::ctrlModifier);
    EXPECT_NEAR(d.dryWetGlobal.load(), 0.59f, 1e-5f);
    wheel(b, centreOf(b.bypassBox), 0.0f);
    EXPECT_NEAR(d.dryWetGlobal.load(), 0.59f, 1e-5f);

    // A wheel event without vertical motion (a horizontal scroll) loads nothing; up steps back
    // through the folder's presets.
    TEMP_HOME home;
    d.pgm.presetFolder = {};
    ASSERT_TRUE(b.writeProgram("A").wasOk());
    d.pgm.presetName = "unsaved";
    wheel(b, centreOf(b.nameBox), 0.0f);
    EXPECT_EQ(d.pgm.presetName, "unsaved");
    wheel(b, centreOf(b.nameBox), 1.0f);
    EXPECT_EQ(d.pgm.presetName, "A");
}

TEST_F(Toolbar, MonoFollowsTheShaperAndIsReportedOnEveryToggle)
{
    auto& d = data();
    auto& b = bar();
    d.mono = true;
    d.shaper.mono = true;
    for (const bool expected : {false, true, false})
    {
        SCOPED_TRACE(expected);
        click(b, centreOf(b.monoBox));
        EXPECT_EQ(d.mono.load(), expected);
        EXPECT_EQ(d.shaper.mono.load(), expected);
        EXPECT_EQ(hostValue(processor().monoParam), expected ? 1.0f : 0.0f);
    }
    // A shaper already on the new setting is left alone, and the host still hears it.
    d.shaper.mono = true;
    b.toggleMono();
    EXPECT_TRUE(d.mono.load());
    EXPECT_EQ(hostValue(processor().monoParam), 1.0f);
}

TEST_F(Toolbar, AboutBoxTogglesThePanelAndTheNameBoxShowsIndexAndName)
{
    auto& b = bar();
    EXPECT_FALSE(editor().about.isVisible());
    click(b, centreOf(b.aboutBox));
    EXPECT_TRUE(editor().about.isVisible());
    click(b, centreOf(b.aboutBox));
    EXPECT_FALSE(editor().about.isVisible());
    EXPECT_EQ(b.nameBoxText(), "000 | reloaded");
    data().pgm.presetIndex = 7;
    EXPECT_EQ(b.nameBoxText(), "007 | reloaded");
}

TEST_F(Toolbar, ButtonRowMapsEveryPixelToOneOfSixAndShowsItsTooltip)
{
    auto& row = bar().buttons;
    EXPECT_EQ(row.cellAt(row.area.getX()), 0);
    EXPECT_EQ(row.cellAt(row.area.getRight()), 5);
    EXPECT_EQ(row.cellAt(row.area.getX() - 1.0f), -1);
    move(bar(), row.cells[3].area.getCentre());
    EXPECT_EQ(row.hovered, 3);
    EXPECT_EQ(editor().getStatusText(), "Init program to default");
    move(bar(), centreOf(bar().setupBox));
    EXPECT_EQ(row.hovered, -1);
}

TEST_F(Toolbar, InitRestoresTheFactoryProgramButKeepsGlobals)
{
    auto& d = data();
    d.masterGain.volume = 0.3f;
    d.frameModulo = 3;
    auto& zoom = editor().cvContainer.zoom;
    zoom.setRange(0.2, 0.4);
    bar().runButton(PGM_TOOLBAR::initButton);
    EXPECT_EQ(zoom.start, 0.0) << "every program button shows the whole curve";
    EXPECT_EQ(zoom.end, 1.0);
    EXPECT_EQ(d.pgm.presetName, "Init");
    EXPECT_FLOAT_EQ(d.masterGain.volume.load(), 1.0f);
    EXPECT_EQ(d.frameModulo.load(), 3) << "Init leaves the global settings";
    // One undo step back to before Init.
    bar().runButton(PGM_TOOLBAR::undoButton);
    EXPECT_FLOAT_EQ(d.masterGain.volume.load(), 0.3f);
    d.frameModulo = 1;
}

TEST_F(Toolbar, WriteAsksWithTheCurrentNameReplacesOnlyWhenAskedAndReportsFailures)
{
    TEMP_HOME home;
    auto& d = data();
    auto& b = bar();
    d.pgm.presetFolder = {};
    d.pgm.presetName = "Warm pad";

    EXPECT_FALSE(b.writeWouldReplace("Warm pad"));
    ASSERT_TRUE(b.writeProgram("Warm pad").wasOk());
    EXPECT_TRUE(home.presetRoot().getChildFile("Warm pad.pgm").existsAsFile());
    EXPECT_TRUE(b.writeWouldReplace("Warm pad"));
    EXPECT_TRUE(b.writeWouldReplace("Warm pad.pgm"));
    // An empty name takes the first free "Program N", never an existing file.
    EXPECT_FALSE(b.writeWouldReplace(""));
    ASSERT_TRUE(b.writeProgram("").wasOk());
    EXPECT_EQ(d.pgm.presetName, "Program 1");

    // A folder where the file would go: the write fails, the status line says why.
    home.presetRoot().getChildFile("Blocked.pgm").createDirectory();
    const auto failed = b.writeProgram("Blocked");
    EXPECT_TRUE(failed.failed());
    EXPECT_EQ(editor().getStatusText(), failed.getErrorMessage());
    EXPECT_TRUE(editor().getStatusText().contains("Blocked.pgm"));
    EXPECT_EQ(d.pgm.presetName, "Program 1");
}

TEST_F(Toolbar, FftAndHopChoicesKeepTheHopBelowTheSize)
{
    auto& d = data();
    auto& fft = d.fftSettings;
    struct Row
    {
        const char* name;
        bool chooseFft; // else the hop
        int startFft, startHop, choice;
        int fft, hop, overlap;
    };
    const Row rows[] = {
        {"FFT 512 with hop 512 takes hop 256", true, 3, 4, 0, 0, 3, 2},
        {"FFT 512 with hop 4k takes hop 256", true, 3, 7, 0, 0, 3, 2},
        {"FFT 16k with hop 256", true, 3, 3, 5, 5, 3, 64},
        {"FFT 4k with hop 128", true, 0, 2, 3, 3, 2, 32},
        {"hop 4k with FFT 4k takes hop 2k", false, 3, 3, 7, 3, 6, 2},
        {"hop 32 with FFT 1k", false, 1, 3, 0, 1, 0, 32},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        fft.fftSizeChoice = row.startFft;
        fft.hopSizeChoice = row.startHop;
        d.stft.configure(STFT_SETTINGS::fftSizeOfChoice(row.startFft), 16, 2);
        if (row.chooseFft)
            bar().onFftSizeChosen(row.choice);
        else
            bar().onHopSizeChosen(row.choice);
        EXPECT_EQ(fft.fftSizeChoice.load(), row.fft);
        EXPECT_EQ(fft.hopSizeChoice.load(), row.hop);
        EXPECT_EQ(fft.overlap, row.overlap);
        int n = 0, overlap = 0, window = 0;
        d.stft.getTargetSettings(n, overlap, window);
        EXPECT_EQ(n, STFT_SETTINGS::fftSizeOfChoice(row.fft));
        EXPECT_EQ(overlap, row.overlap);
        EXPECT_EQ(window, 2);
    }

    // A hop chosen while an FFT change is still pending takes the new size.
    d.stft.configure(4096, 16, 2);
    fft.fftSizeChoice = 3;
    fft.hopSizeChoice = 3;
    bar().onFftSizeChosen(5);
    bar().onHopSizeChosen(4);
    int n = 0, overlap = 0, window = 0;
    d.stft.getTargetSettings(n, overlap, window);
    EXPECT_EQ(n, 16384);
    EXPECT_EQ(overlap, 32);
    EXPECT_EQ(fft.overlap, 32);
}

TEST_F(Toolbar, SetupMenuItemsBindTheirSettings)
{
    auto& d = data();
    auto setup = bar().buildSetupMenu();

    // Every clickable entry has a title (the framework asserts otherwise) and a help text.
    int items = 0;
    for (juce::PopupMenu::MenuItemIterator it(setup.main.menu, true); it.next();)
        items += it.getItem().customComponent != nullptr ? 1 : 0;
    EXPECT_EQ(items, 13);

    // "Input latency": the engine's 0 shows as 0 and is left as it is.
    d.globalLatency = 0;
    auto latencyMenu = bar().buildSetupMenu();
    auto* latency = findItem<zub_sliderInt>(latencyMenu.main.menu, "Input latency");
    ASSERT_NE(latency, nullptr);
    EXPECT_EQ(latency->valueText, "0");
    EXPECT_EQ(d.globalLatency.load(), 0);
    d.globalLatency = 257;
    latency->refresh();
    EXPECT_EQ(latency->valueText, "256");

    // The FFT item records an undo step at the press and refreshes hop and overlap on a choice.
    auto* size = findItem<zub_combobox>(setup.main.menu, " FFT: 4k");
    auto* overlapItem = findItem<zub_infoInt>(setup.main.menu, "overlap x:");
    ASSERT_NE(size, nullptr);
    ASSERT_NE(overlapItem, nullptr);
    d.fftSettings.fftSizeChoice = 3;
    d.fftSettings.hopSizeChoice = 3;
    d.stft.configure(4096, 16, 2);
    d.pgm.storeState(KIND_FULL);
    ASSERT_TRUE(size->onMouseDown);
    size->onMouseDown();
    size->applyChoice(5 + 1);
    EXPECT_EQ(d.fftSettings.fftSizeChoice.load(), 5);
    EXPECT_EQ(overlapItem->valueText, "64");
    d.pgm.undo();
    EXPECT_EQ(d.fftSettings.fftSizeChoice.load(), 3);

    // "Keystrokes" decides whether the editor takes the keyboard focus.
    auto* keys = findItem<zub_bool>(setup.main.menu, "Keystrokes");
    ASSERT_NE(keys, nullptr);
    d.keystrokes = true;
    keys->toggle();
    EXPECT_FALSE(d.keystrokes);
    EXPECT_FALSE(editor().getWantsKeyboardFocus());
    keys->toggle();
    EXPECT_TRUE(editor().getWantsKeyboardFocus());

    // The graphics items sit in the sub-menu.
    auto* gain = findItem<zub_slider>(setup.main.menu, "Spectro gain");
    ASSERT_NE(gain, nullptr);
    gain->setValue(9.0f);
    EXPECT_EQ(d.spectrogram.spectroGain.load(), 4.0f);
    d.spectrogram.spectroGain = 1.0f;
}

// Runs act on the modal alert window that matches, once it is up (a closing window is still
// modal until its close has been handled).
void answerModalWindow(std::function<bool(juce::AlertWindow&)> matches,
                       std::function<void(juce::AlertWindow&)> act, int tries = 400)
{
    juce::Timer::callAfterDelay(
        5,
        [=]
        {
            auto* w = dynamic_cast<juce::AlertWindow*>(
                juce::ModalComponentManager::getInstance()->getModalComponent(0));
            if (w != nullptr && w->isCurrentlyModal() && matches(*w))
                act(*w);
            else if (tries > 0)
                answerModalWindow(matches, act, tries - 1);
            else
                ADD_FAILURE() << "no such window";
        });
}

// The "W" dialogs are windows: on a display.
class ToolbarDisplay : public Toolbar
{
};

TEST_F(ToolbarDisplay, WriteDialogIsPrefilledAndAsksBeforeReplacing)
{
    TEMP_HOME home;
    auto& d = data();
    d.pgm.presetFolder = {};
    d.pgm.presetName = "Warm pad";
    EXPECT_EQ(bar().makeWriteDialog()->getTextEditorContents("name"), "Warm pad");
    ASSERT_TRUE(bar().writeProgram("Warm pad").wasOk());
    const auto file = home.presetRoot().getChildFile("Warm pad.pgm");
    const auto firstWrite = file.loadFileAsString();

    // "W" with the name kept: the dialog, then the question, answered by `replace`.
    auto answer = [](bool replace)
    {
        answerModalWindow([](juce::AlertWindow& w) { return w.getTextEditor("name") != nullptr; },
                          [replace](juce::AlertWindow& dialog)
                          {
                              EXPECT_EQ(dialog.getTextEditorContents("name"), "Warm pad");
                              dialog.exitModalState(1);
                              answerModalWindow([](juce::AlertWindow& w)
                                                { return w.getTextEditor("name") == nullptr; },
                                                [replace](juce::AlertWindow& question)
                                                { question.exitModalState(replace ? 1 : 0); });
                          });
    };
    d.masterGain.volume = 0.5f;
    answer(false);
    bar().runButton(PGM_TOOLBAR::writeButton);
    EXPECT_TRUE(menu_driver::waitForDialogsToClose());
    EXPECT_EQ(file.loadFileAsString(), firstWrite) << "declined: the file stays";
    answer(true);
    bar().runButton(PGM_TOOLBAR::writeButton);
    EXPECT_TRUE(menu_driver::waitForDialogsToClose());
    EXPECT_NE(file.loadFileAsString(), firstWrite);
}
