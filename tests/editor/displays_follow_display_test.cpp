// Every display of a setting follows a change of that setting, whatever made it: the panel's own
// control or menu, another panel's menu or control, host automation from a thread of the host's,
// undo, a preset, a slot or a MIDI slot load, the host's transport. Each row changes one setting
// from one source in the shown editor, runs one refresh, and asks whether the display's area was
// repainted (and, for a text built ahead of its paint, whether the text is the new one). A menu
// is shown through its panel and driven as a user drives it; unless its item closes it, the
// check runs while it is still open, beside the display. Before the change the display must stay
// untouched by a refresh, so a row cannot pass on a repaint that had nothing to do with it.

#include "kit/zub_combobox.h"
#include "kit/zub_bools.h"
#include "kit/zub_choosers.h"
#include "support/editor_fixture.h"
#include "support/menu_driver.h"
#include "support/repaint_log.h"
#include "support/unique_temp.h"
#include "tools/host/message_loop.h"

#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using EDITOR = KestrunAudioProcessorEditor;
using namespace gui_events;

constexpr int beat = 10, bar = 14;
constexpr int slot = 3;

juce::Rectangle<int> pixels(juce::Rectangle<float> r)
{
    return r.getSmallestIntegerContainer();
}

// One display of a setting: where it is drawn, and what it shows when that is built ahead of
// the paint.
struct DISPLAY
{
    using COMPONENT = std::function<juce::Component&(EDITOR&)>;
    using AREA = std::function<juce::Rectangle<int>(EDITOR&)>;
    DISPLAY(const char* displayName, COMPONENT in, AREA where = {}, bool ownOnly = false,
            std::function<bool(EDITOR&)> current = {})
        : name(displayName), component(std::move(in)), area(std::move(where)),
          ownRepaintOnly(ownOnly), showsCurrent(std::move(current))
    {
    }

    const char* name;
    COMPONENT component;
    // In the component; none: the whole component.
    AREA area;
    // Only a repaint asked of the component itself redraws it: it keeps a picture that a repaint
    // of the panel around it would only copy back.
    bool ownRepaintOnly = false;
    std::function<bool(EDITOR&)> showsCurrent;
};

// The repaints that reach a display: its component's own and those of the panels around it, up
// to the window.
class WATCH
{
  public:
    WATCH(EDITOR& editor, const DISPLAY& display)
    {
        auto& c = display.component(editor);
        const auto area = display.area ? display.area(editor) : c.getLocalBounds();
        for (auto* p = &c; p != nullptr && p != &editor; p = p->getParentComponent())
        {
            logs.push_back({p->getLocalArea(&c, area).getIntersection(p->getLocalBounds()),
                            p->getLocalBounds(), std::make_unique<SCOPED_REPAINT_LOG>(*p)});
            if (display.ownRepaintOnly)
                break;
        }
    }

    bool repainted() const
    {
        for (const auto& watched : logs)
        {
            const auto& log = watched.log->log;
            if (log.wholeComponent > 0)
                return true;
            for (const auto& a : log.areas)
                if (a.getIntersection(watched.bounds).contains(watched.area))
                    return true;
        }
        return false;
    }

    void clear()
    {
        for (auto& watched : logs)
            watched.log->log.clear();
    }

  private:
    struct WATCHED
    {
        juce::Rectangle<int> area, bounds;
        std::unique_ptr<SCOPED_REPAINT_LOG> log;
    };
    std::vector<WATCHED> logs;
};

class DisplaysFollowDisplay : public ::testing::Test
{
  public:
    ~DisplaysFollowDisplay() override { presetFolder.deleteRecursively(); }

    // A new instance, its editor shown as a host shows it.
    void openNew()
    {
        harness.close();
        harness.processor = makeProcessor();
        auto& e = harness.open();
        harness.listener.reset();
        e.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        e.setVisible(true);
        // The window has the display's focus, as a host's window has it: a menu closes itself
        // when no window of the process is focused.
        e.grabKeyboardFocus();
        // Past the first refreshes, which repaint the whole window.
        e.frameCount = 100;
        message_loop::runFor(50);
    }
    void TearDown() override
    {
        closeAllMenus();
        menu_driver::waitForMenusToClose();
        harness.close();
    }

    EDITOR& editor() { return *harness.editor; }
    DATA_MANAGER& data() { return harness.data(); }
    KestrunAudioProcessor& processor() { return *harness.processor; }
    CV_SELECTOR& selector() { return editor().cvContainer.selector; }
    BOT_LFO_RATES& strip() { return editor().right.rates; }
    PGM_TOOLBAR& toolbar() { return editor().toolbar; }

    void select(int tab)
    {
        data().currentCurveIndex = tab;
        data().currentCurve = &data().curves[tab];
    }

    // Shows a menu through its panel and acts on the item with this title; with closes, the
    // item closes the menu and the check waits for that.
    void inMenu(const std::function<void()>& show, const juce::String& title,
                std::function<void(zub_item_base&)> act, bool closes = false)
    {
        show();
        // The framework closes such a menu on a click it sees on the item's wrapper.
        auto acting = [act = std::move(act), closes](zub_item_base& item)
        {
            act(item);
            if (closes)
                item.triggerMenuItem();
        };
        driver = std::make_unique<menu_driver::DRIVER>(
            editor(), std::vector<menu_driver::STEP>{{title, acting}});
        driver->start();
        menu_driver::runUntil([this] { return driver->next == driver->steps.size(); });
        if (closes)
            menu_driver::waitForMenusToClose();
        else
            message_loop::runFor(20);
    }

    // As a host automates: the parameter set from a thread of its own.
    static void hostSets(juce::RangedAudioParameter* parameter, float normalised)
    {
        ASSERT_NE(parameter, nullptr);
        std::thread([=] { parameter->setValueNotifyingHost(normalised); }).join();
    }
    // A switch the host turns the other way.
    static void hostFlips(juce::RangedAudioParameter* parameter, bool isOn)
    {
        hostSets(parameter, isOn ? 0.0f : 1.0f);
    }

    // Blocks on a thread of the host's until the MIDI note for the slot has loaded it.
    void midiLoadsSlot()
    {
        playUntilMidiSwitchesSlot(processor(), slot);
        ASSERT_EQ(data().switcher.selectedId.load(), slot);
    }

    // Stores what `change` makes where a load will find it (and, for a slot, puts the setting
    // back with `restore`).
    void storeForUndo(int kind, const std::function<void()>& change)
    {
        data().pgm.storeUndoStep(kind);
        change();
    }
    void storeInSlot(const std::function<void()>& change, const std::function<void()>& restore)
    {
        change();
        data().pgm.storeSlot(slot);
        restore();
    }
    void storeInPreset()
    {
        data().pgm.storeState(KIND_FULL);
        presetFolder.createDirectory();
        ASSERT_TRUE(data().pgm.pgmTree.createXml()->writeTo(presetFile()));
    }
    juce::File presetFile() const { return presetFolder.getChildFile("Follow.pgm"); }

    // The host's transport, for "Auto Bypass".
    void processWithTransport(bool playing)
    {
        playHead.playing = playing;
        auto& p = processor();
        std::thread([&p] { processSilence(p, 512); }).join();
    }

    EditorHarness harness;
    std::unique_ptr<menu_driver::DRIVER> driver;
    PlayHeadStub playHead;
    juce::File presetFolder = uniqueTempChild("kestrun_displays");
};

using FIXTURE = DisplaysFollowDisplay;
using ACTION = std::function<void(FIXTURE&)>;

// The displays.
const DISPLAY stripRate{"source strip: Lfo1's rate",
                        [](EDITOR& e) -> juce::Component& { return e.right.rates; },
                        [](EDITOR& e) { return pixels(e.right.rates.settingsArea[0]); }};
const DISPLAY stripSwitch{"source strip: Lfo1's switch",
                          [](EDITOR& e) -> juce::Component& { return e.right.rates; },
                          [](EDITOR& e) { return pixels(e.right.rates.onOffArea[0]); }};
const DISPLAY curveEditor{"curve editor",
                          [](EDITOR& e) -> juce::Component& { return e.cvContainer.editor; }};
const DISPLAY segmentStrip{"segment strip",
                           [](EDITOR& e) -> juce::Component& { return e.cvContainer.segEditor; }};
const DISPLAY lfo1Lamp{"module selector: Lfo 1's lamp",
                       [](EDITOR& e) -> juce::Component& { return e.cvContainer.selector; },
                       [](EDITOR& e)
                       { return pixels(e.cvContainer.selector.lampArea[curve_role::lfo1]); }};
const DISPLAY phaseFader{"module selector: Phase's fader",
                         [](EDITOR& e) -> juce::Component& { return e.cvContainer.selector; },
                         [](EDITOR& e)
                         { return pixels(e.cvContainer.selector.faderArea[curve_role::phase]); }};
const DISPLAY bypassBox{"toolbar: Bypass", [](EDITOR& e) -> juce::Component& { return e.toolbar; },
                        [](EDITOR& e) { return pixels(e.toolbar.bypassBox); }};
const DISPLAY monoBox{"toolbar: Mono", [](EDITOR& e) -> juce::Component& { return e.toolbar; },
                      [](EDITOR& e) { return pixels(e.toolbar.monoBox); }};
const DISPLAY outputPot{"toolbar: output volume",
                        [](EDITOR& e) -> juce::Component& { return e.toolbar.outputPot; }};
const DISPLAY nameBox{"toolbar: program name",
                      [](EDITOR& e) -> juce::Component& { return e.toolbar; },
                      [](EDITOR& e) { return pixels(e.toolbar.nameBox); }};
const DISPLAY limiterLabel{"right column: Limiter",
                           [](EDITOR& e) -> juce::Component& { return e.right; },
                           [](EDITOR& e) { return e.right.limiterArea; }};
const DISPLAY midiBox{"switcher: Midi", [](EDITOR& e) -> juce::Component& { return e.switcher; },
                      [](EDITOR& e) { return pixels(e.switcher.midiBox); }};
const DISPLAY slotCells{"switcher: cells", [](EDITOR& e) -> juce::Component& { return e.switcher; },
                        [](EDITOR& e) { return pixels(e.switcher.cells.area); }};
const DISPLAY recorderPanel{"recorder panel",
                            [](EDITOR& e) -> juce::Component& { return e.right.recorder; }};
const DISPLAY recorderLoop{"recorder panel: the loop",
                           [](EDITOR& e) -> juce::Component& { return e.right.recorder; },
                           [](EDITOR& e) { return e.right.recorder.drawArea; }};
const DISPLAY lfo1Column{
    "grid: Lfo1's column", [](EDITOR& e) -> juce::Component& { return e.right.botmx; },
    [](EDITOR& e)
    {
        const auto& cells = e.right.botmx.cells;
        return pixels(cells[0].area.getUnion(cells[BOTMX::numDestinations - 1].area));
    }};
const DISPLAY scope{"scope", [](EDITOR& e) -> juce::Component& { return e.scope; }, {}, true};
const DISPLAY scopeReadout{
    "scope overlay: level readout", [](EDITOR& e) -> juce::Component& { return e.scopeOverlay; },
    [](EDITOR& e) { return e.scopeOverlay.readoutBox; }, true,
    [](EDITOR& e)
    {
        const auto& o = e.scopeOverlay;
        const float level =
            std::abs(1.0f - 2.0f * (float)o.mouseY / (float)o.height) / e.data->scopeSettings.scale;
        return o.readoutText == juce::String(20.0f * std::log10(level), 2);
    }};

struct ROW
{
    const DISPLAY& display;
    const char* source;
    ACTION setUp;
    ACTION change;
};

// The settings the rows change, each between two values.
void setLfo1Rate(FIXTURE& t, int rate)
{
    t.data().lfos.lfo[0].setRate(rate);
}
void setScopeScale(FIXTURE& t, float scale)
{
    t.data().scopeSettings.scale = scale;
}

// A shown scope overlay with the mouse resting over it.
void hoverScope(FIXTURE& t)
{
    auto& o = t.editor().scopeOverlay;
    const juce::Point<float> at{(float)o.getWidth() / 2.0f, (float)o.getHeight() / 4.0f};
    deliver(o, &juce::MouseListener::mouseEnter, make(o, at, {}));
    deliver(o, &juce::MouseListener::mouseMove, make(o, at, {}));
}

auto chooseSync(int rate)
{
    return [rate](zub_item_base& item)
    {
        auto& grid = dynamic_cast<zub_mx&>(item);
        const auto at = grid.cells[rate].getCentre().toFloat();
        down(grid, at);
        up(grid, at, at);
    };
}

void clickItem(zub_item_base& item)
{
    click(item, item.getLocalBounds().getCentre().toFloat());
}

std::vector<ROW> rows()
{
    auto nothing = [](FIXTURE&) {};
    return {
        // The source strip's rate texts.
        {stripRate, "the Lfo 1 tab's menu", nothing,
         [](FIXTURE& t) {
             t.inMenu([&] { t.selector().showOptionsMenu(curve_role::lfo1); },
                      "Sync:", chooseSync(bar));
         }},
        {stripRate, "its own sync menu", nothing,
         [](FIXTURE& t)
         { t.inMenu([&] { t.strip().showLfoSyncMenu(0); }, "Sync:", chooseSync(bar), true); }},
        {stripRate, "undo",
         [](FIXTURE& t) { t.storeForUndo(KIND_LFO1, [&] { setLfo1Rate(t, bar); }); },
         [](FIXTURE& t) { t.data().pgm.undo(); }},
        {stripRate, "a slot load",
         [](FIXTURE& t)
         { t.storeInSlot([&] { setLfo1Rate(t, bar); }, [&] { setLfo1Rate(t, beat); }); },
         [](FIXTURE& t) { t.data().pgm.loadSlot(slot); }},
        {stripRate, "a MIDI slot load",
         [](FIXTURE& t)
         {
             t.storeInSlot([&] { setLfo1Rate(t, bar); }, [&] { setLfo1Rate(t, beat); });
             t.data().switcher.useMidiIn = true;
         },
         [](FIXTURE& t) { t.midiLoadsSlot(); }},

        // The sources' switches, the lamps, the grid's columns and the recorder panel.
        {stripSwitch, "the Lfo 1 tab's lamp", nothing,
         [](FIXTURE& t)
         { click(t.selector(), t.selector().lampArea[curve_role::lfo1].getCentre()); }},
        {stripSwitch, "host automation", nothing,
         [](FIXTURE& t)
         {
             FIXTURE::hostFlips(t.processor().cvLfo1OnParam,
                                t.data().curves[curve_role::lfo1].isOn.load());
         }},
        {lfo1Lamp, "the source strip's switch", nothing,
         [](FIXTURE& t) { click(t.strip(), t.strip().onOffArea[0].getCentre()); }},
        {lfo1Column, "the Lfo 1 tab's lamp", nothing,
         [](FIXTURE& t)
         { click(t.selector(), t.selector().lampArea[curve_role::lfo1].getCentre()); }},
        {lfo1Column, "host automation", nothing,
         [](FIXTURE& t)
         {
             FIXTURE::hostFlips(t.processor().cvLfo1OnParam,
                                t.data().curves[curve_role::lfo1].isOn.load());
         }},
        {recorderPanel, "the source strip's switch", nothing,
         [](FIXTURE& t) { click(t.strip(), t.strip().onOffArea[2].getCentre()); }},
        {recorderLoop, "the source strip's sync menu",
         [](FIXTURE& t)
         {
             // Stopped mid-loop: the refresh repaints only around the play head.
             if (!t.data().recorder.isOn())
                 t.data().recorder.toggleOn();
             t.data().recorder.playPos = 0.5f;
         },
         [](FIXTURE& t)
         { t.inMenu([&] { t.strip().showRecorderSyncMenu(); }, "Sync:", chooseSync(beat), true); }},
        {recorderPanel, "host automation", nothing,
         [](FIXTURE& t)
         { FIXTURE::hostFlips(t.processor().recorderOnParam, t.data().recorder.isOn()); }},

        // The curve editor's messages and marks, its curve off (the refresh leaves it alone).
        {curveEditor, "the toolbar's Mono (correlation view's message)",
         [](FIXTURE& t)
         {
             t.select(curve_role::corr);
             t.data().curves[curve_role::corr].isOn = false;
             t.data().mono = true;
         },
         [](FIXTURE& t) { click(t.toolbar(), t.toolbar().monoBox.getCentre()); }},
        {curveEditor, "host automation of mono",
         [](FIXTURE& t)
         {
             t.select(curve_role::corr);
             t.data().curves[curve_role::corr].isOn = false;
         },
         [](FIXTURE& t) { FIXTURE::hostSets(t.processor().monoParam, 1.0f); }},
        {curveEditor, "the Correlator tab's menu (side-chain message)",
         [](FIXTURE& t)
         {
             t.select(curve_role::corr);
             t.data().curves[curve_role::corr].isOn = false;
         },
         [](FIXTURE& t)
         {
             t.inMenu([&] { t.selector().showOptionsMenu(curve_role::corr); }, "SC vs Input monos",
                      clickItem);
         }},
        {curveEditor, "the Freq tab's menu (band edges)",
         [](FIXTURE& t)
         {
             t.select(curve_role::freq);
             t.data().curves[curve_role::freq].isOn = false;
         },
         [](FIXTURE& t)
         {
             t.inMenu([&] { t.selector().showOptionsMenu(curve_role::freq); }, "Bass-Mids",
                      [](zub_item_base& item)
                      {
                          const juce::MouseWheelDetails up{0.0f, 1.0f, false, false, false};
                          const auto centre = item.getLocalBounds().getCentre().toFloat();
                          deliver(item, &juce::MouseListener::mouseWheelMove,
                                  make(item, centre, {}), up);
                      });
         }},
        {curveEditor, "the Lfo 1 tab's menu (transport)",
         [](FIXTURE& t)
         {
             t.select(curve_role::lfo1);
             t.data().curves[curve_role::lfo1].isOn = false;
             t.data().lfos.showTransport = lfo_transport::simple;
         },
         [](FIXTURE& t)
         {
             t.inMenu([&] { t.selector().showOptionsMenu(curve_role::lfo1); }, "Transport:",
                      [](zub_item_base& item)
                      { dynamic_cast<zub_combobox&>(item).applyChoice(1); });
         }},
        {curveEditor, "the source strip's switch (Lfo 1's veil)",
         [](FIXTURE& t)
         {
             // The switch turns it off, and the refresh stops repainting the editor.
             t.select(curve_role::lfo1);
             t.data().curves[curve_role::lfo1].isOn = true;
         },
         [](FIXTURE& t) { click(t.strip(), t.strip().onOffArea[0].getCentre()); }},
        {curveEditor, "its own menu (draw mode)",
         [](FIXTURE& t)
         {
             t.select(curve_role::dyna);
             t.data().curves[curve_role::dyna].isOn = false;
         },
         [](FIXTURE& t)
         {
             t.inMenu([&] { t.editor().cvContainer.editor.showCurveMenu(0, true); }, "Draw mode",
                      clickItem, true);
         }},

        {curveEditor, "a key shortcut (invert Y)",
         [](FIXTURE& t)
         {
             t.select(curve_role::dyna);
             t.data().curves[curve_role::dyna].isOn = false;
         },
         [](FIXTURE& t) { t.editor().keyPressed(juce::KeyPress('y')); }},
        {segmentStrip, "a key shortcut (invert X)", [](FIXTURE& t) { t.select(curve_role::lfo1); },
         [](FIXTURE& t) { t.editor().keyPressed(juce::KeyPress('x')); }},

        // The module selector's faders show the global dry/wet too.
        {phaseFader, "the toolbar's Bypass", nothing,
         [](FIXTURE& t) { click(t.toolbar(), t.toolbar().bypassBox.getCentre()); }},
        {phaseFader, "the toolbar's dry/wet drag", nothing,
         [](FIXTURE& t)
         {
             auto& toolbar = t.toolbar();
             const auto from = toolbar.bypassBox.getCentre(), to = from.translated(0.0f, 20.0f);
             down(toolbar, from);
             drag(toolbar, from, to);
             up(toolbar, from, to);
         }},
        {phaseFader, "host automation of the global dry/wet", nothing,
         [](FIXTURE& t) { FIXTURE::hostSets(t.processor().globalDwParam, 0.25f); }},
        {phaseFader, "the transport (Auto Bypass)",
         [](FIXTURE& t)
         {
             t.data().autoBypass = true;
             t.processor().setPlayHead(&t.playHead);
             t.processWithTransport(true);
         },
         [](FIXTURE& t) { t.processWithTransport(false); }},

        // The toolbar's boxes.
        {bypassBox, "the transport (Auto Bypass)",
         [](FIXTURE& t)
         {
             t.data().autoBypass = true;
             t.processor().setPlayHead(&t.playHead);
             t.processWithTransport(true);
         },
         [](FIXTURE& t) { t.processWithTransport(false); }},
        {bypassBox, "host automation", nothing,
         [](FIXTURE& t) { FIXTURE::hostSets(t.processor().globalBypassParam, 1.0f); }},
        {monoBox, "host automation", nothing,
         [](FIXTURE& t) { FIXTURE::hostSets(t.processor().monoParam, 1.0f); }},
        {outputPot, "host automation", nothing,
         [](FIXTURE& t) { FIXTURE::hostSets(t.processor().outputVolParam, 0.25f); }},
        {nameBox, "a preset load", [](FIXTURE& t) { t.storeInPreset(); },
         [](FIXTURE& t) { ASSERT_TRUE(t.data().pgm.loadPresetFile(t.presetFile()).wasOk()); }},

        // The right column's limiter label.
        {limiterLabel, "its own menu", nothing,
         [](FIXTURE& t)
         { t.inMenu([&] { t.editor().right.showLimiterMenu(); }, "Limiter On", clickItem); }},
        {limiterLabel, "undo",
         [](FIXTURE& t)
         {
             t.storeForUndo(KIND_MASTER, [&]
                            { t.data().masterGain.lmIsOn = !t.data().masterGain.lmIsOn.load(); });
         },
         [](FIXTURE& t) { t.data().pgm.undo(); }},

        // The switcher.
        {midiBox, "host automation", nothing,
         [](FIXTURE& t) { FIXTURE::hostSets(t.processor().switcherMidiParam, 1.0f); }},
        {slotCells, "a MIDI slot load",
         [](FIXTURE& t)
         {
             t.data().pgm.storeSlot(slot);
             t.data().switcher.selectedId = 0;
             t.data().switcher.useMidiIn = true;
         },
         [](FIXTURE& t) { t.midiLoadsSlot(); }},

        // The scope keeps a picture: a change of what it shows must redraw all of it. (Undo stands
        // for every load on the message thread: redo, a preset and Init load the same way.)
        {scope, "undo",
         [](FIXTURE& t) { t.storeForUndo(KIND_SCOPE, [&] { setScopeScale(t, 2.0f); }); },
         [](FIXTURE& t) { t.data().pgm.undo(); }},
        {scope, "a MIDI slot load (the dynamics' level)",
         [](FIXTURE& t)
         {
             auto& dynamics = t.data().curves[curve_role::dyna];
             t.select(curve_role::dyna);
             t.storeInSlot([&] { dynamics.isOn = true; }, [&] { dynamics.isOn = false; });
             t.data().switcher.useMidiIn = true;
         },
         [](FIXTURE& t)
         {
             t.midiLoadsSlot();
             // The refresh that takes the switch leaves the scope to the next one.
             t.editor().refreshFromEngine();
         }},
        {scope, "the Lfo 1 tab's menu (Visualize Trigger)", nothing,
         [](FIXTURE& t)
         {
             t.inMenu([&] { t.selector().showOptionsMenu(curve_role::lfo1); }, "Visualize Trigger",
                      clickItem);
         }},
        {scope, "the module selector's tab (the dynamics' level)",
         [](FIXTURE& t) { t.data().curves[curve_role::dyna].isOn = true; },
         [](FIXTURE& t)
         { click(t.selector(), t.selector().cellArea[curve_role::dyna].getCentre()); }},
        {scope, "host automation of the dynamics' switch",
         [](FIXTURE& t) { t.select(curve_role::dyna); },
         [](FIXTURE& t)
         {
             FIXTURE::hostFlips(t.processor().cvDynaOnParam,
                                t.data().curves[curve_role::dyna].isOn.load());
         }},
        {scope, "the Setup menu's Use gradients", nothing,
         [](FIXTURE& t)
         {
             // A sub-menu's item: driven in the menu as built.
             auto setup = t.toolbar().buildSetupMenu();
             for (int i = 0; i < setup.graphics.numItems(); ++i)
             {
                 auto& item = setup.graphics.item(i);
                 if (item.getTitle() != "Use gradients")
                     continue;
                 item.setSize(150, 25);
                 clickItem(item);
             }
             ASSERT_TRUE(t.data().useGradients.load());
         }},
        {scopeReadout, "undo",
         [](FIXTURE& t)
         {
             t.storeForUndo(KIND_SCOPE, [&] { setScopeScale(t, 2.0f); });
             hoverScope(t);
         },
         [](FIXTURE& t) { t.data().pgm.undo(); }},
    };
}
} // namespace

TEST_F(DisplaysFollowDisplay, EachDisplayRepaintsWhenItsSettingChangesFromEachSource)
{
    for (const auto& row : rows())
    {
        SCOPED_TRACE(std::string(row.display.name) + " <- " + row.source);
        openNew();
        row.setUp(*this);
        editor().refreshFromEngine();
        message_loop::runFor(20);

        WATCH watch(editor(), row.display);
        editor().refreshFromEngine();
        EXPECT_FALSE(watch.repainted()) << "repainted with nothing changed";

        watch.clear();
        row.change(*this);
        editor().refreshFromEngine();
        EXPECT_TRUE(watch.repainted());
        if (row.display.showsCurrent)
        {
            EXPECT_TRUE(row.display.showsCurrent(editor())) << "shows the old value";
        }
        closeAllMenus();
        menu_driver::waitForMenusToClose();
    }
}
