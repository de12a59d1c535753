// The volume pot: every gesture on a bound pot (drag, Ctrl drag, wheel, right click, click,
// typed decibels), the undo step a gesture records, what reaches the host, the meter feed and
// what the pot draws; on a display, the double click with its decibel dialog.

#include "kit/decibel_entry.h"
#include "support/editor_fixture.h"
#include "support/menu_driver.h"

#include <limits>

namespace
{
// What the host sees of a parameter, 0..1.
float hostValue(juce::AudioProcessorParameter* parameter)
{
    return parameter->getValue();
}

using namespace gui_events;

const auto ctrl =
    juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
const auto right = juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier);

// A press, a drag of dy pixels in steps of 10, a release.
void dragBy(Tzub_pot& pot, float dy,
            juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const juce::Point<float> start{10.0f, 10.0f};
    down(pot, start, mods);
    const int steps = (int)std::abs(dy / 10.0f);
    for (int i = 1; i <= steps; ++i)
        drag(pot, start, start.translated(0.0f, dy * (float)i / (float)steps), mods);
    up(pot, start, start.translated(0.0f, dy), mods.withoutMouseButtons());
}

juce::Image snapshot(Tzub_pot& pot)
{
    return pot.createComponentSnapshot(pot.getLocalBounds(), true, 1.0f);
}

bool sameImage(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}
} // namespace

class VolumePot : public EditorTest
{
  protected:
    Tzub_pot& pot() { return editor().toolbar.inputPot; }
    float volume() { return data().inputGain.volume.load(); }
    bool muted() { return data().inputGain.mute.load(); }
};

TEST_F(VolumePot, GesturesSetVolumeAndMute)
{
    struct Row
    {
        const char* name;
        float startVolume;
        bool startMuted;
        std::function<void(Tzub_pot&)> gesture;
        float volume;
        bool muted;
    };
    const Row rows[] = {
        {"a click toggles mute", 1.0f, false,
         [](Tzub_pot& p) {
             click(p, {10, 10});
         },
         1.0f, true},
        {"a click unmutes", 1.0f, true,
         [](Tzub_pot& p) {
             click(p, {10, 10});
         },
         1.0f, false},
        {"dragging 100 px down lowers by 1", 1.5f, false, [](Tzub_pot& p) { dragBy(p, 100.0f); },
         0.5f, false},
        {"never below 0", 0.5f, false, [](Tzub_pot& p) { dragBy(p, 100.0f); }, 0.0f, false},
        {"with Ctrl ten times finer", 1.0f, false, [](Tzub_pot& p) { dragBy(p, 100.0f, ctrl); },
         0.9f, false},
        {"dragging up never above 2", 1.5f, false, [](Tzub_pot& p) { dragBy(p, -100.0f); }, 2.0f,
         false},
        {"a right click sets 0 dB and never mutes", 0.3f, false,
         [](Tzub_pot& p) {
             click(p, {10, 10}, right);
         },
         1.0f, false},
        {"the wheel steps by 0.2", 1.0f, false,
         [](Tzub_pot& p) {
             wheel(p, {10, 10}, -1.0f);
         },
         0.8f, false},
        {"never above 2", 1.9f, false,
         [](Tzub_pot& p) {
             wheel(p, {10, 10}, 1.0f);
         },
         2.0f, false},
        {"with Ctrl by 0.02", 1.0f, false,
         [](Tzub_pot& p) {
             wheel(p, {10, 10}, 1.0f, juce::ModifierKeys::ctrlModifier);
         },
         1.02f, false},
        {"a volume that is not a number restarts from 0 dB",
         std::numeric_limits<float>::quiet_NaN(), false,
         [](Tzub_pot& p) {
             wheel(p, {10, 10}, 1.0f);
         },
         1.2f, false},
        {"6 dB typed", 1.0f, false,
         [](Tzub_pot& p) { p.takeEnteredGain(*gainForDecibelEntry("6")); }, 1.9953f, false},
        {"12 dB typed is held at 2", 1.0f, false,
         [](Tzub_pot& p) { p.takeEnteredGain(*gainForDecibelEntry("12")); }, 2.0f, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        data().inputGain.volume = row.startVolume;
        data().inputGain.mute = row.startMuted;
        row.gesture(pot());
        EXPECT_NEAR(volume(), row.volume, 1e-4f);
        EXPECT_EQ(muted(), row.muted);
        EXPECT_FALSE(pot().pressed);
    }
}

TEST_F(VolumePot, HostHearsEveryChangeAndUndoRestoresTheStage)
{
    auto& p = *harness.processor;
    data().inputGain.volume = 1.0f;
    dragBy(pot(), 50.0f);
    EXPECT_NEAR(hostValue(p.inputVolParam), 0.25f, 1e-3f);
    click(pot(), {10, 10});
    EXPECT_EQ(hostValue(p.inputMuteParam), 1.0f);

    // Each pot records its own stage's undo step at the press.
    struct Row
    {
        Tzub_pot* pot;
        std::atomic<float>* volume;
    };
    const Row rows[] = {{&editor().toolbar.inputPot, &data().inputGain.volume},
                        {&editor().toolbar.outputPot, &data().masterGain.volume}};
    for (const auto& row : rows)
    {
        row.volume->store(1.5f);
        dragBy(*row.pot, 100.0f);
        EXPECT_NEAR(row.volume->load(), 0.5f, 1e-4f);
        data().pgm.undo();
        EXPECT_NEAR(row.volume->load(), 1.5f, 1e-4f);
    }
    EXPECT_EQ(editor().toolbar.inputPot.undoKind, KIND_INPUT);
    EXPECT_EQ(editor().toolbar.outputPot.undoKind, KIND_MASTER);
}

// A press that would count as a double click's second but drags instead is a gesture of its own:
// one undo step for the click before it, one for the drag.
TEST_F(VolumePot, AQuickSecondPressThatDragsIsAStepOfItsOwn)
{
    data().inputGain.volume = 1.5f;
    data().inputGain.mute = false;
    const juce::Point<float> at{10.0f, 10.0f};
    click(pot(), at);
    down(pot(), at, juce::ModifierKeys::leftButtonModifier, 2);
    drag(pot(), at, at.translated(0.0f, 50.0f));
    up(pot(), at, at.translated(0.0f, 50.0f));
    EXPECT_NEAR(volume(), 1.0f, 1e-4f);
    EXPECT_TRUE(muted());

    data().pgm.undo();
    EXPECT_NEAR(volume(), 1.5f, 1e-4f);
    EXPECT_TRUE(muted());
    data().pgm.undo();
    EXPECT_FALSE(muted());
}

TEST_F(VolumePot, UnboundPotIgnoresTheMouseAndDrawsNothing)
{
    Tzub_pot loose;
    loose.setSize(40, 40);
    click(loose, {10, 10});
    dragBy(loose, 50.0f);
    wheel(loose, {10, 10}, 1.0f);
    EXPECT_FALSE(loose.pressed);
    const auto image = snapshot(loose);
    EXPECT_EQ(image.getPixelAt(20, 20).getAlpha(), 0);
}

TEST_F(VolumePot, ReadoutOnlyWhilePressedAndUnmutedAndTheMeterRepaintsOnChange)
{
    auto& p = pot();
    data().inputGain.volume = 0.5f;
    for (const bool isMuted : {false, true})
    {
        SCOPED_TRACE(isMuted);
        data().inputGain.mute = isMuted;
        p.feed(0.0f);
        const auto released = snapshot(p);
        p.pressed = true;
        const auto pressed = snapshot(p);
        p.pressed = false;
        EXPECT_EQ(sameImage(released, pressed), isMuted);
    }

    // The meter ring follows the feed.
    data().inputGain.mute = false;
    p.feed(0.0f);
    const auto silent = snapshot(p);
    p.feed(1.0f);
    EXPECT_EQ(p.meterLevel, 1.0f);
    EXPECT_FALSE(sameImage(silent, snapshot(p)));
}

// The decibel dialog is a window: this runs on a display.
class VolumePotDisplay : public VolumePot
{
};

// The first click of a double click toggles mute as any click does; the double click puts it back
// (the host hears that too) and opens the dialog, and the whole is one undo step.
TEST_F(VolumePotDisplay, ADoubleClickPutsMuteBackAndIsOneUndoStepWithTheTypedValue)
{
    struct MUTE_LOG : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float v) override { heard.add(v); }
        void parameterGestureChanged(int, bool) override {}
        juce::Array<float> heard;
    } host;
    auto* muteParam = harness.processor->inputMuteParam;
    muteParam->addListener(&host);

    // An earlier step, from 0.25 to 0.5: the next undo after the double click's goes there.
    data().inputGain.mute = false;
    data().inputGain.volume = 0.25f;
    data().pgm.storeUndoStep(KIND_INPUT);
    data().inputGain.volume = 0.5f;

    const auto centre = pot().getLocalBounds().getCentre().toFloat();
    doubleClick(pot(), centre);
    EXPECT_FALSE(muted());
    EXPECT_EQ(host.heard, juce::Array<float>({1.0f, 0.0f}));
    auto* dialog = menu_driver::dialogOnDesktop();
    ASSERT_NE(dialog, nullptr);
    dialog->getTextEditor("text")->setText("6");
    dialog->exitModalState(1);
    EXPECT_TRUE(menu_driver::waitForDialogsToClose());
    EXPECT_NEAR(volume(), 1.9953f, 1e-4f);
    muteParam->removeListener(&host);

    for (const float before : {0.5f, 0.25f})
    {
        SCOPED_TRACE(before);
        data().pgm.undo();
        EXPECT_NEAR(volume(), before, 1e-4f);
        EXPECT_FALSE(muted());
    }
}
