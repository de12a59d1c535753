#pragma once
// A software renderer that also keeps every glyph it is asked to draw (its font and its pen
// position on the image) and, through the kit's text observer, the text each glyph belongs to
// with that text's box on the image. A paint into it still draws as any paint does.
// The embedded faces number their glyphs by character, so glyphs read back as text.

#include "kit/fitted_label.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

class TEXT_RECORDER : public juce::LowLevelGraphicsSoftwareRenderer, public TEXT_OBSERVER
{
  public:
    struct GLYPH
    {
        int glyph = 0;
        juce::Font font;
        // Pen position on the image, and the horizontal scale from the paint's units to pixels.
        juce::Point<float> pen;
        float scaleX = 1.0f;
        // Index into texts, -1 for a glyph drawn outside the kit's text functions.
        int text = -1;
    };
    struct TEXT
    {
        DRAWN_TEXT drawn;
        // The box on the image, and whether it met the clip (a text outside it draws nothing).
        juce::Rectangle<float> box;
        bool visible = true;
        // Drawn into this context, not into an image of the panel's own.
        bool recorded = true;
        float scaleX = 1.0f;
        size_t firstGlyph = 0, endGlyph = 0;
    };

    explicit TEXT_RECORDER(const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer(image)
    {
        setTextObserver(this);
    }
    ~TEXT_RECORDER() override { setTextObserver(nullptr); }

    void drawGlyph(int glyphNumber, const juce::AffineTransform& t) override
    {
        const auto full = stack->transform.getTransformWith(t);
        glyphs.push_back({glyphNumber,
                          stack->font,
                          {full.getTranslationX(), full.getTranslationY()},
                          full.mat00,
                          current});
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph(glyphNumber, t);
    }

    void textBegins(juce::Graphics& g, const DRAWN_TEXT& drawn) override
    {
        TEXT text;
        text.drawn = drawn;
        text.recorded = &g.getInternalContext() == this;
        if (text.recorded)
        {
            const auto toImage = stack->transform.getTransform();
            text.box = drawn.box.transformedBy(toImage);
            text.scaleX = toImage.mat00;
            // As the framework's drawText decides whether to draw at all.
            text.visible = stack->clipRegionIntersects(drawn.box.getSmallestIntegerContainer());
        }
        text.firstGlyph = text.endGlyph = glyphs.size();
        texts.push_back(text);
        if (text.recorded)
            current = (int)texts.size() - 1;
    }

    void textEnds(juce::Graphics& g) override
    {
        if (&g.getInternalContext() != this || current < 0)
            return;
        texts[(size_t)current].endGlyph = glyphs.size();
        current = -1;
    }

    // The text of glyphs [from, to) as characters.
    juce::String glyphText(size_t from, size_t to) const
    {
        juce::String s;
        for (size_t i = from; i < to && i < glyphs.size(); ++i)
            s << juce::String::charToString((juce::juce_wchar)glyphs[i].glyph);
        return s;
    }

    std::vector<GLYPH> glyphs;
    std::vector<TEXT> texts;

  private:
    int current = -1;
};
