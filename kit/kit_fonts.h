#pragma once
// The editor's shared fonts, scaled with the window. The editor owns one set and publishes it in
// DATA_MANAGER::gui, so every panel and kit component draws its texts in the same fonts without
// knowing the window. Message thread only.

#include <juce_graphics/juce_graphics.h>
#include <array>

class DATA_MANAGER;

namespace font_role
{
enum : int
{
    plain = 0,
    large = 1, // plain, 1.2 times the base height: the curve editor's notices and readout
    italic = 2,
    bold = 3,
    boldItalic = 4,
    small = 5, // bold italic, 0.9 times the base height: the status line
    count = 6
};
} // namespace font_role

class KIT_FONTS
{
  public:
    // Every role in the family name, its base height baseHeight.
    void layout(const juce::String& name, float baseHeight);
    // A role outside 0..count-1 gives the nearest one.
    const juce::Font& operator[](int role) const;

  private:
    std::array<juce::Font, font_role::count> fonts;
};

// A shared font of the open editor; the framework's default font while no editor is linked (a
// panel painted on its own). [message]
juce::Font kitFont(const DATA_MANAGER* data, int role);
