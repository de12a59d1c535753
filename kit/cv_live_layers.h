#pragma once
// The curve editor's view kept in layers, in device pixels, while something under the curve moves
// by itself. The bars of the spectrum and the corrolometer are taken by device column; a new
// frame of the analysis rewrites only the rows whose bars changed, blending each bar as the
// framework's software renderer blends a filled rectangle, so the pixels are the ones a full
// paint draws. Stacked translucent bars of one colour are blended in one step per pixel (their
// coverages multiplied), which a full paint reaches through one blend per bar.

#include "kit/cv_editor.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

// One blend of a bar over one pixel, as the renderer does it: with the coverage as an extra
// alpha on the colour, or with the colour's alpha multiplied by it first.
struct CV_LIVE_OP
{
    enum : juce::uint8
    {
        none,
        extraAlpha,
        multiplied
    };
    juce::uint8 level = 0, kind = none;
    bool operator==(const CV_LIVE_OP& o) const { return level == o.level && kind == o.kind; }
    bool operator!=(const CV_LIVE_OP& o) const { return !(*this == o); }
    void apply(juce::PixelRGB& pixel, juce::PixelARGB colour) const;
    // The factor the pixel keeps of what was under it, 0..1.
    float keeps(juce::PixelARGB colour) const;
};

// A bar's share of one device column: its top row, its inner rows and its bottom row, each with
// the blend the renderer gives it there.
struct CV_LIVE_BAR
{
    int order = 0, kind = 0;
    juce::PixelARGB colour;
    int firstRow = 0, innerTop = 0, innerBottom = 0;
    bool hasTop = false, hasBottom = false;
    CV_LIVE_OP top, inner, bottom;

    int endRow() const { return hasBottom ? innerBottom + 1 : innerBottom; }
    CV_LIVE_OP opAt(int row) const
    {
        if (hasTop && row == firstRow)
            return top;
        if (row >= innerTop && row < innerBottom)
            return inner;
        if (hasBottom && row == innerBottom)
            return bottom;
        return {};
    }
    bool operator==(const CV_LIVE_BAR& o) const;
};

// Rows of one column, as up to four intervals [from, to).
struct CV_ROWS
{
    int count = 0;
    int from[4] = {}, to[4] = {};
    void add(int a, int b);
    void clear() { count = 0; }
};

class CV_LIVE_LAYERS : public CV_BARS
{
  public:
    // Device size and the editor-to-device transform the layers are drawn with.
    int width = 0, height = 0;
    float scale = 1.0f;
    juce::AffineTransform toDevice;

    // base: background and grid; live: base with the bars and the corrolometer's overlays;
    // top: everything drawn above the spectrogram, on transparency; over: the spectrogram with top
    // over it (only while the spectrogram shows); frame: over composed on live.
    juce::Image base, live, top, over, frame;
    bool spectrogram = false;

    // The centre line under the corrolometer's bars (a fill of whole device pixels), if shown.
    juce::Rectangle<int> centreLine;
    juce::PixelARGB centreColour;

    void resize(int deviceWidth, int deviceHeight);
    const juce::Image& above() const { return spectrogram ? over : top; }

    // Collecting a frame's bars: begin, the displays' bar calls, then finish.
    void beginBars();
    void bar(juce::Rectangle<float> area, juce::Colour colour, int order, int kind) override;
    // Sorts the bars into columns and marks the rows that differ from the last frame's (every
    // row of every column with whole).
    void finishBars(bool whole);

    // Rows to redraw this frame, per column: dirty ones from the bars up, and recomposed ones
    // only from live and what lies above it.
    std::vector<CV_ROWS> dirty, recompose;
    void markRows(juce::Rectangle<int> deviceArea);
    void markColumns(int from, int to);
    void markRecompose(juce::Rectangle<int> deviceArea);
    // Redraws live, and frame over it, in the dirty rows of every column from base and the bars.
    void redrawLive();
    // Composes frame from live and above in the recomposed rows, and adds what changed this
    // frame to `areas` (device pixels) when given.
    void composeFrame(juce::RectangleList<int>* areas);

  private:
    struct EMITTED
    {
        int column;
        CV_LIVE_BAR bar;
    };
    std::vector<EMITTED> emitted;
    // This frame's bars and the last frame's, by column: column c holds [offsets[c],
    // offsets[c + 1]).
    std::vector<CV_LIVE_BAR> bars[2];
    std::vector<int> offsets[2];
    int current = 0;
    bool lastValid = false;
    // Per row, while a column is redrawn: the coverage sums and counts of the two bar colours.
    std::vector<double> logSum[2];
    std::vector<int> covered[2];

    void diffColumn(int column);
    void redrawColumn(int column, const CV_ROWS& rows);
};
