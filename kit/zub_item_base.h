#pragma once
// The base of the popup-menu widget kit: what every item shares (texts, hover, help, the active
// flag, the standard frame), the kit's fonts, and the rule that keeps the pointer inside an item
// while a kit menu is open.

#include "kit/kit_colours.h"
#include "kit/kit_menu_state.h"
#include "kit/zub_binding.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <functional>
#include <optional>

class zub_item_base : public juce::PopupMenu::CustomComponent
{
  public:
    zub_item_base();

    void getIdealSize(int& idealWidth, int& idealHeight) override;
    // Re-reads the bound setting into the display and repaints.
    virtual void refresh() {}

    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;

    // While a kit menu is open, moves the pointer back onto the item's last pixel inside when the
    // event lies outside it. Returns whether it moved the pointer.
    bool keepMouseInside(const juce::MouseEvent& e);

    // True when activeFlag is unbound, or reads true (false with activeInverted).
    bool isActive() const;

    juce::String text;
    juce::String help;
    juce::Rectangle<int> area;
    bool hovered = false;
    std::function<void(const juce::String&)> onHelp;
    // Called first by every item's mouseDown; the option menus record an undo step here.
    std::function<void()> onMouseDown;
    zub_binding<bool> activeFlag;
    bool activeInverted = false;

  protected:
    void notifyMouseDown();
    // The box of the standard frame: area inset by 8 left and right and 2 top and bottom.
    juce::Rectangle<int> standardBox() const;
    // Hover tint, box, outline and the text centred (or with the given justification).
    void paintStandardFrame(juce::Graphics& g, const juce::String& shown, juce::Colour textColour,
                            juce::Justification justification = juce::Justification::centred,
                            juce::Colour boxFill = kitBoxColour) const;
    void setLabelTitle(const juce::String& label);
    // The value items' row: the area filled and outlined (the hover tint over the whole item),
    // then, by paintValueTexts, the label on the left and the value on the right.
    void paintValueBox(juce::Graphics& g) const;
    void paintValueTexts(juce::Graphics& g, const juce::String& valueText,
                         juce::Colour colour) const;

    // The inset area of the value items (sliders, lists, grids, read-outs).
    static juce::Rectangle<int> insetArea(int width, int height);
};

// Gives an item its help text and the callable that forwards it to the status line on entry.
void setHelp(zub_item_base& item, std::function<void(const juce::String&)> forward,
             const juce::String& helpText);

// Where the pointer must go to be back inside bounds (right and bottom edges are outside), or
// nothing when it is inside or the bounds are empty.
std::optional<juce::Point<float>> confinedPointerPosition(juce::Rectangle<int> bounds,
                                                          juce::Point<float> position);

// Element 0: "arial" 14 bold italic; element 1: "arial" 12 plain. Created on first use.
const std::array<juce::Font, 2>& zubSharedFonts();
// The grid cells' font ("arial" 12 italic) and the close box's ("arial" 14 bold).
const juce::Font& kitGridFont();
const juce::Font& kitCloseFont();

// Clears kitMenuOpen and dismisses every open popup menu; true when none was showing.
bool closeAllMenus();
