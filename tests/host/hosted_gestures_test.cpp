// What a host hears of the editor's drags, through the built VST3 on a virtual display (run under
// Xvfb) with real input: one gesture per drag of every dragged control, one per wheel step and
// per right-click reset, and a drag cut off by closing the editor still ends its gesture.

#include "editor_window.h"
#include "gesture_log.h"
#include "host_test_support.h"
#include "x_input.h"

#include <regex>

namespace kestrun::host::test
{
namespace
{

// Time for the plug-in to take one input event from the display.
constexpr int inputMilliseconds = 40;

// A button of the display held down, released at the latest when this goes, so no test leaves
// the server with a button stuck.
class HELD_BUTTON
{
  public:
    explicit HELD_BUTTON(int xButton) : button(xButton) {}
    ~HELD_BUTTON() { release(); }
    bool press()
    {
        down = x_input::button(button, true);
        pumpMessageLoop(inputMilliseconds);
        return down;
    }
    void release()
    {
        if (!down)
            return;
        down = false;
        x_input::button(button, false);
        pumpMessageLoop(inputMilliseconds);
    }

  private:
    int button;
    bool down = false;
};

bool moveAndTake(juce::Point<int> screen)
{
    const bool moved = x_input::moveTo(screen.x, screen.y);
    pumpMessageLoop(inputMilliseconds);
    return moved;
}

// A hosted instance with its editor open and the host's log of its parameters.
class HostedGesturesDisplay : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::string why;
        if (!x_input::available(why))
            GTEST_SKIP() << why;
        plugin = loadKestrun();
        ASSERT_NE(plugin, nullptr);
        // The magnitude module on, so its cutoff box can be shown.
        editPluginState(*plugin,
                        [](juce::XmlElement& root) {
                            setStateAttributes(root, "main/curves/cv_mag", {{"IS_ON", "1"}});
                        });
        openWindow();
        log = std::make_unique<GESTURE_LOG>(*plugin);
    }

    void TearDown() override
    {
        window.reset();
        log.reset();
        plugin.reset();
    }

    void openWindow()
    {
        juce::String error;
        window = EDITOR_WINDOW::open(*plugin, {1, 1}, error);
        ASSERT_NE(window, nullptr) << error;
    }

    juce::Rectangle<int> bounds(const juce::String& id)
    {
        juce::String error;
        const auto found = componentBounds(*plugin, id, error);
        EXPECT_TRUE(found.has_value()) << error;
        return found.value_or(juce::Rectangle<int>());
    }

    juce::Point<int> toScreen(juce::Point<int> inEditor)
    {
        const auto shown = window->screenBounds();
        EXPECT_TRUE(shown.has_value());
        return shown.value_or(juce::Rectangle<int>()).getPosition() + inEditor;
    }

    juce::Point<int> centreOf(const char* id) { return bounds(id).getCentre(); }

    // The middle of the toolbar's Bypass box, whose vertical drag sets the global dry/wet.
    juce::Point<int> bypassBox()
    {
        const auto toolbar = bounds("toolbar");
        const float w = (float)toolbar.getWidth();
        return toolbar.getPosition() +
               juce::Point<int>((int)(0.05f * w + 2.0f + 0.041f * w), toolbar.getHeight() / 2);
    }

    // The middle of a module tab's dry/wet fader in the module selector.
    juce::Point<int> selectorFader(int tab)
    {
        const auto selector = bounds("cv_selector");
        const int cell = selector.getWidth() / 7;
        return selector.getPosition() +
               juce::Point<int>(cell * tab + cell / 2, (int)(0.825f * (float)selector.getHeight()));
    }

    // The cutoff box of the magnitude module, made current by a click on its tab's name (the
    // curve editor shows the box from its next paint on).
    juce::Point<int> cutoffBox()
    {
        const auto selector = bounds("cv_selector");
        const int cell = selector.getWidth() / 7;
        const juce::Point<int> freqName(selector.getX() + cell + cell / 2,
                                        selector.getY() + (int)(0.325f * selector.getHeight()));
        EXPECT_TRUE(window->click(freqName));
        pumpMessageLoop(200);
        const auto curves = bounds("cv_editor");
        const float w = (float)curves.getWidth(), h = (float)curves.getHeight();
        return curves.getPosition() + juce::Point<int>((int)(0.93f * w), (int)(0.0985f * h));
    }

    // A left-button drag of `steps` moves by `step`, each taken by the plug-in before the next.
    void drag(juce::Point<int> from, juce::Point<int> step, int steps)
    {
        ASSERT_TRUE(moveAndTake(toScreen(from)));
        HELD_BUTTON held(x_input::left);
        ASSERT_TRUE(held.press());
        for (int i = 1; i <= steps; ++i)
            ASSERT_TRUE(moveAndTake(toScreen(from + step * i)));
        held.release();
        pumpMessageLoop(100);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<EDITOR_WINDOW> window;
    std::unique_ptr<GESTURE_LOG> log;
};

// "begin, N changes, end" with N at least 1.
bool isOneGesture(const juce::String& summary)
{
    static const std::regex shape("begin, [1-9][0-9]* changes?, end");
    return std::regex_match(summary.toStdString(), shape);
}

TEST_F(HostedGesturesDisplay, EachDragIsOneGestureOfItsParameter)
{
    struct ROW
    {
        const char* control;
        const char* parameter;
        std::function<juce::Point<int>()> where;
    };
    const std::vector<ROW> rows = {
        {"input pot", "input_vol", [this] { return centreOf("input_pot"); }},
        {"output pot", "output_vol", [this] { return centreOf("output_pot"); }},
        {"Bypass box", "global_dw", [this] { return bypassBox(); }},
        {"cutoff box", "cutoff", [this] { return cutoffBox(); }},
        {"Phase fader", "cv_phase_dw", [this] { return selectorFader(0); }},
        {"Freq fader", "cv_freq_dw", [this] { return selectorFader(1); }},
        {"Correlator fader", "cv_corr_dw", [this] { return selectorFader(2); }},
        {"Dynamics fader", "cv_dyna_dw", [this] { return selectorFader(3); }},
        {"Shaper fader", "cv_shaper_dw", [this] { return selectorFader(4); }},
        {"Lfo 1 fader", "cv_lfo1_dw", [this] { return selectorFader(5); }},
        {"Lfo 2 fader", "cv_lfo2_dw", [this] { return selectorFader(6); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.control);
        const auto from = row.where();
        log->clear();
        // Downwards: every one of these starts at its top or middle, so each step changes it.
        drag(from, {0, 3}, 8);
        EXPECT_TRUE(isOneGesture(log->summary(row.parameter))) << log->summary();
        EXPECT_EQ(log->gesturesBegun(), 1) << "no other parameter's gesture: " << log->summary();
    }
}

TEST_F(HostedGesturesDisplay, AWheelStepOrARightClickResetIsOneGestureOfItsOwn)
{
    struct ROW
    {
        const char* action;
        const char* parameter;
        std::function<juce::Point<int>()> where;
        int xButton;
    };
    const std::vector<ROW> rows = {
        {"wheel on the input pot", "input_vol", [this] { return centreOf("input_pot"); },
         x_input::wheelDown},
        {"right click on the input pot", "input_vol", [this] { return centreOf("input_pot"); },
         x_input::right},
        {"wheel on the Bypass box", "global_dw", [this] { return bypassBox(); },
         x_input::wheelDown},
        {"right click in the cutoff box", "cutoff", [this] { return cutoffBox(); }, x_input::right},
        {"wheel on the Shaper fader", "cv_shaper_dw", [this] { return selectorFader(4); },
         x_input::wheelDown},
        {"right click on the Shaper fader", "cv_shaper_dw", [this] { return selectorFader(4); },
         x_input::right},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.action);
        const auto at = row.where();
        log->clear();
        ASSERT_TRUE(window->click(at, row.xButton));
        pumpMessageLoop(100);
        EXPECT_EQ(log->summary(row.parameter), "begin, 1 change, end") << log->summary();
        EXPECT_EQ(log->gesturesBegun(), 1) << log->summary();
    }
}

TEST_F(HostedGesturesDisplay, ClosingTheEditorMidDragEndsTheGesture)
{
    const auto from = cutoffBox();
    log->clear();
    ASSERT_TRUE(moveAndTake(toScreen(from)));
    {
        HELD_BUTTON held(x_input::left);
        ASSERT_TRUE(held.press());
        for (int i = 1; i <= 4; ++i)
            ASSERT_TRUE(moveAndTake(toScreen(from + juce::Point<int>(0, 3 * i))));
        // The host closes the editor while the button is still down.
        window.reset();
        EXPECT_TRUE(isOneGesture(log->summary("cutoff"))) << log->summary();
    }
    pumpMessageLoop(100);
    EXPECT_EQ(log->gesturesBegun(), 1) << log->summary();

    // The next editor's drag of the same control is a gesture of its own again.
    openWindow();
    const auto again = cutoffBox();
    log->clear();
    drag(again, {0, -3}, 5);
    EXPECT_TRUE(isOneGesture(log->summary("cutoff"))) << log->summary();
    EXPECT_EQ(log->gesturesBegun(), 1) << log->summary();
}

} // namespace
} // namespace kestrun::host::test
