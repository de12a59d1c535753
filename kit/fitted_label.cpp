/*
 * Draws the editor's texts in three ways: fixed labels shrunk to fit, any-length texts shortened
 * with an ellipsis, and wrapped texts. Each path puts its drawing inside observed. When an
 * observer is set, observed wraps the drawing between its textBegins and textEnds, so every glyph
 * in between belongs to that text. fittedLabelFont scales a font's height in proportion to the
 * missing width. The layout overload keeps its glyphs in a FITTED_LABEL_LAYOUT and lays them out
 * again only when its inputs change.
 */
#include "kit/fitted_label.h"

namespace
{
// The single observer set by setTextObserver. While it is null, drawing runs directly and no
// DRAWN_TEXT is built.
TEXT_OBSERVER* textObserver = nullptr;

// Tells the observer, if any, about one text around its drawing.
template <typename DRAW>
void observed(juce::Graphics& g, DRAWN_TEXT::KIND kind, const juce::String& text,
              juce::Rectangle<float> box, const juce::Font& font, const juce::Font& drawnFont,
              juce::Justification justification, DRAW&& draw)
{
    if (textObserver == nullptr)
    {
        draw();
        return;
    }
    DRAWN_TEXT drawn;
    drawn.kind = kind;
    drawn.text = text;
    drawn.box = box;
    drawn.font = font;
    drawn.drawnFont = drawnFont;
    drawn.justification = justification;
    // The pointer is copied so that textEnds goes to the same observer that got textBegins, even
    // if draw changes the global.
    auto* observer = textObserver;
    observer->textBegins(g, drawn);
    draw();
    observer->textEnds(g);
}
} // namespace

juce::Font fittedLabelFont(const juce::Font& font, const juce::String& text, float width)
{
    const float needed = font.getStringWidthFloat(text);
    // The second test also keeps the font when the width is zero or NaN, so no division by it
    // follows.
    if (needed <= width || !(needed > 0.0f))
        return font;
    // Widths grow in proportion to the height; the loop only absorbs rounding.
    float height = font.getHeight() * juce::jmax(width, 0.0f) / needed;
    auto fitted = font.withHeight(height);
    // At most eight passes, each trimming the height by 0.1%. The loop stops as soon as the text
    // fits or the height reaches 0.1.
    for (int i = 0; i < 8 && fitted.getStringWidthFloat(text) > width && height > 0.1f; ++i)
    {
        height *= 0.999f;
        fitted = font.withHeight(height);
    }
    return fitted;
}

void drawFittedLabel(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box,
                     const juce::Font& font, juce::Justification justification)
{
    // As the framework's drawText: nothing outside the clip is laid out.
    if (text.isEmpty() || !g.clipRegionIntersects(box.getSmallestIntegerContainer()))
        return;
    // Centred text is placed by its glyphs alone, spaces at either end left out: only what
    // shows has to fit.
    const bool centred = justification.testFlags(juce::Justification::horizontallyCentred);
    const auto& shown = centred ? text.trim() : text;
    const auto fitted = fittedLabelFont(font, shown, box.getWidth());
    observed(g, DRAWN_TEXT::fixedLabel, text, box, font, fitted, justification,
             [&]
             {
                 g.setFont(fitted);
                 // Whatever fits is never shortened: the framework's own check allows a pixel.
                 g.drawText(shown, box, justification, false);
             });
    // drawText left the fitted font set, so the caller's font is put back only when it differs.
    if (fitted != font)
        g.setFont(font);
}

void drawFittedLabel(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box,
                     const juce::Font& font, juce::Justification justification)
{
    drawFittedLabel(g, text, box.toFloat(), font, justification);
}

void drawFittedLabel(juce::Graphics& g, FITTED_LABEL_LAYOUT& layout, const juce::String& text,
                     juce::Rectangle<float> box, const juce::Font& font,
                     juce::Justification justification)
{
    if (text.isEmpty() || !g.clipRegionIntersects(box.getSmallestIntegerContainer()))
        return;
    // Any change in text, box, font or justification lays the text out again. valid starts false,
    // which forces the first layout.
    if (!layout.valid || layout.text != text || layout.box != box || layout.font != font ||
        layout.justification != justification)
    {
        // The framework's drawText, kept.
        const bool centred = justification.testFlags(juce::Justification::horizontallyCentred);
        const auto& shown = centred ? text.trim() : text;
        layout.fitted = fittedLabelFont(font, shown, box.getWidth());
        layout.glyphs.clear();
        // Laid out at the origin without an ellipsis, then justifyGlyphs moves the glyphs into box
        // as justified.
        layout.glyphs.addCurtailedLineOfText(layout.fitted, shown, 0.0f, 0.0f, box.getWidth(),
                                             false);
        layout.glyphs.justifyGlyphs(0, layout.glyphs.getNumGlyphs(), box.getX(), box.getY(),
                                    box.getWidth(), box.getHeight(), justification);
        layout.text = text;
        layout.box = box;
        layout.font = font;
        layout.justification = justification;
        layout.valid = true;
    }
    observed(g, DRAWN_TEXT::fixedLabel, text, box, font, layout.fitted, justification,
             [&]
             {
                 g.setFont(layout.fitted);
                 layout.glyphs.draw(g);
             });
    // Restored unconditionally, since the cached layout sets the fitted font every time.
    g.setFont(font);
}

void drawShortenedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box,
                       const juce::Font& font, juce::Justification justification)
{
    if (text.isEmpty())
        return;
    // The font asked for and the font drawn in are the same here, because shortened text is never
    // shrunk.
    observed(g, DRAWN_TEXT::shortened, text, box, font, font, justification,
             [&]
             {
                 g.setFont(font);
                 g.drawText(text, box, justification, true);
             });
}

void drawShortenedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box,
                       const juce::Font& font, juce::Justification justification)
{
    drawShortenedText(g, text, box.toFloat(), font, justification);
}

void drawWrappedText(juce::Graphics& g, const juce::String& text, int x, int baselineY,
                     int lineWidth, const juce::Font& font, juce::Justification justification,
                     bool fixed)
{
    if (text.isEmpty())
        return;
    // This box only tells the observer where the text sits: from the first line's top (baseline
    // minus ascent), one line tall. The drawing itself works from the baseline.
    const juce::Rectangle<float> box((float)x, (float)baselineY - font.getAscent(),
                                     (float)lineWidth, font.getHeight());
    // The kind tells the observer whether the text is the editor's own or one the user typed.
    observed(g, fixed ? DRAWN_TEXT::wrapped : DRAWN_TEXT::wrappedName, text, box, font, font,
             justification,
             [&]
             {
                 g.setFont(font);
                 g.drawMultiLineText(text, x, baselineY, lineWidth, justification);
             });
}

void drawLaidOutLabel(juce::Graphics& g, const juce::GlyphArrangement& glyphs,
                      const juce::String& text, juce::Rectangle<float> box, const juce::Font& font)
{
    // The glyphs were laid out ahead of the paint and carry their own fonts, so no font is set.
    // The justification passed is only what the observer records.
    observed(g, DRAWN_TEXT::fixedLabel, text, box, font, font, juce::Justification::bottomRight,
             [&] { glyphs.draw(g); });
}

void setTextObserver(TEXT_OBSERVER* observer)
{
    textObserver = observer;
}
