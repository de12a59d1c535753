// What a host hears of the editor's drags: one gesture per drag of every dragged control, a
// click that is no drag opens none of the dragged parameter, a drag cut off by the closing editor
// still ends, and the release ends the gesture whatever happened meanwhile.

#include "core/processor.h"
#include "support/curve_editor_fixture.h"

#include <functional>
#include <regex>
#include <vector>

namespace
{
using namespace gui_events;

// The processor's listeners are what the framework's wrapper forwards to the host: each
// parameter's gesture begins, value changes and gesture ends, in order.
struct HOST_LOG : juce::AudioProcessorListener
{
    explicit HOST_LOG(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~HOST_LOG() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        add(index, "change");
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        add(index, "begin");
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        add(index, "end");
    }

    // One parameter's events, runs of changes collapsed: "begin, changes, end".
    juce::String of(const juce::String& id) const
    {
        juce::StringArray parts;
        for (const auto& [parameter, what] : events)
            if (parameter == id && !(what == "change" && parts[parts.size() - 1] == "changes"))
                parts.add(what == "change" ? "changes" : what);
        return parts.joinIntoString(", ");
    }
    int begins() const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.second == "begin" ? 1 : 0;
        return n;
    }
    juce::String all() const
    {
        juce::StringArray parts;
        for (const auto& [parameter, what] : events)
            parts.add(parameter + " " + what);
        return parts.joinIntoString(", ");
    }

    void add(int index, const char* what)
    {
        auto* p =
            dynamic_cast<juce::AudioProcessorParameterWithID*>(processor.getParameters()[index]);
        events.emplace_back(p != nullptr ? p->paramID : juce::String(index), what);
    }

    juce::AudioProcessor& processor;
    std::vector<std::pair<juce::String, juce::String>> events;
};

const juce::ModifierKeys leftButton{juce::ModifierKeys::leftButtonModifier};
const char* const tabDryWets[] = {"cv_phase_dw",  "cv_freq_dw", "cv_corr_dw", "cv_dyna_dw",
                                  "cv_shaper_dw", "cv_lfo1_dw", "cv_lfo2_dw"};
} // namespace

class DragGestures : public CurveEditorTest
{
  protected:
    struct CONTROL
    {
        juce::String name;
        juce::String parameter;
        std::function<juce::Component&()> component;
        std::function<juce::Point<float>()> where;
        // What a click (a press and release in place) tells the host of the parameter.
        juce::String click;
    };

    // Every dragged control of the editor, found anew in whichever editor is open.
    std::vector<CONTROL> controls()
    {
        std::vector<CONTROL> all = {
            {"input pot", "input_vol",
             [this]() -> juce::Component& { return editor().toolbar.inputPot; },
             [this] { return editor().toolbar.inputPot.getLocalBounds().getCentre().toFloat(); },
             ""},
            {"output pot", "output_vol",
             [this]() -> juce::Component& { return editor().toolbar.outputPot; },
             [this] { return editor().toolbar.outputPot.getLocalBounds().getCentre().toFloat(); },
             ""},
            {"Bypass box", "global_dw", [this]() -> juce::Component& { return editor().toolbar; },
             [this] { return editor().toolbar.bypassBox.getCentre(); }, ""},
            // Any press in the box takes the cutoff fader: the gesture opens with it.
            {"cutoff box", "cutoff", [this]() -> juce::Component& { return cv(); },
             [this]
             {
                 showModule(curve_role::freq);
                 paintImage();
                 return cv().cutoffBox.getCentre();
             },
             "begin, end"},
        };
        for (int tab = 0; tab < CV_SELECTOR::numTabs; ++tab)
            all.push_back(
                {juce::String("fader ") + juce::String(tab), tabDryWets[tab],
                 [this]() -> juce::Component& { return editor().cvContainer.selector; },
                 [this, tab]
                 { return editor().cvContainer.selector.faderArea[(size_t)tab].getCentre(); },
                 ""});
        return all;
    }

    // A press and `steps` drag steps of 4 px down (each a step of the editor's mouse record
    // too, which the cutoff box reads); returns where the press was.
    juce::Point<float> pressAndDrag(const CONTROL& c, int steps)
    {
        auto& target = c.component();
        const auto from = c.where();
        move(target, from);
        down(target, from, leftButton);
        for (int i = 1; i <= steps; ++i)
            drag(target, from, from.translated(0.0f, 4.0f * (float)i), leftButton);
        return from;
    }

    void release(const CONTROL& c, juce::Point<float> from, int steps)
    {
        up(c.component(), from, from.translated(0.0f, 4.0f * (float)steps), {});
    }

    static bool oneGesture(const juce::String& summary) { return summary == "begin, changes, end"; }
};

TEST_F(DragGestures, EachDragIsOneGestureAndAClickInPlaceOpensNone)
{
    for (const auto& c : controls())
    {
        SCOPED_TRACE(c.name);
        {
            HOST_LOG host(*harness.processor);
            release(c, pressAndDrag(c, 5), 5);
            EXPECT_TRUE(oneGesture(host.of(c.parameter))) << host.all();
            EXPECT_EQ(host.begins(), 1) << host.all();
        }
        HOST_LOG host(*harness.processor);
        release(c, pressAndDrag(c, 0), 0);
        EXPECT_EQ(host.of(c.parameter), c.click) << host.all();
        // The Bypass box's click bypassed: the module faders would show 0 whatever they hold.
        data().bypass = false;
        data().updateDryWetApplied();
    }
}

TEST_F(DragGestures, ClosingTheEditorMidDragEndsTheGestureAndTheNextEditorStartsAfresh)
{
    for (const auto& c : controls())
    {
        SCOPED_TRACE(c.name);
        {
            HOST_LOG host(*harness.processor);
            pressAndDrag(c, 3);
            EXPECT_EQ(host.of(c.parameter), "begin, changes");
            // The host closes the window with the button still down: no release comes.
            harness.close();
            EXPECT_TRUE(oneGesture(host.of(c.parameter))) << host.all();
        }
        harness.open();
        HOST_LOG host(*harness.processor);
        release(c, pressAndDrag(c, 3), 3);
        EXPECT_TRUE(oneGesture(host.of(c.parameter))) << host.all();
    }
}

TEST_F(DragGestures, TheReleaseEndsACutoffDragEvenWithTheModuleSwitchedOffMeanwhile)
{
    showModule(curve_role::freq);
    paintImage();
    const auto box = cv().cutoffBox.getCentre();
    auto& fader = data().fftSettings.cutoffFader;
    HOST_LOG host(*harness.processor);
    move(cv(), box);
    down(cv(), box, leftButton);
    for (int i = 1; i <= 3; ++i)
        drag(cv(), box, box.translated(0.0f, 4.0f * (float)i), leftButton);

    // Host automation switches the module off before the release.
    data().curves[curve_role::freq].isOn = false;
    up(cv(), box, box.translated(0.0f, 12.0f), {});
    EXPECT_TRUE(oneGesture(host.of("cutoff"))) << host.all();

    // On again, a drag elsewhere in the curve editor leaves the cutoff alone.
    data().curves[curve_role::freq].isOn = true;
    const float before = fader.load();
    const juce::Point<float> elsewhere{0.3f * width(), 0.6f * height()};
    move(cv(), elsewhere);
    down(cv(), elsewhere, leftButton);
    for (int i = 1; i <= 3; ++i)
        drag(cv(), elsewhere, elsewhere.translated(0.0f, -4.0f * (float)i), leftButton);
    up(cv(), elsewhere, elsewhere.translated(0.0f, -12.0f), {});
    EXPECT_EQ(fader.load(), before);
    EXPECT_EQ(host.of("cutoff"), "begin, changes, end") << host.all();
}
