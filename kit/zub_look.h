#pragma once
// The editor's look-and-feel: one dark colour scheme for everything the framework draws
// (menus, alert windows, text editors, sliders, ...), translucent rounded menu backgrounds,
// and Liberation Sans, embedded at build time, for every font family.

#include <juce_gui_basics/juce_gui_basics.h>

class TZUB_LOOK : public juce::LookAndFeel_V4
{
  public:
    TZUB_LOOK();

    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    // Every family ("arial" included) in the font's bold/italic style: the same glyphs on every
    // machine, headless too. [message]
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;

    static constexpr juce::uint32 popupBackgroundArgb = 0xcc353535;
    static constexpr float popupCornerSize = 5.0f;

  private:
    // Regular, bold, italic, bold-italic: the shared EMBEDDED_FACES.
    juce::Typeface::Ptr faces[4];
};

// The embedded font files as faces (regular, bold, italic, bold-italic), made once and kept
// until the framework shuts down, whichever look uses them. The framework's text caches
// outlive every editor and match a font by name, style and size, not by face: the lines that
// Graphics::drawText, drawFittedText and their kin lay out (up to 128 of each) keep the faces
// they were laid out with, and a later editor's same text finds them again. Faces made for each
// look would pile up there, each with its own copy of a font file, as editors open and close
// while the text they draw changes (values moving with the audio). [message]
class EMBEDDED_FACES : private juce::DeletedAtShutdown
{
  public:
    EMBEDDED_FACES();
    ~EMBEDDED_FACES() override;

    juce::Typeface::Ptr faces[4];

    JUCE_DECLARE_SINGLETON_SINGLETHREADED(EMBEDDED_FACES, false)
    JUCE_DECLARE_NON_COPYABLE(EMBEDDED_FACES)
};

// The one look that every open editor shares. The first editor to hold it makes it the
// desktop's default; when the last editor lets go, the default goes back to the framework's
// own, so no component is ever left pointing at a destroyed look. [message]
class SHARED_ZUB_LOOK
{
  public:
    SHARED_ZUB_LOOK();
    ~SHARED_ZUB_LOOK();

    TZUB_LOOK look;

    JUCE_DECLARE_NON_COPYABLE(SHARED_ZUB_LOOK)
};
