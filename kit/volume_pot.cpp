/*
 * Drives the gain pot through the bound stage's atomics, all read and written with relaxed order.
 * setGain clamps, stores, notifies and repaints. updateShownState caches the arcs, readout text,
 * mute and clip flags, so paint only strokes them; feed, called each frame, repaints only when one
 * of those would change. A press stores the undo step before anything moves, unless it is a double
 * click's second press, which defers it.
 */
#include "kit/volume_pot.h"
#include "core/data_manager.h"
#include "kit/decibel_entry.h"
#include "kit/fitted_label.h"

#include <cmath>
#include <utility>

namespace
{
// The pot's colours: a dim amber meter ring with its lit part, a dark blue track with the value
// arc, a red veil and letter while muted, the green decibel readout and the yellow clip dot.
const juce::Colour ringColour = juce::Colour::fromHSV(0.12f, 0.5f, 0.15f, 1.0f);
const juce::Colour meterColour = juce::Colour::fromHSV(0.12f, 1.0f, 0.3f, 1.0f);
const juce::Colour trackColour = juce::Colour::fromHSV(0.55f, 0.8f, 0.25f, 1.0f);
const juce::Colour valueColour = juce::Colour::fromHSV(0.55f, 1.0f, 0.4f, 1.0f);
const juce::Colour muteVeil{0x40ff0000};
const juce::Colour muteText{0xffdd0000};
const juce::Colour readoutText{0xff00ff00};
const juce::Colour clipDot{0xffeecc00};

constexpr float muteCorner = 10.0f;
constexpr float clipDotSize = 4.0f;
// Meter moves smaller than this do not repaint the pot.
constexpr float meterRepaintStep = 0.002f;

float radians(float degrees)
{
    return degrees * juce::MathConstants<float>::pi / 180.0f;
}

// A null flag reads as false, so an unbound pot shows no mute.
bool readFlag(const std::atomic<bool>* flag)
{
    return flag != nullptr && flag->load(std::memory_order_relaxed);
}
} // namespace

Tzub_pot::Tzub_pot()
{
    setMouseClickGrabsKeyboardFocus(false);
    setWantsKeyboardFocus(false);
    setHelpText(helpText);
}

void Tzub_pot::attach(DATA_MANAGER& dm, GAIN_STAGE& stage)
{
    data = &dm;
    value = &stage.volume;
    clipLevel = &stage.peakReadout;
    mute = &stage.mute;
}

float Tzub_pot::clampGain(float gain)
{
    // NaN is caught first because jlimit's comparisons are all false for it and would pass it
    // through.
    if (std::isnan(gain))
        return defaultValue;
    return juce::jlimit(minValue, maxValue, gain);
}

float Tzub_pot::normalisedValue() const
{
    if (value == nullptr)
        return 0.0f;
    // Example: a gain of 1 gives (1 - 0) / (2 - 0) = 0.5, the middle of the arc.
    return (clampGain(value->load(std::memory_order_relaxed)) - minValue) / (maxValue - minValue);
}

void Tzub_pot::notifyValue()
{
    if (onValueChange)
        onValueChange(normalisedValue());
    updateShownState();
    repaint();
}

void Tzub_pot::beginGesture()
{
    // exchange returns the old flag, so a drag that calls this on every step reaches the host only
    // once.
    if (std::exchange(gestureOpen, true))
        return;
    if (onGesture)
        onGesture(true);
}

void Tzub_pot::endGesture()
{
    if (!std::exchange(gestureOpen, false))
        return;
    if (onGesture)
        onGesture(false);
}

void Tzub_pot::storeDeferredUndoStep()
{
    if (std::exchange(undoDeferred, false))
        data->pgm.storeUndoStep(undoKind);
}

void Tzub_pot::setGain(float gain)
{
    if (value == nullptr)
        return;
    value->store(clampGain(gain), std::memory_order_relaxed);
    notifyValue();
}

void Tzub_pot::resized()
{
    const int w = getWidth(), h = getHeight();
    // The knob is the largest centred square; for a 40 pixel side the radius is 0.3 * 40 * 0.9 =
    // 10.8 and the meter ring's 16.2.
    side = juce::jmin(w, h);
    knobArea = {w / 2 - side / 2, h / 2 - side / 2, side, side};
    radius = 0.3f * (float)side * radiusScale;
    centre = {(float)(w / 2), (float)(h / 2 + 2)};
    trackPath = arcPath(1.0f, 1.0f);
    ringPath = arcPath(ringScale, 1.0f);
    // Gains are never negative, so -1 forces updateShownState to rebuild the value arc and text
    // for the new geometry.
    shownValue = -1.0f;
    updateShownState();
}

juce::Path Tzub_pot::arcPath(float radiusFactor, float proportion) const
{
    juce::Path p;
    const float r = radius * radiusFactor;
    // Angles are radians clockwise from twelve o'clock: the arc starts at 210 degrees and a
    // proportion of 0.5 ends it at 360, straight up; the clamp keeps it within the 300 degree
    // span.
    const float from = radians(startAngle);
    p.addCentredArc(centre.x, centre.y, r, r, 0.0f, from,
                    from + radians(arcSpan * juce::jlimit(0.0f, 1.0f, proportion)), true);
    return p;
}

void Tzub_pot::updateShownState()
{
    const float v = value != nullptr ? clampGain(value->load(std::memory_order_relaxed)) : 0.0f;
    const float meter = juce::jlimit(0.0f, 1.0f, std::isnan(meterLevel) ? 0.0f : meterLevel);
    // Paths and text are rebuilt only for a changed value or meter; mute and clip are cheap and
    // read every time.
    if (v != shownValue)
    {
        shownValue = v;
        valuePath = arcPath(1.0f, normalisedValue());
        // One decimal: a gain of 1 reads 0.0, a gain of 2 about 6.0.
        decibelText = juce::String(20.0 * std::log10((double)v), 1);
    }
    if (meter != shownMeter)
    {
        shownMeter = meter;
        meterPath = arcPath(ringScale, meter);
    }
    shownMute = readFlag(mute);
    shownClip = clipLevel != nullptr && clipLevel->load(std::memory_order_relaxed) >= 1.0f;
}

void Tzub_pot::feed(float meterPosition)
{
    // The level is kept even when nothing repaints, so the next rebuild uses the newest one.
    meterLevel = meterPosition;
    const float v = value != nullptr ? clampGain(value->load(std::memory_order_relaxed)) : 0.0f;
    const bool clip = clipLevel != nullptr && clipLevel->load(std::memory_order_relaxed) >= 1.0f;
    // Example: a meter moving from 0.500 to 0.501 stays under the 0.002 step and, with nothing
    // else changed, causes no repaint.
    const bool changed = std::abs(meterPosition - shownMeter) >= meterRepaintStep ||
                         v != shownValue || readFlag(mute) != shownMute || clip != shownClip;
    if (!changed)
        return;
    updateShownState();
    repaint();
}

void Tzub_pot::paint(juce::Graphics& g)
{
    if (!isBound())
        return;
    // Stroke widths scale with the knob: a 40 pixel side gives u = 2, so ring and meter 4, track
    // 8, value 6 pixels.
    const float u = (float)side / 20.0f;
    g.setColour(ringColour);
    g.strokePath(ringPath, juce::PathStrokeType(2.0f * u));
    g.setColour(meterColour);
    g.strokePath(meterPath, juce::PathStrokeType(2.0f * u));
    g.setColour(trackColour);
    g.strokePath(trackPath, juce::PathStrokeType(4.0f * u));
    g.setColour(valueColour);
    g.strokePath(valuePath, juce::PathStrokeType(3.0f * u));

    if (shownMute)
    {
        g.setColour(muteVeil);
        g.fillRoundedRectangle(knobArea.toFloat(), muteCorner);
        g.setColour(muteText);
        drawFittedLabel(g, "M", knobArea, muteFont, juce::Justification::centred);
    }
    else if (pressed)
    {
        g.setColour(readoutText);
        drawFittedLabel(g, decibelText, knobArea, readoutFont, juce::Justification::topRight);
    }
    if (shownClip)
    {
        g.setColour(clipDot);
        g.fillRect((float)knobArea.getX() + ((float)knobArea.getWidth() - clipDotSize) / 2.0f,
                   (float)knobArea.getY() + ((float)knobArea.getHeight() - clipDotSize) / 2.0f +
                       0.4f * (float)side,
                   clipDotSize, clipDotSize);
    }
}

void Tzub_pot::mouseEnter(const juce::MouseEvent&)
{
    if (data != nullptr && data->statusLineSetter)
        data->statusLineSetter(helpText);
}

void Tzub_pot::mouseDown(const juce::MouseEvent& e)
{
    if (!isBound())
        return;
    pressed = true;
    rightPress = e.mods.isRightButtonDown();
    // Every press restarts the master meter's reading (the output is what one listens to).
    data->masterGain.meter.clear();
    // The second press of a double click continues the first click's gesture: the state before
    // the first press is already stored, and the double click makes the whole one undo step.
    // Should the press turn out to be no double click, its first change stores the step.
    undoDeferred = e.getNumberOfClicks() > 1;
    // A press that stores its own step also remembers the mute, so a double click can put back the
    // state from before its first press.
    if (!undoDeferred)
    {
        data->pgm.storeUndoStep(undoKind);
        muteBeforeClicks = readFlag(mute);
    }
    dragged = false;
    lastY = e.position.y;
    // A right press changes the volume at once, so the gesture opens here rather than at the first
    // drag step.
    if (rightPress)
    {
        beginGesture();
        setGain(defaultValue);
    }
    else
        repaint();
}

void Tzub_pot::mouseDrag(const juce::MouseEvent& e)
{
    if (!isBound() || !pressed)
        return;
    dragged = true;
    // The deferred step is stored before the first change, so it holds the volume from before this
    // drag.
    storeDeferredUndoStep();
    beginGesture();
    // Step is the pixels moved since the last event: moving 10 pixels up adds 0.1 to the gain, or
    // 0.01 with Ctrl.
    const float step = e.position.y - lastY;
    lastY = e.position.y;
    const float k = e.mods.isCtrlDown() ? dragStep * fineFactor : dragStep;
    setGain(clampGain(value->load(std::memory_order_relaxed)) - k * step);
}

void Tzub_pot::mouseUp(const juce::MouseEvent& e)
{
    // The gesture is closed before the checks so none stays open after a release.
    endGesture();
    if (!isBound() || !pressed)
        return;
    pressed = false;
    // The release of a double click's second press: the double click follows at once and
    // decides the mute.
    const bool doubleClickFollows = e.getNumberOfClicks() > 1;
    // Only a left press that never dragged toggles mute; a right press already reset the volume.
    if (!rightPress && !dragged && !doubleClickFollows && mute != nullptr)
    {
        // Stores a step only if this press put its own off.
        storeDeferredUndoStep();
        const bool muted = !mute->load(std::memory_order_relaxed);
        mute->store(muted, std::memory_order_relaxed);
        if (onMuteChange)
            onMuteChange(muted ? 1.0f : 0.0f);
    }
    updateShownState();
    repaint();
}

void Tzub_pot::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    if (!isBound() || !std::isfinite(w.deltaY))
        return;
    const float k = e.mods.isCtrlDown() ? wheelStep * fineFactor : wheelStep;
    // Example: a wheel delta of 0.5 adds 0.2 * 0.5 = 0.1 to the gain.
    setGain(clampGain(value->load(std::memory_order_relaxed)) + k * w.deltaY);
}

void Tzub_pot::mouseDoubleClick(const juce::MouseEvent&)
{
    if (!isBound())
        return;
    // After the presses of a double click the state before them is the stored one: the first
    // click's mute toggle is taken back (the host hears it) and the typed value joins that step.
    if (std::exchange(undoDeferred, false))
    {
        if (mute != nullptr && readFlag(mute) != muteBeforeClicks)
        {
            mute->store(muteBeforeClicks, std::memory_order_relaxed);
            if (onMuteChange)
                onMuteChange(muteBeforeClicks ? 1.0f : 0.0f);
            updateShownState();
            repaint();
        }
    }
    else
        data->pgm.storeUndoStep(undoKind);
    // The dialog answers later; the SafePointer drops the answer if the pot is deleted by then.
    juce::Component::SafePointer<Tzub_pot> alive(this);
    askDecibelValue("Volume", "Enter dB value:", value->load(std::memory_order_relaxed), *this,
                    getTopLevelComponent(),
                    [alive](bool, float gain)
                    {
                        if (alive != nullptr)
                            alive->takeEnteredGain(gain);
                    });
}

std::unique_ptr<juce::AccessibilityHandler> Tzub_pot::createAccessibilityHandler()
{
    // A slider for screen readers over the same store as the mouse.
    struct POT_VALUE : juce::AccessibilityRangedNumericValueInterface
    {
        explicit POT_VALUE(Tzub_pot& p) : pot(p) {}
        bool isReadOnly() const override { return !pot.isBound(); }
        double getCurrentValue() const override
        {
            return pot.value != nullptr ? (double)pot.value->load(std::memory_order_relaxed) : 0.0;
        }
        // Writes go through setGain, so a screen reader's value is clamped and notified like a
        // drag.
        void setValue(double newValue) override { pot.setGain((float)newValue); }
        AccessibleValueRange getRange() const override
        {
            return {{(double)minValue, (double)maxValue}, 0.01};
        }
        Tzub_pot& pot;
    };
    return std::make_unique<juce::AccessibilityHandler>(
        *this, juce::AccessibilityRole::slider, juce::AccessibilityActions{},
        juce::AccessibilityHandler::Interfaces{std::make_unique<POT_VALUE>(*this)});
}
