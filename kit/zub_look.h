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
    // Regular, bold, italic, bold-italic; made once per look from the embedded font files.
    juce::Typeface::Ptr faces[4];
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
