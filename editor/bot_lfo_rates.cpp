/*
 * Draws and drives the modulation source strips. resized lays out three boxes per column in the
 * left four fifths of the component: an on/off button, a settings box and a history thumbnail.
 * paint reads each source's state through sourceOf. A click on a settings box builds a KIT_MENU
 * and hands it to showMenuBelow: a sync grid for the LFOs and the recorder, a settings list for
 * the envelope follower. A click on a button goes to toggleSource. Nothing reacts until data is
 * set. paintLfoShape is shared with the matrix grid, which draws its destination boxes with it.
 */
#include "editor/bot_lfo_rates.h"
#include "core/data_manager.h"
#include "basics/keys.h"
#include "core/processor.h"
#include "basics/roles.h"
#include "editor/botmx.h"
#include "editor/cv_selector.h"
#include "editor/forward_help_text.h"
#include "editor/panel_menu.h"
#include "editor/recorder_panel.h"
#include "editor/right_colours.h"
#include "kit/cv_editor.h"
#include "kit/fitted_label.h"
#include "kit/kit_fonts.h"
#include "kit/zub_bools.h"
#include "kit/zub_buttons.h"
#include "kit/zub_choosers.h"
#include "kit/zub_combobox.h"
#include "kit/zub_sliders.h"

#include <cmath>

namespace
{
// Column indices: the fourth column is the envelope follower and the third the recorder. Columns 0
// and 1 are the LFOs, which buildLfoSyncMenu's clamp to 0..1 relies on.
constexpr int envColumn = 3;
constexpr int recorderColumn = 2;
// Item sizes handed to kit.add for the popup menus; the sync grid gets syncColumns by syncRows
// cells.
constexpr int menuWidth = 150, envItemHeight = 20, syncGridHeight = 200;
constexpr int syncColumns = 2, syncRows = 9;

const juce::String helpText{"Shows menus for lfo1, lfo2, and recoder sync rates or enveloppe "
                            "follower settings. "};
const juce::String envSettingsLabel{"+"};

// Each edge is rounded on its own rather than position and size separately, so neighbouring boxes
// stay flush, and crossed edges give size 0. Example: x 1.4, y 2.6, w 10.2, h 5 gives edges 1, 3,
// 12, 8, so {1, 3, 11, 5}.
juce::Rectangle<int> snapped(juce::Rectangle<float> r)
{
    const int left = juce::roundToInt(r.getX()), top = juce::roundToInt(r.getY());
    const int right = juce::roundToInt(r.getRight()), bottom = juce::roundToInt(r.getBottom());
    return {left, top, juce::jmax(right - left, 0), juce::jmax(bottom - top, 0)};
}

// The bounds-checked way to a source: null data or an index outside the matrix's sources gives
// nullptr, and every caller here skips that column.
Tmods* sourceOf(DATA_MANAGER* data, int i)
{
    if (data == nullptr || i < 0 || i >= data->modMatrix.numSources)
        return nullptr;
    return data->modMatrix.sources[(size_t)i];
}
} // namespace

BOT_LFO_RATES::BOT_LFO_RATES()
{
    setOpaque(true);
    setTitle("Modulation sources");
    setHelpText(helpText);
    // The thumbnails clear and refill this one path on each paint, so its storage reserved here is
    // reused frame after frame.
    historyPath.preallocateSpace(MOD_HISTORY::ringSize * 3 + 16);
}

void BOT_LFO_RATES::resized()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    const int b = juce::jmax((int)((float)getWidth() * 0.8f), 0);
    const int h = getHeight();
    area = {0, 0, b, h};
    areaWidth = b;
    areaHeight = h;

    // Buttons are a quarter of b less the margins, and the top quarter of the height less 4.
    // Example: b 400, h 100 gives 96 by 21.
    const float buttonW = (float)juce::jmax((double)juce::jmax(b - 4, 0) - 0.75 * b, 0.0);
    const float buttonH = (float)juce::jmax(juce::jmax(h - (int)(0.75 * h), 0) - 4, 0);
    // Thumbnails fill the lower half under a 2-pixel margin. Example: b 400, h 100 gives 98 wide
    // and 48 high from y 51. A lower half under 3 pixels gives height 0.
    const int historyW = juce::jmax(b - (int)(0.75 * b) - 2, 0);
    const int halfH = (int)(0.5 * h);
    const int below = h - halfH;
    const int historyH = below < 3 ? 0 : below - 2;
    for (int i = 0; i < numSources; ++i)
    {
        const auto column = (size_t)i;
        const float x = (float)(2 + i * b / 4);
        onOffArea[column] = {x, 2.0f, buttonW, buttonH};
        // The settings box sits a quarter of the height below the button: at y 27 for h 100.
        settingsArea[column] = {x, 2.0f + 0.25f * (float)h, buttonW, buttonH};
        historyArea[column] = {(float)(1 + i * b / 4), (float)(halfH + 1), (float)historyW,
                               (float)historyH};
    }
    // The strip runs from the first thumbnail's left edge to the last one's right edge, which for
    // b 400 is x 1 with width 398.
    const auto first = snapped(historyArea[0]), last = snapped(historyArea[numSources - 1]);
    historyStrip = {first.getX(), first.getY(), juce::jmax(last.getRight() - first.getX(), 0),
                    first.getHeight()};
}

void BOT_LFO_RATES::mouseEnter(const juce::MouseEvent&)
{
    showHelp(data, helpText);
}

void BOT_LFO_RATES::mouseDown(const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (data == nullptr)
        return;
    // In each column the settings box is tested before the button. The first hit handles the
    // click; a click on neither does nothing.
    for (int i = 0; i < numSources; ++i)
    {
        const auto column = (size_t)i;
        if (settingsArea[column].contains(e.position))
        {
            // The envelope follower has no sync rate, so its box opens its settings list instead
            // of a grid.
            if (i == envColumn)
                showEnvFollowerMenu();
            else if (i == recorderColumn)
                showRecorderSyncMenu();
            else
                showLfoSyncMenu(i);
            return;
        }
        if (onOffArea[column].contains(e.position))
        {
            toggleSource(i);
            return;
        }
    }
}

void BOT_LFO_RATES::toggleSource(int i)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    auto* source = sourceOf(data, i);
    if (source == nullptr)
        return;
    // The state toggleOn returns is the value reported to the host below.
    const bool on = source->toggleOn();
    raise(data->programLoaded);
    data->modMatrix.refresh();

    if (auto* processor = dynamic_cast<KestrunAudioProcessor*>(data->processor))
    {
        // Indexed by column, so the order has to follow the columns: Lfo1, Lfo2, recorder,
        // envelope. A parameter the processor lacks is skipped.
        zubprmBool* reported[numSources] = {processor->cvLfo1OnParam, processor->cvLfo2OnParam,
                                            processor->recorderOnParam,
                                            processor->envFollowerOnParam};
        if (auto* parameter = reported[i])
            parameter->setFromEditor(on ? 1.0f : 0.0f);
    }

    // Every panel that shows the switch is repainted; a panel that is null is skipped.
    auto& gui = data->gui;
    if (gui.cvSelector != nullptr)
        gui.cvSelector->repaint();
    // An LFO's switch is its curve's: the curve editor veils a curve that is off (and the
    // refresh repaints it only while it is on).
    if (gui.cvEditor != nullptr && i < recorderColumn)
        gui.cvEditor->repaint();
    if (gui.recorder != nullptr)
        gui.recorder->repaint();
    if (gui.botmx != nullptr)
        gui.botmx->repaint();
    repaint();
}

void BOT_LFO_RATES::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    // Only the direction counts: any size of step moves one rate; no movement changes nothing.
    if (!std::isfinite(wheel.deltaY) || wheel.deltaY == 0.0f)
        return;
    for (int i = 0; i < numSources; ++i)
    {
        if (!settingsArea[(size_t)i].contains(e.position))
            continue;
        if (auto* source = sourceOf(data, i))
        {
            // Wheel up lowers the rate index by one and wheel down raises it, never below
            // fastestRate. Example: index 8 with wheel up gives 7, and at 6 it stays 6.
            const int step = wheel.deltaY > 0.0f ? 1 : -1;
            source->setRate(juce::jmax(source->getRate() - step, fastestRate));
            repaint();
        }
        // Only the first settings box under the pointer counts, even when its source is missing.
        return;
    }
}

void BOT_LFO_RATES::repaintHistories()
{
    // Sources that are off draw no thumbnail, so their areas are left alone.
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    for (int i = 0; i < numSources; ++i)
        if (auto* source = sourceOf(data, i); source != nullptr && source->isOn())
            repaint(snapped(historyArea[(size_t)i]));
}

void BOT_LFO_RATES::paint(juce::Graphics& g)
{
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
    const auto font = kitFont(data, font_role::plain);
    for (int i = 0; i < numSources; ++i)
    {
        const auto column = (size_t)i;
        auto* source = sourceOf(data, i);
        const bool on = source != nullptr && source->isOn();

        g.setColour(juce::Colour(stripColours::box));
        g.fillRect(historyArea[column]);
        g.fillRect(settingsArea[column]);
        g.setColour(juce::Colour(stripColours::outline));
        g.drawRect(historyArea[column], 1.0f);
        g.drawRect(settingsArea[column], 1.0f);
        g.drawRect(onOffArea[column], 1.0f);

        // The button is filled with the source's own hue only while it is on; otherwise it takes
        // the box colour.
        g.setColour(on ? juce::Colour(stripColours::sourceOn).withHue(sourceHue(i))
                       : juce::Colour(stripColours::box));
        g.fillRect(onOffArea[column]);
        g.setColour(juce::Colour(stripColours::text));
        drawFittedLabel(g, modSourceNames[i], onOffArea[column].reduced(labelMargin, 0.0f), font,
                        juce::Justification::centred);

        // The thumbnail of a source that is off is left as an empty box.
        if (on)
            paintLfoShape(source->history, g, snapped(historyArea[column]), i, true, historyPath);

        g.setColour(juce::Colour(stripColours::text));
        // The rate is clamped to the name table's range, so an index outside it shows the nearest
        // end's name.
        if (i == envColumn)
            drawFittedLabel(g, envSettingsLabel, settingsArea[column].reduced(labelMargin, 0.0f),
                            font, juce::Justification::centred);
        else if (source != nullptr)
            drawFittedLabel(g,
                            syncRateNames[juce::jlimit(0, kestrun_limits::syncRateCount - 1,
                                                       source->getRate())],
                            settingsArea[column].reduced(labelMargin, 0.0f), font,
                            juce::Justification::centred);
    }
}

KIT_MENU BOT_LFO_RATES::buildSyncMenu(int source)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    KIT_MENU kit;
    auto* mods = sourceOf(data, source);
    // The envelope column and a missing source get an empty menu.
    if (mods == nullptr || source == envColumn)
        return kit;
    // The grid reads and writes the matching sync index directly: the recorder's for the recorder
    // column, otherwise the LFO's.
    std::atomic<int>* syncIndex = source == recorderColumn
                                      ? &data->recorder.syncIndex
                                      : &data->lfos.lfo[(size_t)source].syncIndex;
    // The recorder's rate sets how many points its loop holds: the recorder panel draws them
    // anew, all of them (its refresh repaints only around the play head).
    auto* recorderPanel = source == recorderColumn ? data->gui.recorder : nullptr;
    // A choice sets the source's rate. recorderPanel is null for the LFOs, so only the recorder's
    // grid repaints that panel.
    auto& grid = kit.add<zub_mx>(menuWidth, syncGridHeight, true, " Sync: ", syncIndex,
                                 syncRateNames, syncColumns, syncRows, false,
                                 [mods, recorderPanel](int chosen)
                                 {
                                     mods->setRate(chosen);
                                     if (recorderPanel != nullptr)
                                         recorderPanel->repaint();
                                 });
    // The grid starts at the same floor the wheel keeps, so both offer the same rates.
    grid.firstIndex = fastestRate;
    setHelp(grid, forwardHelpText(*this, *data), "Sync values, the speed/duration of the curve");
    auto* pgm = &data->pgm;
    const int undoKind = BOTMX::sourceUndoKinds[(size_t)source];
    // Each press on the grid stores one undo step under the source's own kind, taken from BOTMX's
    // table by column.
    grid.onMouseDown = [pgm, undoKind] { pgm->storeUndoStep(undoKind); };
    return kit;
}

KIT_MENU BOT_LFO_RATES::buildLfoSyncMenu(int n)
{
    // Any n outside 0..1 goes to the nearest LFO, so this never builds the recorder's or the
    // envelope's menu.
    return buildSyncMenu(juce::jlimit(0, 1, n));
}

KIT_MENU BOT_LFO_RATES::buildRecorderSyncMenu()
{
    return buildSyncMenu(recorderColumn);
}

KIT_MENU BOT_LFO_RATES::buildEnvFollowerMenu()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    KIT_MENU kit;
    // Cleared on every build, before the null check, so a new close button starts unpressed.
    envMenuClosePressed = false;
    if (data == nullptr)
        return kit;
    auto& env = data->envFollower;
    auto& filter = env.preFilter;
    const auto help = forwardHelpText(*this, *data);
    // These callbacks refer directly to the follower and its filter inside data. Each slider
    // change calls filter.update or env.updateTimes.
    auto updateFilter = [&filter] { filter.update(); };
    auto updateTimes = [&env] { env.updateTimes(); };
    const int w = menuWidth, h = envItemHeight;

    auto& close =
        kit.add<zub_button_close>(w, h, false, "", &envMenuClosePressed, [] { closeAllMenus(); });
    // The box shows no label; screen readers still get a name.
    close.setTitle("Close");
    kit.menu.addSeparator();
    kit.menu.addSectionHeader("Env follower");

    auto& source = kit.add<zub_combobox>(w, h, false, " Source: ", &env.audioSrc,
                                         data->lfos.audioSrcNames, nullptr);
    setHelp(source, help, "Audio Source. if ext sidechain or self audio");
    kit.menu.addSeparator();

    auto& preFilter =
        kit.add<zub_bool_onoff>(w, h, false, "Pre-Filter", &filter.usePreFilter, nullptr);
    setHelp(preFilter, help, "Perform a pre-filtering of audio signal.");
    auto& type =
        kit.add<zub_combobox>(w, h, false, " Type: ", &filter.type, ENV_PRE_FILTER::typeNames,
                              [&filter](int chosen)
                              {
                                  // The chosen type is stored in activeType before update is
                                  // called.
                                  filter.activeType.store(chosen, std::memory_order_relaxed);
                                  filter.update();
                              });
    setHelp(type, help, "Filter type, well ya know that right?");
    auto& freq = kit.add<zub_slider>(w, h, false, "Freq", &filter.freq, 20.0f, 20000.0f, 200.0f,
                                     true, updateFilter);
    setHelp(freq, help, "Filter freq");
    auto& q =
        kit.add<zub_slider>(w, h, false, "Q", &filter.q, 0.5f, 3.0f, 0.707f, false, updateFilter);
    setHelp(q, help, "Filter Q");
    kit.add<zub_bool>(w, h, false, "Listen", &env.listen, nullptr);
    kit.menu.addSeparator();

    kit.add<zub_slider>(w, h, false, "Attack", &env.attackMs, 0.1f, 30.0f, 1.0f, true, updateTimes);
    kit.add<zub_slider>(w, h, false, "Release", &env.releaseMs, 1.0f, 300.0f, 30.0f, true,
                        updateTimes);
    kit.add<zub_slider>(w, h, false, "Gain", &env.gain, 0.1f, 16.0f, 2.0f, true, updateTimes);
    kit.menu.addSeparator();

    kit.add<zub_bool>(w, h, false, "Inverted", &env.inverted, nullptr);
    kit.menu.addSeparator();
    return kit;
}

void BOT_LFO_RATES::showMenuBelow(KIT_MENU built, int column)
{
    // The menu moves into shared ownership, and the shared pointer also goes to show, so the
    // menu's lifetime can run past this call.
    auto kit = std::make_shared<KIT_MENU>(std::move(built));
    juce::Component::SafePointer<BOT_LFO_RATES> alive(this);
    kit->show(menuBelow(*this, snapped(settingsArea[(size_t)column])), kit,
              [alive](int)
              {
                  // The editor may have closed while the menu was open.
                  if (alive != nullptr)
                      alive->repaint();
              });
}

void BOT_LFO_RATES::showLfoSyncMenu(int n)
{
    // The column is clamped the same way as in buildLfoSyncMenu, so the menu opens under the box
    // whose grid it shows.
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    showMenuBelow(buildLfoSyncMenu(n), juce::jlimit(0, 1, n));
}

void BOT_LFO_RATES::showRecorderSyncMenu()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    showMenuBelow(buildRecorderSyncMenu(), recorderColumn);
}

void BOT_LFO_RATES::showEnvFollowerMenu()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    showMenuBelow(buildEnvFollowerMenu(), envColumn);
}

void paintLfoShape(MOD_HISTORY& history, juce::Graphics& g, juce::Rectangle<int> r, int index,
                   bool highlighted, juce::Path& path)
{
    // Boxes of 2 pixels or less in either direction draw nothing, because the 1-pixel insets would
    // leave no room.
    constexpr int n = MOD_HISTORY::ringSize;
    if (r.getWidth() <= 2 || r.getHeight() <= 2)
        return;
    // copyOrdered refills history.ordered before it is read here.
    history.copyOrdered();

    const float x = (float)r.getX(), y = (float)r.getY();
    const float w = (float)r.getWidth(), h = (float)r.getHeight();
    const float left = x + 1.0f, right = x + w - 1.0f;
    const float bottom = y + h - 1.0f, top = y + 1.0f;
    // X spreads the n samples over left..right in steps of (right - left) / n, so the newest lands
    // one step short of right. Example: left 2, right 98, n 64 gives steps of 1.5 and the newest
    // at 96.5.
    auto X = [=](int k) { return left + (float)k * (right - left) / (float)n; };
    // A value that is not finite draws as 0; far-off ones stay near the box.
    auto Y = [=](float v)
    {
        // Example: y 51, h 48 gives bottom 98 and top 52, so 0.5 maps to 75. The clamp to -2..3
        // lets a value reach at most two box heights past either edge.
        const float shown = std::isfinite(v) ? juce::jlimit(-2.0f, 3.0f, v) : 0.0f;
        return bottom + shown * (top - bottom);
    };

    path.clear();
    path.startNewSubPath(X(0), Y(history.ordered[0]));
    for (int k = 1; k < n; ++k)
        path.lineTo(X(k), Y(history.ordered[k]));

    const float hue = highlighted ? sourceHue(index) : sourceHues[0];
    const auto lineColour = juce::Colour(stripColours::historyLine).withHue(hue);
    const float newest = Y(history.ordered[n - 1]);

    g.setColour(lineColour);
    // A 3-pixel stroke from the newest point to the box's bottom-right corner.
    g.drawLine(right, newest, x + w, y + h, 3.0f);
    // The path is stroked before it is extended into the fill band; extending it first would
    // stroke the closing edges as well.
    if (!g.getClipBounds().isEmpty())
        g.strokePath(path, juce::PathStrokeType(highlighted ? 1.5f : 1.0f));

    // The band closes to the box's vertical middle, not its bottom, so it shades between the curve
    // and the middle line.
    const float middle = (float)(r.getY() + r.getHeight() / 2);
    path.lineTo(right, middle);
    path.lineTo(left, middle);
    path.closeSubPath();
    g.setColour(juce::Colour(stripColours::historyFill).withHue(hue).withAlpha((juce::uint8)48));
    g.fillPath(path);

    g.setColour(juce::Colour(stripColours::historyDot));
    g.fillEllipse(right - 2.0f, newest - 2.0f, 4.0f, 4.0f);
}
