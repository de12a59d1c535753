/*
 * Implements the kit buttons: zub_button raises its bound flag on each press and never lowers it,
 * and draws a look-and-feel tick while the flag is up. zub_button_close keeps that press behaviour
 * but paints only a close box, and zub_button_cb only calls back. The tick path is cached and
 * rebuilt on every resize and look-and-feel change.
 */
#include "kit/zub_buttons.h"

namespace
{
const juce::String closeGlyph{"X"};
}

zub_button::zub_button(const juce::String& label, zub_binding<bool> targetToUse,
                       std::function<void()> onChangeToUse)
    : target(std::move(targetToUse)), onChange(std::move(onChangeToUse))
{
    text = label;
    setLabelTitle(label);
}

void zub_button::mouseDown(const juce::MouseEvent&)
{
    notifyMouseDown();
    // Sets rather than toggles, so further presses before the flag is consumed only rerun
    // onChange.
    target.set(true);
    if (onChange)
        onChange();
    repaint();
}

void zub_button::resized()
{
    area = getLocalBounds();
    rebuildTick();
}

void zub_button::lookAndFeelChanged()
{
    rebuildTick();
}

void zub_button::rebuildTick()
{
    // The tick sits in the box's left tenth, scaled to fit with its proportions kept.
    const auto box = standardBox();
    // u is the box's left tenth, rounded up: a box 95 wide gives 85 and u 10, so the tick space
    // starts 2 in and is 6 wide.
    const int u = juce::jmax(box.getWidth() - (int)(0.9 * box.getWidth()), 0);
    const juce::Rectangle<int> space(box.getX() + u / 5, box.getY(), juce::jmax(u - 2 * (u / 5), 0),
                                     box.getHeight());
    tick = getLookAndFeel().getTickShape(1.0f);
    // An empty space or shape leaves an empty path, which paint skips.
    if (space.isEmpty() || tick.isEmpty())
    {
        tick.clear();
        return;
    }
    tick.applyTransform(tick.getTransformToScaleToFit(space.toFloat(), true));
}

void zub_button::paint(juce::Graphics& g)
{
    const bool raised = target.get();
    paintStandardFrame(g, text, juce::Colour(raised ? kitActiveColour : kitTextColour));
    if (showTick && raised && !tick.isEmpty())
    {
        g.setColour(juce::Colour(kitActiveColour));
        g.fillPath(tick);
    }
}

void zub_button_close::paint(juce::Graphics& g)
{
    const auto box = standardBox();
    // The close box is the box's right 30%: a box 100 wide gives a close box at x 70, 30 wide. A
    // press anywhere on the item still raises the flag.
    const int c = (int)(0.7 * box.getWidth());
    const juce::Rectangle<int> closeBox(box.getX() + c, box.getY(),
                                        juce::jmax(box.getWidth() - c, 0), box.getHeight());
    if (hovered)
    {
        g.setColour(juce::Colour(kitHoverTint));
        g.fillRect(closeBox);
    }
    g.setFont(kitCloseFont());
    g.setColour(juce::Colour(kitOutlineColour));
    g.drawRoundedRectangle(closeBox.toFloat(), 2.0f, 1.0f);
    g.setColour(juce::Colour(kitTextColour));
    g.drawText(closeGlyph, closeBox, juce::Justification::centred, false);
}

zub_button_cb::zub_button_cb(const juce::String& label, std::function<void()> onChangeToUse)
    : onChange(std::move(onChangeToUse))
{
    text = label;
    setLabelTitle(label);
}

void zub_button_cb::mouseDown(const juce::MouseEvent&)
{
    notifyMouseDown();
    if (onChange)
        onChange();
    repaint();
}

void zub_button_cb::resized()
{
    area = getLocalBounds();
}

void zub_button_cb::paint(juce::Graphics& g)
{
    paintStandardFrame(g, text, juce::Colour(kitTextColour));
}
