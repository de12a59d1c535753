/*
 * Provides the shared behaviour of the kit's popup-menu items: hover state and help forwarding on
 * entry, the active test over an optional bound flag, the inset geometry and the standard frame
 * and value-row painting. It also confines the pointer to an item while kitMenuOpen is set, using
 * confinedPointerPosition for the arithmetic, and makes the kit's fonts once on first use.
 * closeAllMenus clears that same flag, which ends the confinement.
 */
#include "kit/zub_item_base.h"

// The true argument is the framework's isTriggeredAutomatically flag for a custom menu item.
zub_item_base::zub_item_base() : juce::PopupMenu::CustomComponent(true)
{
    // A clicked item must not keep the keyboard focus: the editor's shortcuts need it back.
    setMouseClickGrabsKeyboardFocus(false);
    setWantsKeyboardFocus(false);
}

void zub_item_base::getIdealSize(int& idealWidth, int& idealHeight)
{
    idealWidth = 100;
    idealHeight = 30;
}

void zub_item_base::mouseEnter(const juce::MouseEvent&)
{
    hovered = true;
    if (onHelp)
        onHelp(help);
}

void zub_item_base::mouseExit(const juce::MouseEvent&)
{
    hovered = false;
}

bool zub_item_base::isActive() const
{
    // With a bound flag reading true, the item is active unless activeInverted is set; reading
    // false, it is active only when inverted.
    return !activeFlag.isBound() || activeFlag.get() != activeInverted;
}

void zub_item_base::notifyMouseDown()
{
    if (onMouseDown)
        onMouseDown();
}

juce::Rectangle<int> zub_item_base::standardBox() const
{
    // For an area of 100 by 30 at the origin this gives the box (8, 2, 84, 26); widths below 16 or
    // heights below 4 give a zero size rather than a negative one.
    return {area.getX() + 8, area.getY() + 2, juce::jmax(area.getWidth() - 16, 0),
            juce::jmax(area.getHeight() - 4, 0)};
}

juce::Rectangle<int> zub_item_base::insetArea(int width, int height)
{
    return {8, 2, juce::jmax(width - 16, 0), juce::jmax(height - 4, 0)};
}

void zub_item_base::paintStandardFrame(juce::Graphics& g, const juce::String& shown,
                                       juce::Colour textColour, juce::Justification justification,
                                       juce::Colour boxFill) const
{
    // The tint fills the whole area first, so it shows only in the 8 and 2 pixel margins around
    // the box drawn over it.
    if (hovered)
    {
        g.setColour(kitHoverTint);
        g.fillRect(area);
    }
    const auto box = standardBox();
    g.setColour(boxFill);
    g.fillRect(box);
    g.setColour(kitOutlineColour);
    g.drawRect(box, 1);
    g.setColour(textColour);
    g.drawText(shown, box, justification, true);
}

void zub_item_base::paintValueBox(juce::Graphics& g) const
{
    g.setColour(kitBoxColour);
    g.fillRect(area);
    if (hovered)
    {
        g.setColour(kitHoverTint);
        // The tint covers the local bounds, not just area, and the outline is drawn after it so it
        // stays visible.
        g.fillRect(getLocalBounds());
    }
    g.setColour(kitOutlineColour);
    g.drawRect(area, 1);
}

void zub_item_base::paintValueTexts(juce::Graphics& g, const juce::String& valueText,
                                    juce::Colour colour) const
{
    const juce::Rectangle<int> texts(area.getX() + 8, area.getY(),
                                     juce::jmax(area.getWidth() - 16, 0), area.getHeight());
    g.setColour(colour);
    // Both texts share the same rectangle: the label is left-justified and the value
    // right-justified, so long texts can overlap.
    g.drawText(text, texts, juce::Justification::left, true);
    g.drawText(valueText, texts, juce::Justification::right, true);
}

void zub_item_base::setLabelTitle(const juce::String& label)
{
    setTitle(label.trim());
}

std::optional<juce::Point<float>> confinedPointerPosition(juce::Rectangle<int> bounds,
                                                          juce::Point<float> position)
{
    if (bounds.isEmpty())
        return std::nullopt;
    const auto left = (float)bounds.getX(), top = (float)bounds.getY();
    const auto right = (float)bounds.getRight(), bottom = (float)bounds.getBottom();
    // With bounds (10, 10, 100, 30), right is 110 and bottom 40: a point at (120, 20) is outside
    // and is moved to (109, 20).
    if (position.x >= left && position.y >= top && position.x < right && position.y < bottom)
        return std::nullopt;
    // The right and bottom edges are outside: the last pixel inside is one before them.
    return juce::Point<float>(juce::jlimit(left, right - 1.0f, position.x),
                              juce::jlimit(top, bottom - 1.0f, position.y));
}

bool zub_item_base::keepMouseInside(const juce::MouseEvent& e)
{
    // Without an open kit menu the pointer is left alone and nothing moves.
    if (!kitMenuOpen)
        return false;
    // Screen bounds and event positions are both in the desktop's logical units: the framework
    // has already divided by the global scale, so no further division here.
    const auto target = confinedPointerPosition(
        getScreenBounds(), localPointToGlobal(e.getEventRelativeTo(this).position));
    if (!target)
        return false;
    juce::Desktop::setMousePosition(target->roundToInt());
    return true;
}

void setHelp(zub_item_base& item, std::function<void(const juce::String&)> forward,
             const juce::String& helpText)
{
    item.onHelp = std::move(forward);
    item.help = helpText;
    item.setHelpText(helpText);
}

const std::array<juce::Font, 2>& zubSharedFonts()
{
    // Function-local statics, built on the first call and shared by every later caller.
    static const std::array<juce::Font, 2> fonts{
        juce::Font("arial", 14.0f, juce::Font::bold | juce::Font::italic),
        juce::Font("arial", 12.0f, juce::Font::plain)};
    return fonts;
}

const juce::Font& kitGridFont()
{
    static const juce::Font font("arial", 12.0f, juce::Font::italic);
    return font;
}

const juce::Font& kitCloseFont()
{
    static const juce::Font font("arial", 14.0f, juce::Font::bold);
    return font;
}

bool closeAllMenus()
{
    // Cleared before dismissing, so a drag handled while the menus close no longer pulls the
    // pointer back.
    kitMenuOpen = false;
    return !juce::PopupMenu::dismissAllActiveMenus();
}
