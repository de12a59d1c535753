/*
 * Seven module tabs, each with a name, an on/off lamp, a menu icon and a dry/wet fader, laid out
 * by fractions of the selector's height. A press first makes the tab's curve current, then, by
 * where it lands, switches the module, opens the options menu or starts a fader drag. Each change
 * stores a curve undo step before it happens and is sent to the host parameter found through the
 * processor, inside at most one open editor gesture. Painting reads the curves' atomics directly.
 */
#include "editor/cv_selector.h"
#include "basics/keys.h"
#include "core/processor.h"
#include "kit/kit_window.h"
#include "kit/seg_editor.h"
#include "editor/botmx.h"
#include "editor/selector_colours.h"
#include "kit/cv_editor.h"
#include "kit/fitted_label.h"
#include "kit/kit_fonts.h"

#include <cmath>
#include <utility>

namespace
{
// The tabs' host parameters, in tab order.
zubprmBool* KestrunAudioProcessor::*const onParameters[CV_SELECTOR::numTabs] = {
    &KestrunAudioProcessor::cvPhaseOnParam,  &KestrunAudioProcessor::cvFreqOnParam,
    &KestrunAudioProcessor::cvCorrOnParam,   &KestrunAudioProcessor::cvDynaOnParam,
    &KestrunAudioProcessor::cvShaperOnParam, &KestrunAudioProcessor::cvLfo1OnParam,
    &KestrunAudioProcessor::cvLfo2OnParam};
// Indexed by tab, like onParameters; each entry is read from the processor that processorOf finds,
// so the order must match the curves' order.
zubprmFloat* KestrunAudioProcessor::*const dryWetParameters[CV_SELECTOR::numTabs] = {
    &KestrunAudioProcessor::cvPhaseDwParam,  &KestrunAudioProcessor::cvFreqDwParam,
    &KestrunAudioProcessor::cvCorrDwParam,   &KestrunAudioProcessor::cvDynaDwParam,
    &KestrunAudioProcessor::cvShaperDwParam, &KestrunAudioProcessor::cvLfo1DwParam,
    &KestrunAudioProcessor::cvLfo2DwParam};

// Read only through menuUndoKind, which gives 0 outside the tabs.
constexpr int undoKinds[CV_SELECTOR::numTabs] = {KIND_PHASE,  KIND_FFT,  KIND_CORRO, KIND_DYNA,
                                                 KIND_SHAPER, KIND_LFO1, KIND_LFO2};

// The layout's fractions of the selector's height.
constexpr float cellHeight = 0.65f;
// The fader spans 0.675 to 0.975 of the height, below the tab cell's 0.65.
constexpr float faderTop = 0.675f, faderHeight = 0.3f;
// The lamp is square, sized by the height, not by the tab's width.
constexpr float lampTop = 0.1f, lampSide = 0.45f;
constexpr float iconTop = 0.225f, iconWidth = 0.32f, iconHeight = 0.2f;
// The mouse is over the fader's part of a tab below this share of the height.
constexpr float lowerPart = 0.65f;

// A fader drag over a fifth of the editor's height spans the whole range; Ctrl slows it tenfold.
constexpr float dragSpeed = 5.0f, fineDragSpeed = 0.5f;
// One unit of wheel delta moves the tab's dry/wet by 0.2, or by 0.02 with Ctrl.
constexpr float wheelStep = 0.2f, fineWheelStep = 0.02f;

const juce::String spectralDisabledText{"Spectral engine disabled"};

// Null data or a processor of another type gives null, so the reports below then do nothing.
KestrunAudioProcessor* processorOf(const DATA_MANAGER* d)
{
    return d != nullptr ? dynamic_cast<KestrunAudioProcessor*>(d->processor) : nullptr;
}

// Comparisons with NaN are false, so NaN falls to 0; 1.3 gives 1 and -0.2 gives 0.
float clampUnit(float v)
{
    return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; // NaN gives 0
}

// Grown by 2 px so the hover outlines, drawn up to 2 px outside an area, are repainted with it.
juce::Rectangle<int> repaintArea(juce::Rectangle<float> r)
{
    return r.toNearestInt().expanded(2);
}
} // namespace

CV_SELECTOR::CV_SELECTOR()
{
    setOpaque(true);
    setTitle("Module selector");
    setHelpText(helpText);
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
}

// With w = 700, x = 350 gives t = 3.5 and tab 3; x past the right edge gives the last tab; w <= 0
// gives tab 0.
int CV_SELECTOR::tabAt(float x, int w)
{
    if (w <= 0)
        return 0;
    const float t = x * (float)numTabs / (float)w;
    // NaN and anything left of the first tab give tab 0.
    if (!(t >= 0.0f))
        return 0;
    return t >= (float)(numTabs - 1) ? numTabs - 1 : (int)t;
}

int CV_SELECTOR::menuUndoKind(int tab)
{
    return tab >= 0 && tab < numTabs ? undoKinds[tab] : 0;
}

// The tab's dry/wet times its scale when one is bound: 0.5 with a scale of 0.8 shows 0.4.
float CV_SELECTOR::displayedAmount(int tab) const
{
    if (data == nullptr || !isTab(tab))
        return 0.0f;
    const auto& c = data->curves[tab];
    const float own = c.dryWet.load(std::memory_order_relaxed);
    return c.dryWetScale != nullptr ? own * c.dryWetScale->load(std::memory_order_relaxed) : own;
}

// An LFO switched off has its modAmount set back to 1, so this then equals displayedAmount.
float CV_SELECTOR::modulatedAmount(int tab) const
{
    if (data == nullptr || !isTab(tab))
        return 0.0f;
    return data->curves[tab].modAmount.load(std::memory_order_relaxed) * displayedAmount(tab);
}

void CV_SELECTOR::resized()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    width = getWidth();
    height = getHeight();
    bounds = getLocalBounds();
    // Integer division: pixels left over after seven equal tabs stay unused at the right.
    const int cell = width / numTabs;
    const float c = (float)cell, h = (float)height;
    const float fifth = juce::jmax(0.2f * c, 0.0f);
    for (int i = 0; i < numTabs; ++i)
    {
        const auto x = (float)(cell * i);
        const auto t = (size_t)i;
        cellArea[t] = {x, 0.0f, c, cellHeight * h};
        faderArea[t] = {x + 2.0f, faderTop * h, juce::jmax(0.0f, c - 4.0f), faderHeight * h};
        // The lamp is centred in the tab's last fifth. With c = 100 and h = 40 its side is 18 and
        // it starts at x + 81.
        lampArea[t] = {x + 0.8f * c + (fifth - lampSide * h) / 2.0f, lampTop * h, lampSide * h,
                       lampSide * h};
        menuIconArea[t] = {x + (fifth - iconWidth * h) / 2.0f + 5.0f, iconTop * h, iconWidth * h,
                           iconHeight * h};
        // The icon's lines start 4 px left of its area (paintTabs).
        const float iconRight = menuIconArea[t].getRight() - 4.0f;
        const float centre = cellArea[t].getCentreX();
        const float half =
            juce::jmax(0.0f, juce::jmin(centre - iconRight, lampArea[t].getX() - centre));
        // The name is centred on the tab and spans twice the smaller gap to the icon or the lamp.
        // With c = 100 and h = 40 the icon's lines end at x + 17.4 and the lamp starts at x + 81,
        // so the half is 31 and the name runs from x + 19 to x + 81.
        nameArea[t] = cellArea[t].withX(centre - half).withWidth(2.0f * half);
    }
    // Built whatever the gradient setting, so switching it on needs no new layout.
    gradient = juce::ColourGradient(selectorColours::gradientTop, 0.0f, 0.0f,
                                    selectorColours::gradientBottom, 0.0f, h, false);
}

// There is no range check: callers pass tabAt's result, and data must be set. The index and the
// pointer are written together so they name the same curve.
void CV_SELECTOR::selectTab(int tab)
{
    data->currentCurveIndex.store(tab, std::memory_order_relaxed);
    data->currentCurve = &data->curves[tab];
}

void CV_SELECTOR::recordCurveUndoStep()
{
    // Every tab's changes go under the one curve kind, not the tab's menu kind.
    data->pgm.storeUndoStep(KIND_CURVE);
}

void CV_SELECTOR::repaintCurveEditors()
{
    repaintCurveEditor();
    // The segment strip is repainted only when the editor has registered one.
    if (auto* segEditor = data->gui.segEditor)
        segEditor->repaint();
}

void CV_SELECTOR::repaintCurveEditor()
{
    if (auto* curveEditor = data->gui.cvEditor)
        curveEditor->repaint();
}

void CV_SELECTOR::repaintTab(int tab)
{
    const auto t = (size_t)tab;
    repaint(repaintArea(faderArea[t]));
    repaint(repaintArea(cellArea[t]));
}

void CV_SELECTOR::repaintFaderMark(int tab)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (isTab(tab))
        repaint(repaintArea(faderArea[(size_t)tab]));
}

void CV_SELECTOR::repaintFaders()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    for (int tab = 0; tab < numTabs; ++tab)
        repaintFaderMark(tab);
}

// The editor window's height if there is one, else the top-level component's, else this
// selector's.
int CV_SELECTOR::editorHeight()
{
    if (auto* window = editorWindowOf(*this))
        return window->getHeight();
    if (auto* top = getTopLevelComponent())
        return top->getHeight();
    return height;
}

void CV_SELECTOR::reportOn(int tab)
{
    if (auto* p = processorOf(data))
        if (auto* parameter = p->*onParameters[tab])
            parameter->setFromEditor(data->curves[tab].isOn.load() ? 1.0f : 0.0f);
}

void CV_SELECTOR::reportDryWet(int tab)
{
    // The tab's own dry/wet: the parameter's callback writes exactly that, so a recorded
    // automation replays the same value whatever the global dry/wet is then.
    const float value = data->curves[tab].dryWet.load(std::memory_order_relaxed);
    if (auto* p = processorOf(data))
        if (auto* parameter = p->*dryWetParameters[tab];
            parameter != nullptr && std::isfinite(value))
            parameter->setFromEditor(clampUnit(parameter->convertTo0to1(value)));
}

void CV_SELECTOR::beginDryWetGesture(int tab)
{
    // Another event of the same tab's gesture keeps it open.
    if (gestureTab == tab)
        return;
    // A different tab's gesture is ended first, so at most one is open.
    endDryWetGesture();
    if (auto* p = processorOf(data))
        if (auto* parameter = p->*dryWetParameters[tab])
        {
            parameter->beginEditorGesture();
            // Set only when a parameter exists, so endDryWetGesture has nothing to end otherwise.
            gestureTab = tab;
        }
}

void CV_SELECTOR::endDryWetGesture()
{
    // gestureTab is -1 after this, on every path.
    const int tab = std::exchange(gestureTab, -1);
    if (!isTab(tab))
        return;
    if (auto* p = processorOf(data))
        if (auto* parameter = p->*dryWetParameters[tab])
            parameter->endEditorGesture();
}

void CV_SELECTOR::setDryWet(int tab, float value)
{
    // Clamped before storing, so a NaN value stores 0.
    data->curves[tab].dryWet.store(clampUnit(value), std::memory_order_relaxed);
    reportDryWet(tab);
}

void CV_SELECTOR::toggleModule(int tab)
{
    // Taken before the switch, so undo brings back the previous on state.
    recordCurveUndoStep();
    auto& curve = data->curves[tab];
    const bool on = !curve.isOn.load();
    curve.isOn.store(on);
    data->updateCurveTables(tab, -1);
    if (curve_role::isLfo(tab))
    {
        // An LFO switched off no longer scales anything.
        if (!on)
            curve.modAmount.store(1.0f, std::memory_order_relaxed);
        // The LFO is a modulation source: the source strip and the grid show its state, and
        // the grid's live cells are gathered again.
        raise(data->lfoPanelDirty);
        raise(data->programLoaded);
        data->modMatrix.refresh();
        if (auto* grid = data->gui.botmx)
            grid->repaint();
    }
    // The scope shows the dynamics' level while they are on.
    if (tab == curve_role::dyna)
        raise(data->scopeFullRepaint);
    repaintCurveEditor();
    repaint();
    // The host is told last, after the curve, the tables and the repaints.
    reportOn(tab);
}

void CV_SELECTOR::mouseEnter(const juce::MouseEvent&)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    hovering = true;
    repaint();
}

void CV_SELECTOR::mouseExit(const juce::MouseEvent&)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    hovering = false;
    repaint();
}

void CV_SELECTOR::mouseMove(const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (!hovering)
        return;
    lastMouse = e.position;
    hoveredTab = tabAt(e.position.x, width);
    // The hover outline moves between the name and the fader within one tab too.
    if (const bool lower = e.position.y > lowerPart * (float)height; lower != hoverLower)
    {
        hoverLower = lower;
        repaint();
    }
    // The status line is set only when the hovered tab changes.
    if (hoveredTab == lastHelpTab)
        return;
    lastHelpTab = hoveredTab;
    repaint();
    if (data != nullptr && data->statusLineSetter)
        data->statusLineSetter(helpText);
}

void CV_SELECTOR::mouseDown(const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (data == nullptr)
        return;
    const auto at = e.position;
    pressed = true;
    lastMouse = at;
    const int tab = tabAt(at.x, width);
    const auto t = (size_t)tab;
    pressedTab = tab;
    // mouseDrag compares against this to find the first change the fader actually shows.
    pressValue = displayedAmount(tab);
    const int previous = data->currentCurveIndex.load(std::memory_order_relaxed);
    selectTab(tab);
    // Whatever the press hits, the curve editors show the chosen curve at once, and the scope
    // the chosen module's envelope (an LFO's trigger, the dynamics' level).
    if (tab != previous)
    {
        repaintCurveEditors();
        raise(data->scopeFullRepaint);
    }

    // Priority order: the lamp first, then the icon or a right click, then the fader. A left press
    // anywhere else in the tab, the name included, starts a drag.
    if (lampArea[t].contains(at))
    {
        dragging = false;
        toggleModule(tab);
        return;
    }

    const auto& icon = menuIconArea[t];
    const auto& fader = faderArea[t];
    // The icon's hit area is padded 4 px on every side; the fader's is padded 2 px sideways and 4
    // px vertically.
    const juce::Rectangle<float> iconHit{icon.getX() - 4.0f, icon.getY() - 4.0f,
                                         icon.getWidth() + 8.0f, icon.getHeight() + 8.0f};
    const juce::Rectangle<float> faderHit{fader.getX() - 2.0f, fader.getY() - 4.0f,
                                          fader.getWidth() + 4.0f, fader.getHeight() + 8.0f};
    const bool right = e.mods.isRightButtonDown();
    // A right click anywhere in the tab outside the padded fader opens the menu.
    if (iconHit.contains(at) || (right && !faderHit.contains(at)))
    {
        repaint();
        showOptionsMenu(tab);
        return;
    }

    dragging = true;
    // Stored at the press, even if the drag never changes the value.
    recordCurveUndoStep();
    if (right)
    {
        beginDryWetGesture(tab);
        // A right click on the fader sets full dry/wet inside a gesture that mouseUp ends.
        setDryWet(tab, 1.0f);
    }
    repaint();
}

void CV_SELECTOR::mouseDrag(const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    // The step since the last event seen here, as a share of the editor's height (the editor's
    // own tracker hears of this event only after this handler).
    const float step = (e.position.y - lastMouse.y) / (float)juce::jmax(1, editorHeight());
    lastMouse = e.position;
    if (!dragging || data == nullptr)
        return;
    auto& curve = data->curves[pressedTab];
    const float speed = e.mods.isCtrlDown() ? fineDragSpeed : dragSpeed;
    // Upward drags raise the value. With an editor 500 px high, 20 px up gives a step of -0.04, so
    // dry/wet rises by 0.2, or by 0.02 with Ctrl.
    curve.dryWet.store(clampUnit(curve.dryWet.load() - step * speed), std::memory_order_relaxed);
    if (!valueChanged)
    {
        // Dragging up at an already full fader changes nothing shown, so there is no readout,
        // gesture or report yet.
        valueChanged = displayedAmount(pressedTab) != pressValue;
        if (!valueChanged)
            return;
    }
    // Truncated: a value of 0.999 reads 99%.
    const auto percent = (int)(100.0f * clampUnit(displayedAmount(pressedTab)));
    dragValueText = " " + juce::String(percent) + "%";
    repaintTab(pressedTab);
    // The gesture opens lazily, at the first real change, and stays open until mouseUp.
    beginDryWetGesture(pressedTab);
    reportDryWet(pressedTab);
}

void CV_SELECTOR::mouseUp(const juce::MouseEvent&)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    endDryWetGesture();
    dragging = false;
    valueChanged = false;
    pressed = false;
    repaint();
}

void CV_SELECTOR::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (data == nullptr || !std::isfinite(wheel.deltaY))
        return;
    // This acts on the tab under the mouse without selecting it, and stores an undo step for each
    // wheel event.
    const int tab = tabAt(e.position.x, width);
    recordCurveUndoStep();
    const float step = e.mods.isCtrlDown() ? fineWheelStep : wheelStep;
    // Positive delta raises the value: 0.5 plus 0.1 × 0.2 gives 0.52.
    setDryWet(tab, data->curves[tab].dryWet.load() + wheel.deltaY * step);
    repaint(repaintArea(faderArea[(size_t)tab]));
}

void CV_SELECTOR::paint(juce::Graphics& g)
{
    g.fillAll(selectorColours::background);
    paintTabs(g);
    // Drawn last, so the drag readout lies over the tabs.
    paintDryWetValue(g);
}

void CV_SELECTOR::paintTabs(juce::Graphics& g)
{
    const int current =
        data != nullptr ? data->currentCurveIndex.load(std::memory_order_relaxed) : -1;
    const auto plain = kitFont(data, font_role::plain), bold = kitFont(data, font_role::bold);
    for (int i = 0; i < numTabs; ++i)
    {
        const auto t = (size_t)i;
        const bool selected = i == current;
        const auto fill = selected ? selectorColours::selectedTab : selectorColours::tab;
        const auto& cell = cellArea[t];
        g.setColour(fill);
        // The selected tab is a plain rectangle; the others are rounded.
        if (selected)
            g.fillRect(cell);
        else
            g.fillRoundedRectangle(cell, 4.0f);

        g.setColour(selected ? selectorColours::selectedName : selectorColours::name);
        drawFittedLabel(g, tabNames[i], nameArea[t], selected ? bold : plain,
                        juce::Justification::centred);

        if (hovering && i == hoveredTab && !hoverLower)
        {
            g.setColour(selectorColours::hoverOutline);
            g.drawRect(cell, 1.0f);
        }

        const auto& icon = menuIconArea[t];
        g.setColour(selectorColours::menuIcon);
        const float left = icon.getX() - 4.0f, right = left + icon.getWidth();
        for (const float y : {icon.getY() - 1.0f, icon.getCentreY(), icon.getBottom()})
            g.drawLine(left, y, right, y, 2.0f);

        const auto& lamp = lampArea[t];
        g.setColour(fill.withMultipliedBrightness(0.9f));
        g.fillRoundedRectangle(lamp, 4.0f);
        const bool on = data != nullptr && data->curves[i].isOn.load(std::memory_order_relaxed);
        g.setColour(on ? selectorColours::lampOn : selectorColours::lampOff);
        // The lamp's stroke runs from 0.8 of its top y to 3 px above its bottom.
        g.drawLine(lamp.getCentreX(), 0.8f * lamp.getY(), lamp.getCentreX(),
                   lamp.getBottom() - 3.0f, 3.0f);

        paintDryWetFader(g, i);
    }

    if (data == nullptr)
        return;
    if (data->useGradients.load(std::memory_order_relaxed))
    {
        // Filled over the finished tabs and faders, across the whole selector.
        g.setGradientFill(gradient);
        g.fillRect(bounds);
    }
    const bool spectralOff = !data->curves[curve_role::phase].isOn.load() &&
                             !data->curves[curve_role::freq].isOn.load() &&
                             !data->curves[curve_role::corr].isOn.load();
    // When phase, freq and corr are all off, their tabs are covered from the top to the selector's
    // bottom, faders included.
    if (spectralOff)
    {
        const auto first = cellArea[curve_role::phase], last = cellArea[curve_role::corr];
        const auto veil = juce::Rectangle<float>::leftTopRightBottom(
            first.getX(), first.getY(), last.getRight(), (float)height);
        g.setColour(selectorColours::spectralVeil);
        g.fillRect(veil);
        g.setColour(selectorColours::spectralVeilText);
        // Lifted a little: the font's descenders would meet the component's bottom edge.
        drawFittedLabel(g, spectralDisabledText, veil.withTrimmedBottom(0.06f * veil.getHeight()),
                        plain, juce::Justification::centredBottom);
    }
}

void CV_SELECTOR::paintDryWetFader(juce::Graphics& g, int tab)
{
    const auto& f = faderArea[(size_t)tab];
    g.setColour(selectorColours::faderTrack);
    g.fillRoundedRectangle(f, 3.0f);

    const float amount = clampUnit(displayedAmount(tab));
    const float modulated = clampUnit(modulatedAmount(tab));
    const float barHeight = juce::jmax(f.getHeight() - 2.0f, 0.0f);
    g.setColour(selectorColours::amountBar);
    // The amount bar spans the fader less 4 px; on a 96 px fader, 0.5 gives 46 px.
    g.fillRoundedRectangle(f.getX() + 2.0f, f.getY() + 1.0f,
                           juce::jmax(f.getWidth() - 4.0f, 0.0f) * amount, barHeight, 3.0f);
    // Across the whole fader width: the two bars part as modulation moves the factor.
    g.setColour(selectorColours::modulatedBar);
    // On the same 96 px fader, a modulated 0.25 gives 24 px.
    g.fillRoundedRectangle(f.getX() + 2.0f, f.getY() + 1.0f, f.getWidth() * modulated, barHeight,
                           3.0f);

    if (hovering && tab == hoveredTab && hoverLower)
    {
        g.setColour(selectorColours::faderHover);
        g.drawRect(f.getX() - 1.0f, f.getY() - 2.0f, f.getWidth() + 2.0f, f.getHeight() + 2.0f,
                   1.0f);
    }
}

void CV_SELECTOR::paintDryWetValue(juce::Graphics& g)
{
    // Shown only during a press whose drag has changed the value, at the bottom left of the
    // pressed tab's cell.
    if (!pressed || !valueChanged)
        return;
    g.setColour(selectorColours::dragValue);
    drawFittedLabel(g, dragValueText, cellArea[(size_t)pressedTab], kitFont(data, font_role::plain),
                    juce::Justification::bottomLeft);
}
