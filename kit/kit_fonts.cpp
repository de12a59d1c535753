/*
 * Builds six fonts of one family from a base height and hands them out by role; a role index out
 * of range is clamped to the nearest role. kitFont reads the open editor's set through the data
 * manager, and gives the default font when no set is linked.
 */
#include "kit/kit_fonts.h"
#include "core/data_manager.h"

namespace
{
constexpr float largeFontFactor = 1.2f;
constexpr float smallFontFactor = 0.9f;
} // namespace

void KIT_FONTS::layout(const juce::String& name, float baseHeight)
{
    // Example: a base height of 15 gives large at 18 and small (bold italic) at 13.5.
    const int bold = juce::Font::bold, italic = juce::Font::italic;
    fonts[font_role::plain] = juce::Font(name, baseHeight, juce::Font::plain);
    fonts[font_role::large] = juce::Font(name, baseHeight * largeFontFactor, juce::Font::plain);
    fonts[font_role::italic] = juce::Font(name, baseHeight, italic);
    fonts[font_role::bold] = juce::Font(name, baseHeight, bold);
    fonts[font_role::boldItalic] = juce::Font(name, baseHeight, bold | italic);
    fonts[font_role::small] = juce::Font(name, baseHeight * smallFontFactor, bold | italic);
}

const juce::Font& KIT_FONTS::operator[](int role) const
{
    // Example: role -1 gives plain and role 9 gives small.
    return fonts[(size_t)juce::jlimit(0, font_role::count - 1, role)];
}

juce::Font kitFont(const DATA_MANAGER* data, int role)
{
    // Either pointer being null falls back to the framework's default font.
    if (data != nullptr && data->gui.fonts != nullptr)
        return (*data->gui.fonts)[role];
    return juce::Font();
}
