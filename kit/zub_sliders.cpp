/*
 * Implements the kit's sliders as menu items: a base that owns the inline text entry, the bar
 * geometry, painting and accessibility, and float, decibel-tilt and integer sliders that map a
 * bound value to a 0..1 proportion and back. Every input path (drag, wheel, right-click reset,
 * typed entry, screen reader) writes the binding, recomputes the proportion, bar and value text,
 * and calls onChange. Subclasses supply showValue and storeTyped; the base's updateBar reads the
 * proportion they set. Mappings are linear, logarithmic or cubic, and each result is clamped to
 * the range so out-of-range or non-finite input cannot leave the binding outside min..max.
 */
#include "kit/zub_sliders.h"
#include "basics/constants.h"

#include <cmath>

namespace
{
float clampProportion(float p)
{
    // A NaN proportion, such as 0 / 0 from an empty range, becomes 0 instead of passing through
    // the comparisons in jlimit.
    return std::isnan(p) ? 0.0f : juce::jlimit(0.0f, 1.0f, p);
}

float wheelSign(float deltaY)
{
    return deltaY > 0.0f ? 1.0f : (deltaY < 0.0f ? -1.0f : 0.0f);
}

float slowdown(const juce::MouseEvent& e)
{
    // Ctrl scales drags and wheel steps down to a tenth for fine adjustment.
    return e.mods.isCtrlDown() ? 0.1f : 1.0f;
}

// The smallest lower end of a logarithmic mapping.
float logFloor(float min)
{
    // Keeps a zero or negative minimum from making the logarithm or the ratio max / m meaningless.
    return juce::jmax(min, 0.00001f);
}

// An integer's text without a cast that could overflow.
juce::String integerText(double v)
{
    if (!std::isfinite(v))
        return "-";
    const double t = std::trunc(v);
    // Below 1e15 in magnitude the value fits an int64 exactly; larger magnitudes are printed as a
    // double instead.
    if (std::abs(t) < 1.0e15)
        return juce::String((juce::int64)t);
    return juce::String(t);
}

// A ranged value for screen readers, over any slider's get and set.
struct RangedValue : juce::AccessibilityRangedNumericValueInterface
{
    RangedValue(std::function<double()> getter, std::function<void(double)> setter, double low,
                double high)
        : get(std::move(getter)), set(std::move(setter)), lo(low), hi(high)
    {
    }
    bool isReadOnly() const override { return false; }
    double getCurrentValue() const override { return get(); }
    void setValue(double v) override { set(v); }
    AccessibleValueRange getRange() const override
    {
        // The framework asserts on an empty range.
        return lo < hi ? AccessibleValueRange({lo, hi}, 0.0) : AccessibleValueRange();
    }

    std::function<double()> get;
    std::function<void(double)> set;
    double lo, hi;
};
} // namespace

zub_slider_base::zub_slider_base()
{
    addChildComponent(editor);
    setupTextEditor();
}

void zub_slider_base::setupTextEditor()
{
    editor.setSelectAllWhenFocused(true);
    // At most five characters, and only digits, a point and a minus sign can be typed.
    editor.setInputRestrictions(5, "0123456789.-");
    editor.onReturnKey = [this] { commitEntry(); };
    editor.onEscapeKey = [this] { cancelEntry(); };
    editor.onFocusLost = [this] { cancelEntry(); };
}

void zub_slider_base::openEntry()
{
    editor.setVisible(true);
    // The field starts from the shown text, not the raw stored value, so decibel and offset
    // displays are edited as seen.
    editor.setText(valueText, true);
    // Only a field on the screen can take the focus.
    if (editor.isShowing())
        editor.grabKeyboardFocus();
}

void zub_slider_base::commitEntry()
{
    if (!editor.isVisible())
        return;
    if (storeTyped(editor.getText()))
        notifyChange();
    // The field is hidden after Return whether or not the typed text was stored.
    cancelEntry();
}

void zub_slider_base::cancelEntry()
{
    // Giving the focus away calls back here through the focus-lost handler.
    if (closingEntry || !editor.isVisible())
        return;
    const juce::ScopedValueSetter<bool> closing(closingEntry, true);
    editor.giveAwayKeyboardFocus();
    editor.setVisible(false);
    repaint();
}

void zub_slider_base::mouseDoubleClick(const juce::MouseEvent&)
{
    openEntry();
}

void zub_slider_base::resized()
{
    // The bar starts as the full inset area; updateBar then narrows it to the current proportion.
    area = insetArea(getWidth(), getHeight());
    bar = area;
    updateBar();
    editor.setBounds(area);
}

void zub_slider_base::refresh()
{
    showValue();
    repaint();
}

std::unique_ptr<juce::AccessibilityHandler>
zub_slider_base::rangedAccessibility(std::function<double()> get, std::function<void(double)> set,
                                     double lo, double hi)
{
    return std::make_unique<juce::AccessibilityHandler>(
        *this, juce::AccessibilityRole::slider, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces{std::make_unique<RangedValue>(
            std::move(get),
            [this, set = std::move(set)](double v)
            {
                set(v);
                // Accessibility writes notify and repaint like any other input, so the host sees
                // the change.
                notifyChange();
                repaint();
            },
            lo, hi)});
}

void zub_slider_base::notifyChange()
{
    if (onChange)
        onChange();
}

void zub_slider_base::updateBar()
{
    const int top = area.getY(), bottom = area.getBottom();
    if (!bipolar)
    {
        // Unipolar: the bar runs from the left edge to x + width times the proportion, e.g. area x
        // 8, width 84, proportion 0.5 gives an end at 50.
        const int end = (int)(area.getX() + area.getWidth() * proportion);
        const int left = juce::jmin(end, bar.getX());
        bar = juce::Rectangle<int>::leftTopRightBottom(left, top, end, bottom);
        return;
    }
    const int centre = area.getX() + area.getWidth() / 2;
    // Bipolar: the bar grows from the centre; with area x 8 and width 84 the centre is 50,
    // proportion 0.75 gives a bar from 50 to 71 and 0.25 one from 29 to 50.
    if (proportion >= 0.5f)
        bar = juce::Rectangle<int>::leftTopRightBottom(
            centre, top, (int)(area.getX() + area.getWidth() * proportion), bottom);
    else
        bar = juce::Rectangle<int>::leftTopRightBottom(
            (int)(area.getX() + 2.0f * proportion * (float)(centre - area.getX())), top, centre,
            bottom);
}

void zub_slider_base::paint(juce::Graphics& g)
{
    paintValueBox(g);
    g.setColour(kitSelectedColour);
    // The bar is inset by 2 pixels so the outline drawn by paintValueBox stays visible around it.
    g.fillRect(bar.reduced(2));
    const bool active = isActive();
    paintValueTexts(g, valueText, active ? kitActiveColour : kitTextColour);
    if (!active)
    {
        // A veil over bar and texts; the slider stays editable.
        g.setColour(kitBoxColour.withMultipliedAlpha(0.5f));
        g.fillRect(area);
    }
    if (bipolar)
    {
        const float centre = (float)(area.getX() + area.getWidth() / 2);
        g.setColour(kitOutlineColour);
        g.drawLine(centre, 0.0f, centre, (float)area.getHeight(), 1.0f);
    }
}

//==================================================================================================
zub_slider::zub_slider(const juce::String& label, zub_binding<float> valueToUse, float minimum,
                       float maximum, float defaultValueToUse, bool logarithmicToUse,
                       std::function<void()> onChangeToUse)
    : value(std::move(valueToUse)), min(minimum), max(maximum), defaultValue(defaultValueToUse),
      logarithmic(logarithmicToUse)
{
    onChange = std::move(onChangeToUse);
    text = label;
    setLabelTitle(label);
    showValue();
}

float zub_slider::valueToProportion(float v) const
{
    if (std::isnan(v))
        return 0.0f;
    // Cubic: for min -1 and max 1, v 0.125 gives 2 * 1.125 / 2 - 1 = 0.125, whose cube root 0.5
    // maps to proportion 0.75.
    if (cubic)
        return clampProportion((std::cbrt(2.0f * (v - min) / (max - min) - 1.0f) + 1.0f) / 2.0f);
    if (logarithmic)
    {
        if (v <= 0.0f)
            return 0.0f;
        const float m = logFloor(min);
        // Logarithmic: for min 20 and max 20000, v 200 gives log2 10 / log2 1000, a third of the
        // travel.
        return clampProportion(fastLog2(v / m) / fastLog2(max / m));
    }
    return clampProportion((v - min) / (max - min));
}

float zub_slider::proportionToValue(float p) const
{
    p = clampProportion(p);
    double v;
    if (cubic)
    {
        const double s = 2.0 * p - 1.0;
        // The inverse of the cubic mapping: p 0.75 gives s 0.5, s cubed 0.125, and v = -1 + 2 *
        // 0.5625 = 0.125 for the range -1 .. 1.
        v = min + (double)(max - min) * juce::jlimit(0.0, 1.0, (s * s * s + 1.0) / 2.0);
    }
    else if (logarithmic)
    {
        const double m = logFloor(min);
        // Inverse of the log mapping: p one third over 20 .. 20000 gives 20 * 10 = 200.
        v = m * std::exp(std::log(max / m) * p);
    }
    else
        v = min + (double)(max - min) * p;
    // Computed in double and clamped, so rounding at the ends cannot leave the range; a non-finite
    // result falls back to min.
    return std::isfinite(v) ? (float)juce::jlimit((double)min, (double)max, v) : min;
}

void zub_slider::setValue(float newValue)
{
    // NaN and infinite values are dropped before clamping, which would otherwise pass NaN through.
    if (!std::isfinite(newValue))
        return;
    value.set(juce::jlimit(min, max, newValue));
    showValue();
}

void zub_slider::showValue()
{
    proportion = valueToProportion(value.get());
    updateBar();
    updateValueText();
}

void zub_slider::updateValueText()
{
    const float v = value.get();
    // With decimals at 0 or below the value is shown as an integer via integerText.
    valueText = decimals > 0 ? juce::String(v, decimals) : integerText(v);
}

void zub_slider::setFromProportion(float p)
{
    proportion = clampProportion(p);
    // The proportion is set first and the value derived from it, so a drag does not snap the bar
    // back to the rounded value.
    value.set(proportionToValue(proportion));
    updateBar();
    updateValueText();
}

void zub_slider::mouseDown(const juce::MouseEvent& e)
{
    notifyMouseDown();
    dragStart = proportion;
    if (e.mods.isRightButtonDown())
    {
        value.set(defaultValue);
        showValue();
        notifyChange();
        repaint();
    }
}

void zub_slider::mouseDrag(const juce::MouseEvent& e)
{
    // 0.005 per pixel makes 200 pixels the full range, or 2000 with Ctrl; dragging up (a negative
    // distance) raises the value.
    setFromProportion(dragStart - 0.005f * slowdown(e) * (float)e.getDistanceFromDragStartY());
    // With notifyOnRelease set, the drag only updates the display and the single notification
    // comes from mouseUp.
    if (!notifyOnRelease)
        notifyChange();
    repaint();
}

void zub_slider::mouseUp(const juce::MouseEvent& e)
{
    keepMouseInside(e);
    if (notifyOnRelease)
        notifyChange();
}

void zub_slider::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    setFromProportion(proportion + wheelSign(wheel.deltaY) * 0.01f * slowdown(e));
    notifyChange();
    repaint();
}

double zub_slider::typedValue(const juce::String& typed) const
{
    return typed.getDoubleValue();
}

bool zub_slider::storeTyped(const juce::String& typed)
{
    const double v = typedValue(typed);
    if (!std::isfinite(v))
        return false;
    // Typed values are clamped in double before narrowing to float, so huge numbers land on min or
    // max.
    value.set((float)juce::jlimit((double)min, (double)max, v));
    showValue();
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> zub_slider::createAccessibilityHandler()
{
    return rangedAccessibility([this] { return (double)value.get(); },
                               [this](double v)
                               { setValue((float)juce::jlimit((double)min, (double)max, v)); },
                               (double)min, (double)max);
}

//==================================================================================================
zub_slider_Tilt::zub_slider_Tilt(const juce::String& label, zub_binding<float> valueToUse,
                                 float minimum, float maximum, float defaultValueToUse, bool,
                                 std::function<void()> onChangeToUse)
    : zub_slider(label, std::move(valueToUse), minimum, maximum, defaultValueToUse, false,
                 std::move(onChangeToUse))
{
    updateValueText();
}

void zub_slider_Tilt::updateValueText()
{
    // 20 log10 (2^v): the gain whose base-2 logarithm is stored, in decibels.
    const double decibels = 20.0 * std::log10(2.0) * (double)value.get();
    valueText = juce::String(decibels, decimals) + " dB";
}

double zub_slider_Tilt::typedValue(const juce::String& typed) const
{
    // log2 (10^(d / 20)), kept finite for any typed d.
    return typed.getDoubleValue() / 20.0 * std::log2(10.0);
}

//==================================================================================================
zub_sliderInt::zub_sliderInt(const juce::String& label, zub_binding<int> valueToUse, int minimum,
                             int maximum, int defaultValueToUse, bool logarithmicToUse,
                             std::function<void()> onChangeToUse)
    : value(std::move(valueToUse)), min(minimum), max(maximum), defaultValue(defaultValueToUse),
      logarithmic(logarithmicToUse)
{
    onChange = std::move(onChangeToUse);
    text = label;
    setLabelTitle(label);
    showValue();
}

float zub_sliderInt::valueToProportion(int v) const
{
    if (logarithmic)
    {
        if (v <= 0)
            return 0.0f;
        const float m = logFloor((float)min);
        return clampProportion(fastLog2((float)v / m) / fastLog2((float)max / m));
    }
    // Computed in double so max - min cannot overflow int for extreme ranges.
    return clampProportion((float)((double)v - min) / (float)((double)max - min));
}

int zub_sliderInt::proportionToValue(float p) const
{
    p = clampProportion(p);
    double v;
    if (logarithmic)
    {
        const float m = logFloor((float)min);
        // fastExp of p times the log of max / m reverses the logarithmic mapping, truncated to a
        // whole number.
        v = std::trunc(m * fastExp(p * 0.6931472f * fastLog2((float)max / m)));
    }
    else
        v = std::trunc(min + ((double)max - min) * p);
    // The fast approximations overshoot the ends by a little: stay within the range.
    return std::isfinite(v) ? (int)juce::jlimit((double)min, (double)max, v) : min;
}

void zub_sliderInt::setValue(juce::int64 newValue)
{
    // Clamped as int64 before narrowing, so a typed value beyond the int range lands on min or
    // max.
    value.set((int)juce::jlimit((juce::int64)min, (juce::int64)max, newValue));
    showValue();
}

void zub_sliderInt::showValue()
{
    const int v = value.get();
    proportion = valueToProportion(v);
    updateBar();
    // The offset is subtracted in int64 to avoid int overflow; with an offset of 1, a stored 4
    // shows as 3.
    valueText = juce::String((juce::int64)v - displayOffset);
}

void zub_sliderInt::mouseDown(const juce::MouseEvent& e)
{
    notifyMouseDown();
    if (e.mods.isRightButtonDown())
    {
        value.set(defaultValue);
        showValue();
        notifyChange();
        repaint();
    }
    // Taken after a right-click reset, so a drag continuing that press starts from the default's
    // position.
    dragStart = proportion;
}

void zub_sliderInt::mouseDrag(const juce::MouseEvent& e)
{
    proportion =
        clampProportion(dragStart - 0.005f * slowdown(e) * (float)e.getDistanceFromDragStartY());
    const int before = value.get();
    const int now = proportionToValue(proportion);
    updateBar();
    // The binding is only written and onChange only called when the truncated integer actually
    // changes.
    if (now != before)
    {
        value.set(now);
        valueText = juce::String((juce::int64)now - displayOffset);
        notifyChange();
    }
    repaint();
}

void zub_sliderInt::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Truncation toward zero: with Ctrl a step up keeps a positive value, a step down lowers it.
    const double stepped = std::trunc((double)value.get() + wheelSign(wheel.deltaY) * slowdown(e));
    // For a negative value the Ctrl step works the other way: -5 stepped up becomes -4.9 and
    // truncates to -4, stepped down -5.1 truncates to -5.
    value.set(stepped < min ? min : (int)juce::jmin((double)max, stepped));
    showValue();
    notifyChange();
    repaint();
}

bool zub_sliderInt::storeTyped(const juce::String& typed)
{
    // The number typed is the one shown, which is the value minus the display offset.
    setValue(typed.getLargeIntValue() + displayOffset);
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> zub_sliderInt::createAccessibilityHandler()
{
    return rangedAccessibility(
        [this] { return (double)value.get(); },
        [this](double v) { setValue((juce::int64)juce::jlimit((double)min, (double)max, v)); },
        (double)min, (double)max);
}
