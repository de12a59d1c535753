#pragma once
// The curve editor's view kept in layers, in device pixels, while something under the curve moves
// by itself. The bars of the spectrum and the corrolometer are taken by device column; a new
// frame of the analysis rewrites only the rows whose bars changed, blending each bar as the
// framework's software renderer blends a filled rectangle, so the pixels are the ones a full
// paint draws. Stacked translucent bars of one colour are blended in one step (their coverages
// multiplied), which a full paint reaches through one blend per bar.
//
// A frame's changed rows are shaded column by column, where the bars' coverage changes only, and
// written down each column as runs of one colour as they are shaded; the frame a paint copies is
// composed over them row by row from what lies above, many pixels at a time, with top only where
// it shows.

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
    void apply(juce::PixelRGB& pixel, juce::PixelARGB colour) const;
    // What the pixel keeps of what was under it, in 256ths.
    int keeps(juce::PixelARGB colour) const;
};

// A bar's share of one device column: its top row, its inner rows and its bottom row, each with
// the blend the renderer gives it there. Sixteen bytes, written as two words (no padding): a
// frame holds some ten thousand, sorted by column.
struct CV_LIVE_BAR
{
    juce::PixelARGB colour{0, 0, 0, 0};
    // The display's order (CV_BARS), which fits 16 bits: the corrolometer's bins and the
    // spectrum's columns.
    juce::int16 order = 0;
    juce::int16 firstRow = 0, innerTop = 0, innerBottom = 0;
    juce::uint8 topLevel = 0, innerLevel = 0, bottomLevel = 0;
    // The CV_BARS kind in the low bits, then the flags below. Every blend is extraAlpha or
    // multiplied.
    juce::uint8 flags = 0;
    enum : juce::uint8
    {
        kindBits = 3,
        hasTopFlag = 4,
        hasBottomFlag = 8,
        topMultiplied = 16,
        innerMultiplied = 32,
        bottomMultiplied = 64
    };

    int kind() const { return flags & kindBits; }
    bool hasTop() const { return (flags & hasTopFlag) != 0; }
    bool hasBottom() const { return (flags & hasBottomFlag) != 0; }
    CV_LIVE_OP top() const { return op(topLevel, topMultiplied); }
    CV_LIVE_OP inner() const { return op(innerLevel, innerMultiplied); }
    CV_LIVE_OP bottom() const { return op(bottomLevel, bottomMultiplied); }
    int startRow() const { return hasTop() ? firstRow : innerTop; }
    int endRow() const { return hasBottom() ? innerBottom + 1 : innerBottom; }
    CV_LIVE_OP opAt(int row) const
    {
        if (hasTop() && row == firstRow)
            return top();
        if (row >= innerTop && row < innerBottom)
            return inner();
        if (hasBottom() && row == innerBottom)
            return bottom();
        return {};
    }

  private:
    CV_LIVE_OP op(juce::uint8 level, juce::uint8 multipliedFlag) const
    {
        CV_LIVE_OP o;
        o.level = level;
        o.kind = (flags & multipliedFlag) != 0 ? CV_LIVE_OP::multiplied : CV_LIVE_OP::extraAlpha;
        return o;
    }
};

class CV_LIVE_LAYERS : public CV_BARS
{
  public:
    // Device size and the editor-to-device transform the layers are drawn with (set before a
    // frame's beginBars).
    int width = 0, height = 0;
    float scale = 1.0f;
    juce::AffineTransform toDevice;

    // live: the background and grid (base) with the bars and the corrolometer's overlays;
    // spectro: the spectrogram, opaque, on transparency (only while it shows, and the renderer
    // draws it other than as a plain blit); top: everything drawn above the spectrogram, on
    // transparency; frame: live under the spectrogram (at the tint's alpha) under top.
    juce::Image live, spectro, top, frame;
    bool spectrogram = false;
    juce::uint32 spectroAlpha = 256;
    // Where the renderer blits the spectrogram's own view, when it does: that view stands for
    // spectro.
    bool spectroBlit = false;
    juce::Point<int> spectroAt;
    juce::Image spectroView;

    // What the corrolometer draws over its bars that holds still from frame to frame (the band
    // meters' boxes and labels, the warnings), as drawn on transparency, premultiplied: blended
    // again over live wherever live was redrawn under it. A pixel drawn to once here blends
    // over live exactly as the drawing itself would; where two draws meet (a box's outline over
    // its fill, a label over its shadow) the two are blended in one step.
    juce::Image overlay;
    // After every change of overlay: where each of its rows holds anything.
    void overlayChanged();
    void blendOverlay(const juce::RectangleList<int>& deviceAreas);

    // The centre line under the corrolometer's bars (a fill of whole device pixels), if shown.
    juce::Rectangle<int> centreLine;
    juce::PixelARGB centreColour;

    void resize(int deviceWidth, int deviceHeight);
    // Takes base's colours column by column (no more is kept of it), and where top is not
    // transparent; after every change of either.
    void takeBase(const juce::Image& base);
    void topChanged();

    // One axis of a rectangle as the renderer splits it (its edges in 256ths of a pixel): the
    // coverage of its first and last pixel, the pixels it touches at all [totalStart, totalEnd),
    // and the whole ones between its edge pixels [innerStart, innerEnd).
    struct EDGE_SPLIT
    {
        int startAlpha, endAlpha, totalStart, totalEnd, innerStart, innerEnd;
    };

    // Collecting a frame's bars: begin, the displays' bar calls, then finish.
    void beginBars();
    void bar(juce::Rectangle<float> area, juce::uint32 argb, int order, int kind) override;
    // Sorts the bars into columns and marks the rows that differ from the last frame's (every
    // row of every column with whole, or when either frame's bars did not come in drawing
    // order: the spectrum's, then the corrolometer's, each by order).
    void finishBars(bool whole);

    // Rows to redraw this frame from base and the bars; and areas to compose again only from
    // live and what lies above it.
    void markRows(juce::Rectangle<int> deviceArea);
    void markColumns(int from, int to);
    bool anyRowMarked(juce::Rectangle<int> deviceArea) const;
    juce::RectangleList<int> recompose;
    void markRecompose(juce::Rectangle<int> deviceArea);
    // Redraws live, and frame over it, in the dirty rows of every column from base and the bars.
    void redrawLive();
    // Composes frame from live and above in the recomposed areas, and adds what changed this
    // frame to `areas` (device pixels) when given.
    void composeFrame(juce::RectangleList<int>* areas);

  private:
    // This frame's bars as the displays gave them, and each one's column: the first
    // emittedCount. The bars per column are counted as they come.
    std::vector<CV_LIVE_BAR> emitted;
    std::vector<juce::int16> emittedColumns;
    size_t emittedCount = 0;
    // The last bar's columns, split, and the x and width they were split from (NaN: none).
    float splitX = 0.0f, splitWidth = 0.0f;
    EDGE_SPLIT splitColumns{};
    // Whether this frame's transform takes each axis alone (toDevice as beginBars found it);
    // the last bar's colour, and premultiplied.
    bool axesApart = false;
    juce::uint32 colourArgb = 0;
    juce::PixelARGB colourPremultiplied{0, 0, 0, 0};
    // Overlay's extent on each of its rows: the columns from its first pixel to its last.
    std::vector<juce::Range<int>> overlayRows;
    // This frame's bars and the last frame's, by column: column c holds [offsets[c],
    // offsets[c + 1]).
    std::vector<CV_LIVE_BAR> bars[2];
    std::vector<int> offsets[2];
    int current = 0;
    bool lastValid = false;

    // The rows to redraw, a bit each: column c's in [c * rowWords, (c + 1) * rowWords); and
    // this frame's as intervals [from, to) with short gaps closed, column c's pairs in
    // [spanStart[c], spanStart[c + 1]).
    int rowWords = 0;
    std::vector<juce::uint64> dirtyRows;
    std::vector<int> spans, spanStart;
    void markRows(int column, int from, int to);
    void collectSpans(int column);

    // Rows of one colour down a column of base: from `row` on.
    struct RUN
    {
        int row;
        juce::uint32 colour; // native ARGB
    };
    // Base's colours, column c in [baseStart[c], baseStart[c + 1]).
    std::vector<RUN> baseRuns;
    std::vector<int> baseStart;
    // Live's pixels while a frame's dirty rows are written.
    juce::uint8* livePixels = nullptr;
    size_t liveStride = 0, livePixelStride = 0;
    // Per row, while a column is shaded: how the stacked bars' coverage (log of what they keep,
    // and how many) changes there, and a bit for each row where anything changes.
    struct ROW_CHANGE
    {
        float logKeep[2];
        int count[2];
    };
    std::vector<ROW_CHANGE> rowChanges;
    std::vector<juce::uint64> rowMarks, underChanges;
    // Columns are taken in tiles of 64, one bit each: per row and tile, the columns written or
    // composed there this frame.
    static constexpr int tileColumns = 64;
    int tileCount() const { return (width + tileColumns - 1) / tileColumns; }
    std::vector<juce::uint64> rowMasks;
    // Top where it is not transparent, row by row as runs of its pixels kept side by side (far
    // fewer cache lines than the image's rows): row y's runs in [topRunStart[y],
    // topRunStart[y + 1]), column x of a run at topPixels[offset + x - from]; or, for a run of
    // one colour (offset -1), that colour.
    struct TOP_RUN
    {
        int from, to, offset;
        juce::PixelARGB colour;
    };
    std::vector<TOP_RUN> topRuns;
    std::vector<int> topRunStart;
    std::vector<juce::PixelARGB> topPixels;
    // While a frame is composed, each tile's open run of composed rows [stripFrom, stripTo)
    // (stripTo 0: none); what was composed as strips a tile wide, those joined side by side, and
    // as bands across the width.
    std::vector<int> stripFrom, stripTo;
    juce::Array<juce::Rectangle<int>> strips, joined, bands;

    // Each bar of a frame as a display drew it, one entry for all its columns: this frame's in
    // drawn[current], the last frame's in the other. Frames are compared bar by bar, which takes
    // half the steps of comparing each column's share (a 1-pixel bar at a content scale short of
    // 1 reaches two columns).
    struct DRAWN_BAR
    {
        // The head word and the row word of the bar's records, before the columns' levels.
        juce::uint64 head, rows;
        juce::int16 topAlpha, bottomAlpha;
        // The columns' split, and the first and last columns given a record.
        juce::int16 totalLeft, left, right;
        juce::uint8 leftAlpha, rightAlpha;
        juce::int16 firstColumn, lastColumn;

        int kind() const { return (int)(rows >> 56) & CV_LIVE_BAR::kindBits; }
        int order() const { return (juce::int16)(head >> 32); }
        int firstRow() const { return (juce::int16)(head >> 48); }
        int innerTop() const { return (juce::int16)rows; }
        int innerBottom() const { return (juce::int16)(rows >> 16); }
        bool hasTop() const { return ((rows >> 56) & CV_LIVE_BAR::hasTopFlag) != 0; }
        bool hasBottom() const { return ((rows >> 56) & CV_LIVE_BAR::hasBottomFlag) != 0; }
        bool oneRow() const { return innerBottom() - innerTop() == 1; }
        int startRow() const { return hasTop() ? firstRow() : innerTop(); }
        int endRow() const { return hasBottom() ? innerBottom() + 1 : innerBottom(); }
        bool sameColumns(const DRAWN_BAR& o) const
        {
            return totalLeft == o.totalLeft && left == o.left && right == o.right &&
                   leftAlpha == o.leftAlpha && rightAlpha == o.rightAlpha &&
                   firstColumn == o.firstColumn && lastColumn == o.lastColumn;
        }
    };
    static_assert(sizeof(DRAWN_BAR) == 32, "compared byte for byte: no padding");
    // Bars are compared in drawing order: the spectrum's, then the corrolometer's, each by order.
    static juce::int64 drawnKey(int kind, int order)
    {
        return (juce::int64)(kind == CV_BARS::spectrum ? 0 : 1) << 32 | (juce::uint32)order;
    }
    std::vector<DRAWN_BAR> drawn[2];
    size_t drawnCount = 0, lastDrawnCount = 0;
    bool drawnInOrder = true, lastDrawnInOrder = false;
    juce::int64 lastDrawnKey = -1;
    void diffDrawn();
    struct COLUMN_SHADER;
    void shadeColumn(int column);
    void markWrittenRows();
    void markRecomposedRows();
    struct FRAME_SOURCES;
    // One span of a row of frame composed from its sources; nothing when empty.
    void composeSpan(const FRAME_SOURCES& from, int y, int spanFrom, int spanTo) const;
    void collectChangedAreas(juce::RectangleList<int>& areas);
};
