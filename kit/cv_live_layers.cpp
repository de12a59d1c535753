// The curve editor's layered view for the spectrum displays and the spectrogram (see
// cv_live_layers.h): the bars taken by column and the rows they change shaded into live. The
// frame composed over them is in cv_live_compose.cpp, the editor's side in cv_live_frame.cpp.

#include "kit/cv_live_layers.h"
#include "kit/large_page_image.h"
#include "kit/row_blend_clones.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>

// ---- blends -----------------------------------------------------------------------------------

void CV_LIVE_OP::apply(juce::PixelRGB& pixel, juce::PixelARGB colour) const
{
    if (kind == extraAlpha)
        pixel.blend(colour, (juce::uint32)level);
    else if (kind == multiplied)
    {
        colour.multiplyAlpha((int)level);
        if (colour.getAlpha() >= 0xff)
            pixel.set(colour);
        else
            pixel.blend(colour);
    }
}

int CV_LIVE_OP::keeps(juce::PixelARGB colour) const
{
    const int alpha = colour.getAlpha();
    if (kind == extraAlpha)
        return 256 - ((level * alpha) >> 8);
    if (kind == multiplied)
    {
        const int a = ((level + 1) * alpha) >> 8;
        return a >= 0xff ? 0 : 256 - a;
    }
    return 256;
}

// ---- the layers -------------------------------------------------------------------------------

namespace
{
juce::PixelRGB* rgbAt(const juce::Image::BitmapData& d, int x, int y)
{
    return reinterpret_cast<juce::PixelRGB*>(d.getPixelPointer(x, y));
}

bool differs(juce::PixelRGB a, juce::PixelRGB b)
{
    return a.getNativeARGB() != b.getNativeARGB();
}

// Two colours that stacked bars may share in one step: no channel more than a level or two
// apart.
bool nearlySame(juce::PixelARGB a, juce::PixelARGB b)
{
    return std::abs(a.getAlpha() - b.getAlpha()) <= 2 && std::abs(a.getRed() - b.getRed()) <= 2 &&
           std::abs(a.getGreen() - b.getGreen()) <= 2 && std::abs(a.getBlue() - b.getBlue()) <= 2;
}

// Four lanes of floats or ints, for the three channels of a pixel at once.
typedef float FLOAT4 __attribute__((vector_size(16)));
typedef int INT4 __attribute__((vector_size(16)));

// The base-2 log of what a pixel keeps, by its 256ths.
const float* logKeeps()
{
    static const auto table = []
    {
        std::array<float, 257> t{};
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = (float)std::log2(juce::jmax(1.0e-6, (double)i / 256.0));
        return t;
    }();
    return table.data();
}

// 2 to the power x, for x up to 0, within 1e-4: the whole part into the exponent, a cubic for
// the rest.
float exp2UpTo0(float x)
{
    if (!(x > -126.0f))
        return 0.0f;
    const float whole = std::floor(x), f = x - whole;
    const float fraction = 1.0f + f * (0.6951079f + f * (0.2276867f + f * 0.0770285f));
    const auto bits = (juce::uint32)((int)whole + 127) << 23;
    float scale;
    std::memcpy(&scale, &bits, sizeof(scale));
    return fraction * scale;
}

// A colour as juce::Colour::getPixelARGB gives it, from the ARGB a juce::Colour holds.
juce::PixelARGB premultiplied(juce::uint32 argb)
{
    juce::PixelARGB p;
    p.setARGB((juce::uint8)(argb >> 24), (juce::uint8)(argb >> 16), (juce::uint8)(argb >> 8),
              (juce::uint8)argb);
    p.premultiply();
    return p;
}

using EDGE_SPLIT = CV_LIVE_LAYERS::EDGE_SPLIT;

// One axis of a rectangle as the renderer splits it, from its edges in 256ths of a pixel.
EDGE_SPLIT splitEdges(int start, int end)
{
    EDGE_SPLIT e;
    if ((start >> 8) == (end >> 8))
    {
        e.startAlpha = end - start;
        e.endAlpha = 0;
        e.totalStart = start >> 8;
        e.totalEnd = e.innerEnd = e.innerStart = e.totalStart + 1;
        return e;
    }
    if ((start & 255) == 0)
    {
        e.startAlpha = 0;
        e.innerStart = e.totalStart = start >> 8;
    }
    else
    {
        e.startAlpha = 255 - (start & 255);
        e.totalStart = start >> 8;
        e.innerStart = e.totalStart + 1;
    }
    e.endAlpha = end & 255;
    e.innerEnd = end >> 8;
    e.totalEnd = e.innerEnd + (e.endAlpha != 0 ? 1 : 0);
    return e;
}

EDGE_SPLIT splitEdges(float start, float end)
{
    return splitEdges(juce::roundToInt(256.0f * start), juce::roundToInt(256.0f * end));
}

// A transform that only scales (by positive factors) and shifts: each axis of a rectangle is
// taken through it alone.
bool scalesAndShifts(const juce::AffineTransform& t)
{
    return t.mat01 == 0.0f && t.mat10 == 0.0f && t.mat00 > 0.0f && t.mat11 > 0.0f;
}

// One axis of a rectangle through a scale and a shift, as the transform of its corners works
// them out.
EDGE_SPLIT splitAxis(float start, float size, float scale, float shift)
{
    const float a = scale * start + shift;
    const float b = scale * (start + size) + shift;
    return splitEdges(a, a + (b - a));
}

// A rectangle's rows and columns in device pixels through any other transform, split as the
// renderer splits its transformed bounds.
std::pair<EDGE_SPLIT, EDGE_SPLIT> splitTransformedArea(juce::Rectangle<float> area,
                                                       const juce::AffineTransform& t)
{
    const auto r = area.transformedBy(t);
    return {splitEdges(r.getY(), r.getBottom()), splitEdges(r.getX(), r.getRight())};
}

} // namespace

void CV_LIVE_LAYERS::resize(int deviceWidth, int deviceHeight)
{
    if (deviceWidth != width || deviceHeight != height || !frame.isValid())
    {
        width = deviceWidth;
        height = deviceHeight;
        live = largePageImage(juce::Image::RGB, width, height, false);
        frame = largePageImage(juce::Image::RGB, width, height, false);
        top = largePageImage(juce::Image::ARGB, width, height, true);
        spectro = {};
        rowWords = (height + 63) / 64;
        dirtyRows.assign((size_t)(width * rowWords), 0);
        spanStart.assign((size_t)width + 1, 0);
        for (auto& o : offsets)
            o.assign((size_t)width + 1, 0);
        rowChanges.assign((size_t)height + 1, {});
        rowMarks.assign((size_t)height / 64 + 1, 0);
        underChanges.assign(rowMarks.size(), 0);
        rowMasks.assign((size_t)((height + 1) * tileCount()), 0);
        stripFrom.assign((size_t)tileCount(), 0);
        stripTo.assign((size_t)tileCount(), 0);
        lastValid = false;
    }
    // The spectrogram's own layer only where the renderer draws it other than as a plain blit.
    if (!spectrogram || spectroBlit)
        spectro = {};
    else if (!spectro.isValid())
        spectro = largePageImage(juce::Image::ARGB, width, height, true);
}

void CV_LIVE_LAYERS::takeBase(const juce::Image& base)
{
    // Row by row: first how many runs each column has, then the runs.
    const juce::Image::BitmapData pixels(base, juce::Image::BitmapData::readOnly);
    baseStart.assign((size_t)width + 1, 0);
    for (int x = 0; x < width; ++x)
        baseStart[(size_t)x + 1] = 1;
    for (int y = 1; y < height; ++y)
    {
        const auto* above = rgbAt(pixels, 0, y - 1);
        const auto* row = rgbAt(pixels, 0, y);
        for (int x = 0; x < width; ++x)
            baseStart[(size_t)x + 1] += differs(above[x], row[x]) ? 1 : 0;
    }
    for (size_t x = 1; x < baseStart.size(); ++x)
        baseStart[x] += baseStart[x - 1];
    baseRuns.resize((size_t)baseStart.back());
    std::vector<int> next(baseStart.begin(), baseStart.end() - 1);
    for (int y = 0; y < height; ++y)
    {
        const auto* row = rgbAt(pixels, 0, y);
        const auto* above = y > 0 ? rgbAt(pixels, 0, y - 1) : row;
        for (int x = 0; x < width; ++x)
            if (y == 0 || differs(above[x], row[x]))
                baseRuns[(size_t)next[(size_t)x]++] = {y, row[x].getNativeARGB()};
    }
}

void CV_LIVE_LAYERS::beginBars()
{
    splitX = splitWidth = std::numeric_limits<float>::quiet_NaN();
    axesApart = scalesAndShifts(toDevice);
    current ^= 1;
    emittedCount = 0;
    drawnCount = 0;
    drawnInOrder = true;
    lastDrawnKey = -1;
    std::fill(offsets[current].begin(), offsets[current].end(), 0);
    std::fill(dirtyRows.begin(), dirtyRows.end(), 0);
    recompose.clear();
}

void CV_LIVE_LAYERS::bar(juce::Rectangle<float> area, juce::uint32 argb, int order, int kind)
{
    // The renderer's own split of a rectangle into edge rows and columns with their coverage
    // (in 256ths), clipped to the image.
    EDGE_SPLIT rows, columns;
    if (axesApart && area.getWidth() >= 0.0f && area.getHeight() >= 0.0f)
    {
        // Bars one after another at one x (the corrolometer's bins in one column) share the
        // split of their columns.
        if (!(area.getX() == splitX && area.getWidth() == splitWidth))
        {
            splitColumns = splitAxis(area.getX(), area.getWidth(), toDevice.mat00, toDevice.mat02);
            splitX = area.getX();
            splitWidth = area.getWidth();
        }
        rows = splitAxis(area.getY(), area.getHeight(), toDevice.mat11, toDevice.mat12);
        columns = splitColumns;
    }
    else
        std::tie(rows, columns) = splitTransformedArea(area, toDevice);
    const int topAlpha = rows.startAlpha, bottomAlpha = rows.endAlpha;
    const int totalTop = rows.totalStart, totalBottom = rows.totalEnd;
    const int leftAlpha = columns.startAlpha, rightAlpha = columns.endAlpha;
    const int totalLeft = columns.totalStart, totalRight = columns.totalEnd;
    const int topEdge = rows.innerStart, bottomEdge = rows.innerEnd;
    const int left = columns.innerStart, right = columns.innerEnd;
    if (!(totalBottom > 0 && totalTop < height && totalRight > 0 && totalLeft < width))
        return;

    // Bars one after another mostly share a colour.
    if (argb != colourArgb)
    {
        colourArgb = argb;
        colourPremultiplied = premultiplied(argb);
    }
    const auto colour = colourPremultiplied;

    // Each column's record is written as two words made once per bar: a record built aside in
    // memory and copied whole would be read back before its parts have reached memory.
    const auto firstRow = (juce::int16)juce::jmax(-1, totalTop);
    const bool hasTop = topAlpha != 0 && totalTop >= 0;
    const auto innerTop = (juce::int16)juce::jmax(0, topEdge);
    const auto innerBottom = (juce::int16)juce::jmin(bottomEdge, height);
    const bool hasBottom = bottomAlpha != 0 && bottomEdge < height;
    const bool oneRow = innerBottom - innerTop == 1;
    jassert(order == (juce::int16)order && (kind & ~CV_LIVE_BAR::kindBits) == 0);
    static_assert(JUCE_LITTLE_ENDIAN && sizeof(CV_LIVE_BAR) == 16 &&
                  offsetof(CV_LIVE_BAR, firstRow) == 6 && offsetof(CV_LIVE_BAR, flags) == 15);
    using u64 = juce::uint64;
    const u64 head =
        colour.getNativeARGB() | (u64)(juce::uint16)order << 32 | (u64)(juce::uint16)firstRow << 48;
    const u64 rowWord = (juce::uint16)innerTop | (u64)(juce::uint16)innerBottom << 16 |
                        (u64)(kind | (hasTop ? CV_LIVE_BAR::hasTopFlag : 0) |
                              (hasBottom ? CV_LIVE_BAR::hasBottomFlag : 0))
                            << 56;
    // The rest of the second word: the three blends' levels and which multiply the alpha.
    auto blends = [rowWord](int topLevel, int innerLevel, int bottomLevel, int multiplied)
    {
        // Coverages and their products are within a byte already.
        auto level = [](int l)
        {
            jassert(l >= 0 && l <= 255);
            return (u64)(l & 0xff);
        };
        return rowWord | level(topLevel) << 32 | level(innerLevel) << 40 |
               level(bottomLevel) << 48 | (u64)multiplied << 56;
    };
    auto* counts = offsets[current].data();
    int firstColumn = width, lastColumn = -1;
    auto emit = [&](int column, u64 tail)
    {
        if (column < 0 || column >= width)
            return;
        firstColumn = juce::jmin(firstColumn, column);
        lastColumn = juce::jmax(lastColumn, column);
        if (emittedCount == emitted.size())
        {
            emitted.resize(emitted.size() * 2 + 256);
            emittedColumns.resize(emitted.size());
        }
        ++counts[column + 1];
        emittedColumns[emittedCount] = (juce::int16)column;
        const u64 words[2] = {head, tail};
        std::memcpy(&emitted[emittedCount++], words, sizeof(words));
    };
    if (right - left == 1 && leftAlpha + rightAlpha == 0)
        emit(left, blends(topAlpha, 255, bottomAlpha, CV_LIVE_BAR::innerMultiplied));
    else
    {
        auto edgeColumn = [&](int column, int alpha)
        {
            emit(column, blends((topAlpha * alpha) >> 8, alpha, (bottomAlpha * alpha) >> 8,
                                oneRow ? 0 : CV_LIVE_BAR::innerMultiplied));
        };
        if (leftAlpha != 0 && totalLeft >= 0)
            edgeColumn(totalLeft, leftAlpha);
        const auto whole = blends(topAlpha, 255, bottomAlpha,
                                  CV_LIVE_BAR::topMultiplied | CV_LIVE_BAR::innerMultiplied |
                                      CV_LIVE_BAR::bottomMultiplied);
        for (int x = juce::jmax(left, 0); x < juce::jmin(right, width); ++x)
            emit(x, whole);
        if (rightAlpha != 0 && right < width)
            edgeColumn(right, rightAlpha);
    }
    if (lastColumn < firstColumn)
        return;

    // The bar itself, for comparing frames bar by bar: what its records are made from.
    const auto key = drawnKey(kind, order);
    auto& list = drawn[current];
    drawnInOrder = drawnInOrder && key > lastDrawnKey;
    lastDrawnKey = key;
    if (drawnCount == list.size())
        list.resize(list.size() * 2 + 256);
    auto& d = list[drawnCount++];
    d.head = head;
    d.rows = rowWord;
    d.topAlpha = (juce::int16)topAlpha;
    d.bottomAlpha = (juce::int16)bottomAlpha;
    d.totalLeft = (juce::int16)totalLeft;
    d.left = (juce::int16)left;
    d.right = (juce::int16)right;
    d.leftAlpha = (juce::uint8)leftAlpha;
    d.rightAlpha = (juce::uint8)rightAlpha;
    d.firstColumn = (juce::int16)firstColumn;
    d.lastColumn = (juce::int16)lastColumn;
}

void CV_LIVE_LAYERS::finishBars(bool whole)
{
    // Stable counting sort by column (bar() counted each column's bars): each column keeps its
    // bars in drawing order.
    auto& list = bars[current];
    auto& at = offsets[current];
    for (size_t c = 1; c < at.size(); ++c)
        at[c] += at[c - 1];
    list.resize(emittedCount);
    for (size_t k = 0; k < emittedCount; ++k)
        list[(size_t)at[(size_t)emittedColumns[k]]++] = emitted[k];
    for (size_t c = at.size() - 1; c > 0; --c)
        at[c] = at[c - 1];
    at[0] = 0;

    // Frames are compared in drawing order; one whose bars came otherwise is redrawn whole.
    if (whole || !lastValid || !drawnInOrder || !lastDrawnInOrder)
        markColumns(0, width);
    else
        diffDrawn();
    lastValid = true;
    lastDrawnInOrder = drawnInOrder;
    lastDrawnCount = drawnCount;
}

void CV_LIVE_LAYERS::diffDrawn()
{
    // A bar's records in all its columns change together; where its columns and blends stay,
    // only its edge rows can change. Both frames' bars are in drawing order, each bar named by
    // its kind and order.
    const auto* now = drawn[current].data();
    const auto* was = drawn[current ^ 1].data();
    const size_t nowCount = drawnCount, wasCount = lastDrawnCount;
    // Changed rows of one run of columns gathered while they overlap (or nearly).
    int pendingFirst = 0, pendingLast = -1, pendingFrom = 0, pendingTo = 0;
    auto flush = [&]
    {
        for (int c = pendingFirst; c <= pendingLast; ++c)
            markRows(c, pendingFrom, pendingTo);
    };
    auto mark = [&](const DRAWN_BAR& b, int from, int to)
    {
        if (to <= from)
            return;
        if (b.firstColumn == pendingFirst && b.lastColumn == pendingLast && from <= pendingTo + 4 &&
            to >= pendingFrom - 4)
        {
            pendingFrom = juce::jmin(pendingFrom, from);
            pendingTo = juce::jmax(pendingTo, to);
            return;
        }
        flush();
        pendingFirst = b.firstColumn;
        pendingLast = b.lastColumn;
        pendingFrom = from;
        pendingTo = to;
    };
    auto whole = [&](const DRAWN_BAR& b) { mark(b, b.startRow(), b.endRow()); };
    size_t i = 0, j = 0;
    while (i < nowCount && j < wasCount)
    {
        const auto& a = now[i];
        const auto& b = was[j];
        const auto keyA = drawnKey(a.kind(), a.order()), keyB = drawnKey(b.kind(), b.order());
        if (keyA != keyB)
        {
            whole(keyA < keyB ? now[i++] : was[j++]);
            continue;
        }
        ++i;
        ++j;
        if (std::memcmp(&a, &b, sizeof(DRAWN_BAR)) == 0)
            continue;
        // Other columns, another colour, or one inner row against more (the edge columns'
        // inner blend differs then): every row of both.
        if (!a.sameColumns(b) || a.kind() != b.kind() ||
            (juce::uint32)a.head != (juce::uint32)b.head || a.oneRow() != b.oneRow())
        {
            whole(a);
            whole(b);
            continue;
        }
        if (a.hasTop() != b.hasTop() || a.firstRow() != b.firstRow() ||
            a.innerTop() != b.innerTop() || (a.hasTop() && a.topAlpha != b.topAlpha))
            mark(a, juce::jmin(a.startRow(), b.startRow()), juce::jmax(a.innerTop(), b.innerTop()));
        if (a.hasBottom() != b.hasBottom() || a.innerBottom() != b.innerBottom() ||
            (a.hasBottom() && a.bottomAlpha != b.bottomAlpha))
            mark(a, juce::jmin(a.innerBottom(), b.innerBottom()),
                 juce::jmax(a.endRow(), b.endRow()));
    }
    while (i < nowCount)
        whole(now[i++]);
    while (j < wasCount)
        whole(was[j++]);
    flush();
}

void CV_LIVE_LAYERS::markRows(int column, int from, int to)
{
    from = juce::jmax(0, from);
    to = juce::jmin(height, to);
    if (to <= from)
        return;
    auto* bits = dirtyRows.data() + column * rowWords;
    const int first = from >> 6, last = (to - 1) >> 6;
    const auto head = ~juce::uint64(0) << (from & 63);
    const auto tail = ~juce::uint64(0) >> (63 - ((to - 1) & 63));
    if (first == last)
    {
        bits[first] |= head & tail;
        return;
    }
    bits[first] |= head;
    for (int w = first + 1; w < last; ++w)
        bits[w] = ~juce::uint64(0);
    bits[last] |= tail;
}

void CV_LIVE_LAYERS::markRows(juce::Rectangle<int> deviceArea)
{
    const auto area = deviceArea.getIntersection({0, 0, width, height});
    for (int c = area.getX(); c < area.getRight(); ++c)
        markRows(c, area.getY(), area.getBottom());
}

bool CV_LIVE_LAYERS::anyRowMarked(juce::Rectangle<int> deviceArea) const
{
    const auto area = deviceArea.getIntersection({0, 0, width, height});
    if (area.isEmpty())
        return false;
    const int first = area.getY() >> 6, last = (area.getBottom() - 1) >> 6;
    const auto head = ~juce::uint64(0) << (area.getY() & 63);
    const auto tail = ~juce::uint64(0) >> (63 - ((area.getBottom() - 1) & 63));
    for (int c = area.getX(); c < area.getRight(); ++c)
    {
        const auto* bits = dirtyRows.data() + c * rowWords;
        for (int w = first; w <= last; ++w)
            if ((bits[w] & (w == first ? head : ~juce::uint64(0)) &
                 (w == last ? tail : ~juce::uint64(0))) != 0)
                return true;
    }
    return false;
}

void CV_LIVE_LAYERS::collectSpans(int column)
{
    // Runs of marked rows, joined across gaps of fewer rows than this: each run costs a shading
    // step and two toggles.
    constexpr int shortestGap = 4;
    const auto* bits = dirtyRows.data() + column * rowWords;
    int from = 0, to = -shortestGap;
    for (int w = 0; w < rowWords; ++w)
        for (auto word = bits[w]; word != 0;)
        {
            const int start = __builtin_ctzll(word);
            const auto rest = ~word & (~juce::uint64(0) << start);
            const int end = rest == 0 ? 64 : __builtin_ctzll(rest);
            word = end == 64 ? 0 : word & (~juce::uint64(0) << end);
            const int runFrom = (w << 6) + start, runTo = (w << 6) + end;
            if (runFrom - to < shortestGap)
                to = runTo;
            else
            {
                if (to > from)
                {
                    spans.push_back(from);
                    spans.push_back(to);
                }
                from = runFrom;
                to = runTo;
            }
        }
    if (to > from)
    {
        spans.push_back(from);
        spans.push_back(to);
    }
}

void CV_LIVE_LAYERS::markColumns(int from, int to)
{
    markRows({from, 0, to - from, height});
}

void CV_LIVE_LAYERS::redrawLive()
{
    // Column by column the colours of the dirty rows, written into live as they are shaded; then
    // which rows of each tile were written.
    const juce::Image::BitmapData liveData(live, juce::Image::BitmapData::readWrite);
    livePixels = liveData.data;
    liveStride = (size_t)liveData.lineStride;
    livePixelStride = (size_t)liveData.pixelStride;
    spans.clear();
    for (int c = 0; c < width; ++c)
    {
        spanStart[(size_t)c] = (int)spans.size();
        collectSpans(c);
        if ((int)spans.size() > spanStart[(size_t)c])
            shadeColumn(c);
    }
    spanStart[(size_t)width] = (int)spans.size();
    livePixels = nullptr;
    markWrittenRows();
}

// One column's shading (see shadeColumn): which rows its dirty intervals span, what changes on
// which row, and the colour there.
struct CV_LIVE_LAYERS::COLUMN_SHADER
{
    CV_LIVE_LAYERS& layers;
    const int* bounds;
    int boundCount, spanFrom, spanTo;
    juce::uint64 *marks, *underMarks;
    const CV_LIVE_BAR* list;
    int count;
    bool lineHere;
    // The column's top pixel in live.
    juce::uint8* pixels;
    // Whether the byte after each of the column's pixels lies in its row (every column but the
    // last): pixels are then written as four bytes.
    bool wordWrites;
    // The corrolometer's two colours: one step per pixel for each while its bars share a
    // colour and the other colour is not on the same row. Other bars are blended one by one,
    // in drawing order: the spectrum's first.
    int singles = 0;
    bool uniform[2] = {true, true};
    juce::PixelARGB colourOf[2];
    bool seen[2] = {false, false};
    float logKeep[2] = {0.0f, 0.0f};
    int covering[2] = {0, 0};
    // Each colour unpremultiplied, as red, green, blue and a spare lane.
    FLOAT4 target[2] = {};
    const RUN *baseRun, *baseEnd;
    // The colour under the stacked bars (base, the spectrum's bars, the centre line).
    juce::PixelRGB under;
    const float* logKeepTable = logKeeps();

    COLUMN_SHADER(CV_LIVE_LAYERS& owner, int column)
        : layers(owner), bounds(owner.spans.data() + owner.spanStart[(size_t)column]),
          boundCount((int)owner.spans.size() - owner.spanStart[(size_t)column]),
          spanFrom(bounds[0]), spanTo(bounds[boundCount - 1]), marks(owner.rowMarks.data()),
          underMarks(owner.underChanges.data()),
          list(owner.bars[owner.current].data() + owner.offsets[owner.current][(size_t)column]),
          count(owner.offsets[owner.current][(size_t)column + 1] -
                owner.offsets[owner.current][(size_t)column]),
          lineHere(column >= owner.centreLine.getX() && column < owner.centreLine.getRight()),
          pixels(owner.livePixels + owner.livePixelStride * (size_t)column),
          wordWrites(column + 1 < owner.width),
          baseRun(owner.baseRuns.data() + owner.baseStart[(size_t)column]),
          baseEnd(owner.baseRuns.data() + owner.baseStart[(size_t)column + 1])
    {
    }

    void markAt(int row) { marks[row >> 6] |= juce::uint64(1) << (row & 63); }
    // A row where the colour under the bars may change.
    void mark(int row)
    {
        if (row > spanFrom && row < spanTo)
        {
            markAt(row);
            underMarks[row >> 6] |= juce::uint64(1) << (row & 63);
        }
    }

    // Rows where something changes are marked, one bit each, and where the dirty rows begin and
    // end too. (This and shadeRuns take the CPU's own rounding and conversions, as the row
    // blends do.)
    ROW_BLEND_CLONES void markChanges()
    {
        for (int b = 0; b < boundCount; ++b)
            markAt(bounds[b]);
        if (lineHere)
        {
            mark(layers.centreLine.getY());
            mark(layers.centreLine.getBottom());
        }
        for (int k = 0; k < count; ++k)
            addBar(list[k]);
        for (int side = 0; side < 2; ++side)
            if (seen[side])
            {
                auto c = colourOf[side];
                c.unpremultiply();
                target[side] =
                    FLOAT4{(float)c.getRed(), (float)c.getGreen(), (float)c.getBlue(), 0.0f};
            }
        // Base's colour changes where its runs begin.
        while (baseRun + 1 < baseEnd && baseRun[1].row <= spanFrom)
            ++baseRun;
        for (const auto* r = baseRun + 1; r < baseEnd && r->row < spanTo; ++r)
            mark(r->row);
    }

    void addBar(const CV_LIVE_BAR& b)
    {
        if (b.kind() == CV_BARS::spectrum)
        {
            ++singles;
            mark(b.firstRow);
            mark(b.innerTop);
            mark(b.innerBottom);
            mark(b.endRow());
            return;
        }
        const int side = b.kind() == CV_BARS::inPhase ? 1 : 0;
        if (seen[side] && colourOf[side].getNativeARGB() != b.colour.getNativeARGB() &&
            !nearlySame(colourOf[side], b.colour))
            uniform[side] = false;
        colourOf[side] = b.colour;
        seen[side] = true;
        if (b.hasTop())
            addCoverage(b, side, b.firstRow, b.firstRow + 1, b.top());
        addCoverage(b, side, b.innerTop, b.innerBottom, b.inner());
        if (b.hasBottom())
            addCoverage(b, side, b.innerBottom, b.innerBottom + 1, b.bottom());
    }

    // What a bar keeps of the pixel over rows [from, to): from the span's start on, or from
    // where it begins, up to where it ends.
    void addCoverage(const CV_LIVE_BAR& b, int side, int from, int to, const CV_LIVE_OP& o)
    {
        if (o.kind == CV_LIVE_OP::none || to <= spanFrom || from >= spanTo || to <= from)
            return;
        const float v = logKeepTable[o.keeps(b.colour)];
        if (from <= spanFrom)
        {
            logKeep[side] += v;
            ++covering[side];
        }
        else
        {
            auto& change = layers.rowChanges[(size_t)from];
            change.logKeep[side] += v;
            ++change.count[side];
            markAt(from);
        }
        if (to < spanTo)
        {
            auto& change = layers.rowChanges[(size_t)to];
            change.logKeep[side] -= v;
            --change.count[side];
            markAt(to);
        }
    }

    void takeUnder(int y)
    {
        while (baseRun + 1 < baseEnd && baseRun[1].row <= y)
            ++baseRun;
        const auto colour = baseRun->colour;
        under.setARGB(0xff, (juce::uint8)(colour >> 16), (juce::uint8)(colour >> 8),
                      (juce::uint8)colour);
        for (int k = 0; k < singles; ++k)
            list[k].opAt(y).apply(under, list[k].colour);
        if (lineHere && y >= layers.centreLine.getY() && y < layers.centreLine.getBottom())
            CV_LIVE_OP{255, CV_LIVE_OP::multiplied}.apply(under, layers.centreColour);
    }

    // The colour of row y as a native ARGB (its low three bytes an RGB pixel).
    juce::uint32 shade(int y) const
    {
        auto pixel = under;
        if ((covering[0] > 0 && (covering[1] > 0 || !uniform[0])) ||
            (covering[1] > 0 && !uniform[1]))
        {
            for (int k = singles; k < count; ++k)
                list[k].opAt(y).apply(pixel, list[k].colour);
            return pixel.getNativeARGB();
        }
        // Bars of one side at most cover the row here.
        const int side = covering[1] > 0 ? 1 : 0;
        if (covering[side] <= 0)
            return pixel.getNativeARGB();
        // The three channels at once: what the pixel keeps of itself, the rest the bars' colour,
        // rounded and kept within a byte.
        const float kp = exp2UpTo0(logKeep[side]);
        const auto t = target[side];
        const INT4 channels{pixel.getRed(), pixel.getGreen(), pixel.getBlue(), 0};
        const auto mixed = t + (__builtin_convertvector(channels, FLOAT4) - t) * kp + 0.5f;
        auto v = __builtin_convertvector(mixed, INT4);
        v = v < 0 ? 0 : v;
        v = v > 255 ? 255 : v;
        return 0xff000000u | (juce::uint32)v[0] << 16 | (juce::uint32)v[1] << 8 |
               (juce::uint32)v[2];
    }

    // Rows [from, to) of the column in live, one colour (a native ARGB), four rows a step.
    void fill(int from, int to, juce::uint32 native) const
    {
        // The low three bytes of a native colour are an RGB pixel here.
        static_assert(JUCE_LITTLE_ENDIAN && sizeof(juce::PixelRGB) == 3);
        const auto stride = layers.liveStride;
        // By value: the stores may alias anything a reference would reach.
        auto down = [stride, p = pixels + stride * (size_t)from, rows = to - from](auto set) mutable
        {
            for (; rows >= 4; rows -= 4, p += 4 * stride)
            {
                set(p);
                set(p + stride);
                set(p + 2 * stride);
                set(p + 3 * stride);
            }
            for (; rows > 0; --rows, p += stride)
                set(p);
        };
        if (wordWrites)
        {
            // Each pixel of a column lies on a cache line of its own, and the stores queue for
            // them: one store a pixel (four bytes, the fourth, the next pixel's first, put back as
            // it was) rather than two.
            const auto rgb = native & 0xffffffu;
            down(
                [rgb](juce::uint8* pixel)
                {
                    juce::uint32 word;
                    std::memcpy(&word, pixel, 4);
                    word = (word & 0xff000000u) | rgb;
                    std::memcpy(pixel, &word, 4);
                });
        }
        else
        {
            const auto low = (juce::uint16)native;
            const auto high = (juce::uint8)(native >> 16);
            down(
                [low, high](juce::uint8* pixel)
                {
                    std::memcpy(pixel, &low, 2);
                    pixel[2] = high;
                });
        }
    }

    // Down the span from marked row to marked row: the coverage changes there (by nothing where
    // only a colour under the bars does), and the rows from one marked row to the next are
    // written in the dirty rows as the next is reached, whatever their colours. (Comparing a
    // row's colour with the last one's to join runs is a branch that waits for the whole shading
    // of the row, and it goes either way about as often.) The colour under the bars changes only
    // on the rows marked in underMarks.
    ROW_BLEND_CLONES void shadeRuns()
    {
        int bound = 0, runFrom = 0;
        bool open = false;
        juce::uint32 colour = 0;
        for (int word = spanFrom >> 6; word <= spanTo >> 6; ++word)
        {
            auto bits = marks[word];
            marks[word] = 0;
            auto underBits = underMarks[word];
            underMarks[word] = 0;
            for (; bits != 0; bits &= bits - 1)
            {
                const int bit = __builtin_ctzll(bits);
                const int y = (word << 6) + bit;
                if (((underBits >> bit) & 1) != 0 || y == spanFrom)
                    takeUnder(y);
                auto& change = layers.rowChanges[(size_t)y];
                logKeep[0] += change.logKeep[0];
                logKeep[1] += change.logKeep[1];
                covering[0] += change.count[0];
                covering[1] += change.count[1];
                change = {};
                if (bound < boundCount && y == bounds[bound])
                {
                    // The dirty rows begin or end here.
                    if ((bound++ & 1) != 0)
                        fill(runFrom, y, colour);
                    else
                    {
                        colour = shade(y);
                        runFrom = y;
                    }
                    open = (bound & 1) != 0;
                }
                else if (open)
                {
                    fill(runFrom, y, colour);
                    runFrom = y;
                    colour = shade(y);
                }
            }
        }
    }
};

void CV_LIVE_LAYERS::shadeColumn(int column)
{
    COLUMN_SHADER shader(*this, column);
    shader.markChanges();
    shader.shadeRuns();
}

void CV_LIVE_LAYERS::markWrittenRows()
{
    // Each column's dirty rows as bits of its tile on every row: first where they begin and end,
    // then, running down, which are dirty.
    const int tiles = tileCount();
    for (int c = 0; c < width; ++c)
    {
        const auto bit = juce::uint64(1) << (c % tileColumns);
        for (int b = spanStart[(size_t)c]; b < spanStart[(size_t)c + 1]; ++b)
            rowMasks[(size_t)(spans[(size_t)b] * tiles + c / tileColumns)] ^= bit;
    }
    for (int t = 0; t < tiles; ++t)
    {
        juce::uint64 active = 0;
        for (int y = 0; y <= height; ++y)
        {
            auto& mask = rowMasks[(size_t)(y * tiles + t)];
            active ^= mask;
            mask = y < height ? active : 0;
        }
    }
}
