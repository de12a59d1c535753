#pragma once
// How the editor's panels draw their texts. Fixed labels and numeric readouts are never cut: each
// is drawn in its given font wherever that fits its box's width, and in the same font shrunk just
// enough to fit where it would not (a narrow window with a tall one's fonts). Texts of any length
// (help texts, names the user typed) keep the framework's ellipsis or wrap as before. Every text
// drawn through here can be watched, which is how the tests collect what a paint wrote where.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

// Space kept between a label and the frame drawn around it, so neighbouring boxes' labels never
// meet.
constexpr float labelMargin = 2.0f;

// The font a fixed label is drawn in: font itself when text fits width, else font at the height
// that makes text exactly as wide as width.
juce::Font fittedLabelFont(const juce::Font& font, const juce::String& text, float width);

// A fixed label or readout on one line in box, justified as given, in fittedLabelFont. Leaves
// font as the context's font.
void drawFittedLabel(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box,
                     const juce::Font& font, juce::Justification justification);
void drawFittedLabel(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box,
                     const juce::Font& font, juce::Justification justification);

// A fixed label drawn on every frame: laid out as drawFittedLabel lays it out, again only when
// its text, box, font or justification change.
struct FITTED_LABEL_LAYOUT
{
    juce::String text;
    juce::Rectangle<float> box;
    juce::Font font, fitted;
    juce::Justification justification{juce::Justification::centred};
    juce::GlyphArrangement glyphs;
    bool valid = false;
};
// As drawFittedLabel, through layout.
void drawFittedLabel(juce::Graphics& g, FITTED_LABEL_LAYOUT& layout, const juce::String& text,
                     juce::Rectangle<float> box, const juce::Font& font,
                     juce::Justification justification);

// A text of any length on one line in box, shortened with an ellipsis when too wide.
void drawShortenedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box,
                       const juce::Font& font, juce::Justification justification);
void drawShortenedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box,
                       const juce::Font& font, juce::Justification justification);

// A text broken into lines no wider than lineWidth, the first baseline at (x, baselineY), as
// the framework's multi-line text. fixed: a text of the editor's own (which must stay within
// the line width), not one the user typed.
void drawWrappedText(juce::Graphics& g, const juce::String& text, int x, int baselineY,
                     int lineWidth, const juce::Font& font, juce::Justification justification,
                     bool fixed);

// A fixed text laid out ahead of the paint (into box, in font) as the given glyphs.
void drawLaidOutLabel(juce::Graphics& g, const juce::GlyphArrangement& glyphs,
                      const juce::String& text, juce::Rectangle<float> box, const juce::Font& font);

// One text as drawn through the functions above: its box (for wrapped text: x to x + lineWidth,
// from the first line's top), the font asked for and the font drawn in.
struct DRAWN_TEXT
{
    enum KIND
    {
        fixedLabel,
        shortened,
        wrapped,
        wrappedName
    };
    KIND kind = fixedLabel;
    juce::String text;
    juce::Rectangle<float> box;
    juce::Font font, drawnFont;
    juce::Justification justification{juce::Justification::centred};
};

// Told about each text around its drawing: every glyph the context receives between the two
// calls belongs to that text.
class TEXT_OBSERVER
{
  public:
    virtual ~TEXT_OBSERVER() = default;
    virtual void textBegins(juce::Graphics& g, const DRAWN_TEXT& text) = 0;
    virtual void textEnds(juce::Graphics& g) = 0;
};

// At most one observer at a time; nullptr removes it.
void setTextObserver(TEXT_OBSERVER* observer);
