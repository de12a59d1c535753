/*
 * Implements the kit toggles: a press or any wheel event reads the bound flag, writes its
 * negation, calls the optional callback and repaints. zub_bool holds the single flag, and its
 * accessibility toggle action runs the same toggle path; zub_bool_onoff and zub_bool_2_names only
 * paint that flag differently. zub_dual_bool carries two bindings and flips the one whose half of
 * the area holds the pointer, with one argument-free callback for both.
 */
#include "kit/zub_bools.h"

namespace
{
// The switch knob's two captions, picked by the bound value in zub_bool_onoff::paint.
const juce::String onText{" on"};
const juce::String offSwitchText{" off"};
} // namespace

zub_bool::zub_bool(const juce::String& label, zub_binding<bool> targetToUse,
                   std::function<void(bool)> onChangeToUse)
    : target(std::move(targetToUse)), onChange(std::move(onChangeToUse))
{
    text = label;
    setLabelTitle(label);
}

void zub_bool::toggle()
{
    // The new state comes from the binding, not from a cached copy. An unbound binding reads false
    // and drops writes, so each toggle then reports true.
    const bool now = !target.get();
    target.set(now);
    // onChange runs after the write, so reading the binding inside it gives the value it was
    // passed.
    if (onChange)
        onChange(now);
    repaint();
}

void zub_bool::mouseDown(const juce::MouseEvent&)
{
    // The notification comes before the flip. A press anywhere on the item toggles, with no
    // position or button check.
    notifyMouseDown();
    toggle();
}

void zub_bool::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    // Any wheel event flips once, whatever its direction or size.
    toggle();
}

void zub_bool::paint(juce::Graphics& g)
{
    paintStandardFrame(g, text, juce::Colour(target.get() ? kitActiveColour : kitTextColour),
                       juce::Justification(justification));
}

std::unique_ptr<juce::AccessibilityHandler> zub_bool::createAccessibilityHandler()
{
    struct Handler : juce::AccessibilityHandler
    {
        // Assistive tools trigger the same write, callback and repaint as a click, but without the
        // mouse-down notification.
        explicit Handler(zub_bool& toggled)
            : juce::AccessibilityHandler(
                  toggled, juce::AccessibilityRole::toggleButton,
                  juce::AccessibilityActions().addAction(juce::AccessibilityActionType::toggle,
                                                         [&toggled] { toggled.toggle(); })),
              item(toggled)
        {
        }
        juce::AccessibleState getCurrentState() const override
        {
            // Always reported as checkable, and checked only while the bound flag reads true.
            auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
            return item.target.get() ? state.withChecked() : state;
        }
        zub_bool& item;
    };
    return std::make_unique<Handler>(*this);
}

zub_bool_onoff::zub_bool_onoff(const juce::String& label, zub_binding<bool> targetToUse,
                               std::function<void(bool)> onChangeToUse)
    : zub_bool(label, std::move(targetToUse), std::move(onChangeToUse))
{
    // One space of the label's font (an Arial-metric space is 0.278 em). Measured from the metric
    // rather than the typeface: a font measured before the editor's look is installed would keep
    // the fallback typeface for good.
    labelIndent = 0.278f * zubSharedFonts()[0].getHeight();
}

void zub_bool_onoff::paint(juce::Graphics& g)
{
    // The hover tint is drawn first, so the box and knob painted afterwards cover it wherever they
    // overlap.
    if (hovered)
    {
        g.setColour(juce::Colour(kitHoverTint));
        g.fillRect(area);
    }
    const auto box = standardBox();
    g.setFont(zubSharedFonts()[0]);
    g.setColour(juce::Colour(kitBackColour));
    g.fillRoundedRectangle(box.toFloat(), 10.0f);
    g.setColour(juce::Colour(onColour));
    g.drawText(text, box.toFloat().withTrimmedLeft(labelIndent), juce::Justification::centredLeft,
               true);

    g.setFont(zubSharedFonts()[1]);
    const bool on = target.get();
    const juce::Colour stateColour(on ? kitActiveColour : kitTextColour);
    // The knob starts 0.6 of the area's width past the box's left edge and runs to the box's right
    // edge. An area 100 wide with a box at x 4, 92 wide, gives s 60 and a knob from x 64 to 96;
    // jmax stops a narrow box from giving a negative width.
    const int s = (int)(0.6 * area.getWidth());
    const juce::Rectangle<int> knob(box.getX() + s, box.getY(), juce::jmax(box.getWidth() - s, 0),
                                    box.getHeight());
    // The knob fill is the box colour darkened, then moved a quarter of the way toward the state
    // colour, so the body also hints at on or off.
    g.setColour(juce::Colour(kitBoxColour).darker(0.4f).interpolatedWith(stateColour, 0.25f));
    g.fillRect(knob);
    g.setColour(juce::Colour(kitOutlineColour));
    g.drawRect(knob, 1);
    g.setColour(stateColour);
    g.drawText(on ? onText : offSwitchText, knob, juce::Justification::centred, true);
}

void zub_bool_2_names::paint(juce::Graphics& g)
{
    const bool on = target.get();
    // Both caption and colour follow the flag: text when on, offText when off.
    paintStandardFrame(g, on ? text : offText, juce::Colour(on ? kitActiveColour : kitTextColour),
                       juce::Justification(justification));
}

zub_dual_bool::zub_dual_bool(const juce::String& labelLeftToUse,
                             const juce::String& labelRightToUse, zub_binding<bool> targetLeftToUse,
                             zub_binding<bool> targetRightToUse,
                             std::function<void()> onChangeToUse)
    : targetLeft(std::move(targetLeftToUse)), targetRight(std::move(targetRightToUse)),
      labelLeft(labelLeftToUse), labelRight(labelRightToUse), onChange(std::move(onChangeToUse))
{
    // Labels " low" and "high " give the title "low / high".
    setTitle(labelLeft.trim() + " / " + labelRight.trim());
}

void zub_dual_bool::toggleAt(int x)
{
    // The split is at the area's integer middle: with x 0 and width 101 the middle is 50, so a
    // press at x 50 flips the right flag. Only one flag changes per event, and onChange gets no
    // argument, so it must read both bindings itself.
    auto& half = x < area.getX() + area.getWidth() / 2 ? targetLeft : targetRight;
    half.set(!half.get());
    if (onChange)
        onChange();
    repaint();
}

void zub_dual_bool::mouseDown(const juce::MouseEvent& e)
{
    notifyMouseDown();
    toggleAt(e.x);
}

void zub_dual_bool::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails&)
{
    toggleAt(e.x);
}

void zub_dual_bool::paint(juce::Graphics& g)
{
    if (hovered)
    {
        g.setColour(juce::Colour(kitHoverTint));
        g.fillRect(area);
    }
    const auto box = standardBox();
    // The box splits into two frames around a four-pixel gap: a box at x 0, 100 wide, gives a left
    // frame 48 wide and a right frame from 52, 48 wide.
    const float middle = (float)(box.getX() + box.getWidth() / 2);
    const juce::Rectangle<int> left(box.getX(), box.getY(),
                                    juce::jmax((int)(middle - 2) - box.getX(), 0), box.getHeight());
    const int rightX = (int)(middle + 2);
    const juce::Rectangle<int> right(rightX, box.getY(), juce::jmax(box.getRight() - rightX, 0),
                                     box.getHeight());
    g.setColour(juce::Colour(kitBoxColour));
    g.fillRect(box);
    g.setColour(juce::Colour(kitOutlineColour));
    g.drawRect(left, 1);
    g.drawRect(right, 1);
    const juce::Justification just(justification);
    // Each label is coloured by its own flag alone.
    g.setColour(juce::Colour(targetLeft.get() ? kitActiveColour : kitTextColour));
    g.drawText(labelLeft, left, just, true);
    g.setColour(juce::Colour(targetRight.get() ? kitActiveColour : kitTextColour));
    g.drawText(labelRight, right, just, true);
}
