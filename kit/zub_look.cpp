#include "kit/zub_look.h"
#include "KestrunFonts.h"

#include <algorithm>
#include <iterator>

namespace
{
struct LOOK_COLOUR
{
    int id;
    juce::uint32 argb;
};

// The scheme, in the order it is applied.
const LOOK_COLOUR lookColours[] = {
    {juce::ResizableWindow::backgroundColourId, 0xff303030},
    {juce::AlertWindow::backgroundColourId, 0xff252525},
    {juce::AlertWindow::outlineColourId, 0xff151515},
    {juce::AlertWindow::textColourId, 0xffa0a0a0},
    {juce::TextEditor::backgroundColourId, 0xff252525},
    {juce::TextEditor::outlineColourId, 0xff555555},
    {juce::TextEditor::highlightedTextColourId, 0xffbbbbbb},
    {juce::TextEditor::textColourId, 0xffa0a0a0},
    {juce::Label::backgroundColourId, 0x00000000},
    {juce::Label::textColourId, 0xffa0a0a0},
    {juce::ComboBox::backgroundColourId, 0xff303030},
    {juce::ComboBox::outlineColourId, 0xff555555},
    {juce::ComboBox::textColourId, 0xffa0a0a0},
    {juce::ComboBox::arrowColourId, 0xff808080},
    {juce::ListBox::backgroundColourId, 0xff303030},
    {juce::ListBox::outlineColourId, 0xff555555},
    {juce::ListBox::textColourId, 0xffa0a0a0},
    {juce::PopupMenu::backgroundColourId, 0xee303030},
    {juce::PopupMenu::textColourId, 0xffa0a0a0},
    {juce::PopupMenu::headerTextColourId, 0xff808000},
    {juce::PopupMenu::highlightedBackgroundColourId, 0xff252525},
    {juce::PopupMenu::highlightedTextColourId, 0xff00ff50},
    {juce::TextButton::buttonColourId, 0xff303030},
    {juce::TextButton::buttonOnColourId, 0xff306030},
    {juce::TextButton::textColourOffId, 0xffa0a0a0},
    {juce::TextButton::textColourOnId, 0xff80aa80},
    {juce::ToggleButton::textColourId, 0xffa0a0a0},
    {juce::ToggleButton::tickColourId, 0xff808080},
    {juce::ScrollBar::thumbColourId, 0xff505050},
    {juce::Slider::textBoxOutlineColourId, 0xff454545},
    {juce::Slider::textBoxTextColourId, 0xffa0a0a0},
    {juce::Slider::backgroundColourId, 0xff202020},
    {juce::Slider::textBoxBackgroundColourId, 0xff202020},
    {juce::Slider::trackColourId, 0xff404040},
    {juce::PropertyComponent::labelTextColourId, 0xffa0a0a0},
    {juce::PropertyComponent::backgroundColourId, 0xff303030},
    {juce::TextPropertyComponent::backgroundColourId, 0xff252525},
    {juce::TextPropertyComponent::textColourId, 0xffa0a0a0},
    {juce::TextPropertyComponent::outlineColourId, 0xff555555},
    {juce::BooleanPropertyComponent::backgroundColourId, 0xff303030},
    {juce::BooleanPropertyComponent::outlineColourId, 0xff555555},
    {juce::BubbleComponent::backgroundColourId, 0xee454545},
    {juce::BubbleComponent::outlineColourId, 0xff252525},
};

juce::Typeface::Ptr embeddedFace(const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor(data, (size_t)size);
}
} // namespace

JUCE_IMPLEMENT_SINGLETON(EMBEDDED_FACES)

EMBEDDED_FACES::EMBEDDED_FACES()
{
    faces[0] = embeddedFace(KestrunFonts::LiberationSansRegular_ttf,
                            KestrunFonts::LiberationSansRegular_ttfSize);
    faces[1] = embeddedFace(KestrunFonts::LiberationSansBold_ttf,
                            KestrunFonts::LiberationSansBold_ttfSize);
    faces[2] = embeddedFace(KestrunFonts::LiberationSansItalic_ttf,
                            KestrunFonts::LiberationSansItalic_ttfSize);
    faces[3] = embeddedFace(KestrunFonts::LiberationSansBoldItalic_ttf,
                            KestrunFonts::LiberationSansBoldItalic_ttfSize);
}

EMBEDDED_FACES::~EMBEDDED_FACES()
{
    clearSingletonInstance();
}

TZUB_LOOK::TZUB_LOOK()
{
    for (const auto& c : lookColours)
        setColour(c.id, juce::Colour(c.argb));

    const auto& shared = *EMBEDDED_FACES::getInstance();
    std::copy(std::begin(shared.faces), std::end(shared.faces), std::begin(faces));
}

void TZUB_LOOK::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.setColour(juce::Colour(popupBackgroundArgb));
    g.fillRoundedRectangle(0.0f, 0.0f, (float)width, (float)height, popupCornerSize);
}

juce::Typeface::Ptr TZUB_LOOK::getTypefaceForFont(const juce::Font& font)
{
    const int style = (font.isBold() ? 1 : 0) + (font.isItalic() ? 2 : 0);
    if (faces[style] != nullptr)
        return faces[style];
    return juce::LookAndFeel_V4::getTypefaceForFont(font);
}

SHARED_ZUB_LOOK::SHARED_ZUB_LOOK()
{
    // Fonts resolved before this look existed would keep the fallback face.
    juce::Typeface::clearTypefaceCache();
    juce::Desktop::getInstance().setDefaultLookAndFeel(&look);
}

SHARED_ZUB_LOOK::~SHARED_ZUB_LOOK()
{
    juce::Desktop::getInstance().setDefaultLookAndFeel(nullptr);
    juce::Typeface::clearTypefaceCache();
}
