/*
 * Builds the editor's look-and-feel: a colour table applied once per look, rounded menu
 * backgrounds in a fixed translucent colour, and typeface lookup that maps every font to one of
 * four faces loaded from embedded font data. The faces are made once in the EMBEDDED_FACES
 * singleton, and each TZUB_LOOK copies its reference-counted pointers. SHARED_ZUB_LOOK installs
 * its look as the desktop default on construction and removes it on destruction, clearing the
 * typeface cache both times so cached fonts never keep a face from the wrong look.
 */
#include "kit/zub_look.h"
#include "KestrunFonts.h"
#include "kit/palette.h"

#include <algorithm>
#include <iterator>

namespace
{
// One entry of the colour scheme: a framework colour id and the ARGB word to set for it.
struct LOOK_COLOUR
{
    int id;
    juce::uint32 argb;
};

// The scheme, in the order it is applied.
const LOOK_COLOUR lookColours[] = {
    {juce::ResizableWindow::backgroundColourId, palette::grey30},
    {juce::AlertWindow::backgroundColourId, palette::grey25},
    {juce::AlertWindow::outlineColourId, 0xff151515},
    {juce::AlertWindow::textColourId, palette::greyA0},
    {juce::TextEditor::backgroundColourId, palette::grey25},
    {juce::TextEditor::outlineColourId, palette::grey55},
    {juce::TextEditor::highlightedTextColourId, palette::greyBB},
    {juce::TextEditor::textColourId, palette::greyA0},
    {juce::Label::backgroundColourId, palette::transparentBlack},
    {juce::Label::textColourId, palette::greyA0},
    {juce::ComboBox::backgroundColourId, palette::grey30},
    {juce::ComboBox::outlineColourId, palette::grey55},
    {juce::ComboBox::textColourId, palette::greyA0},
    {juce::ComboBox::arrowColourId, palette::grey80},
    {juce::ListBox::backgroundColourId, palette::grey30},
    {juce::ListBox::outlineColourId, palette::grey55},
    {juce::ListBox::textColourId, palette::greyA0},
    {juce::PopupMenu::backgroundColourId, 0xee303030},
    {juce::PopupMenu::textColourId, palette::greyA0},
    {juce::PopupMenu::headerTextColourId, palette::yellow80},
    {juce::PopupMenu::highlightedBackgroundColourId, palette::grey25},
    {juce::PopupMenu::highlightedTextColourId, 0xff00ff50},
    {juce::TextButton::buttonColourId, palette::grey30},
    {juce::TextButton::buttonOnColourId, 0xff306030},
    {juce::TextButton::textColourOffId, palette::greyA0},
    {juce::TextButton::textColourOnId, 0xff80aa80},
    {juce::ToggleButton::textColourId, palette::greyA0},
    {juce::ToggleButton::tickColourId, palette::grey80},
    {juce::ScrollBar::thumbColourId, palette::grey50},
    {juce::Slider::textBoxOutlineColourId, palette::grey45},
    {juce::Slider::textBoxTextColourId, palette::greyA0},
    {juce::Slider::backgroundColourId, palette::grey20},
    {juce::Slider::textBoxBackgroundColourId, palette::grey20},
    {juce::Slider::trackColourId, palette::grey40},
    {juce::PropertyComponent::labelTextColourId, palette::greyA0},
    {juce::PropertyComponent::backgroundColourId, palette::grey30},
    {juce::TextPropertyComponent::backgroundColourId, palette::grey25},
    {juce::TextPropertyComponent::textColourId, palette::greyA0},
    {juce::TextPropertyComponent::outlineColourId, palette::grey55},
    {juce::BooleanPropertyComponent::backgroundColourId, palette::grey30},
    {juce::BooleanPropertyComponent::outlineColourId, palette::grey55},
    {juce::BubbleComponent::backgroundColourId, 0xee454545},
    {juce::BubbleComponent::outlineColourId, palette::grey25},
};

juce::Typeface::Ptr embeddedFace(const char* data, int size)
{
    // Makes a typeface from font file bytes held in memory; the size is passed as the byte count.
    return juce::Typeface::createSystemTypefaceFor(data, (size_t)size);
}
} // namespace

// Defines the singleton's instance storage; getInstance creates the faces on its first call.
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
    // Resets the singleton pointer so that a later getInstance does not return the deleted object.
    clearSingletonInstance();
}

TZUB_LOOK::TZUB_LOOK()
{
    // Each entry becomes a colour on this look, so later entries would win over earlier ones with
    // the same id.
    for (const auto& c : lookColours)
        setColour(c.id, juce::Colour(c.argb));

    const auto& shared = *EMBEDDED_FACES::getInstance();
    // Copies the four shared face pointers; every look refers to the same faces and no font data
    // is loaded again.
    std::copy(std::begin(shared.faces), std::end(shared.faces), std::begin(faces));
}

void TZUB_LOOK::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.setColour(juce::Colour(popupBackgroundArgb));
    // The colour is the class constant, not the table's PopupMenu background entry, and the
    // corners are rounded by popupCornerSize.
    g.fillRoundedRectangle(0.0f, 0.0f, (float)width, (float)height, popupCornerSize);
}

juce::Typeface::Ptr TZUB_LOOK::getTypefaceForFont(const juce::Font& font)
{
    // Bold adds 1 and italic adds 2, matching the face order: an "arial" 14 bold italic font gives
    // index 3, a plain font index 0.
    const int style = (font.isBold() ? 1 : 0) + (font.isItalic() ? 2 : 0);
    if (faces[style] != nullptr)
        return faces[style];
    // A face that failed to load falls back to the framework's own choice for that font.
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
    // Runs before the member look is destroyed, so the desktop never holds a pointer to a look
    // that no longer exists.
    juce::Desktop::getInstance().setDefaultLookAndFeel(nullptr);
    juce::Typeface::clearTypefaceCache();
}
