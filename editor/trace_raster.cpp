#include "editor/trace_raster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The framework's stroker drops segments shorter than this (squared, logical pixels).
constexpr float minSegmentLengthSquared = 0.0001f;
// Its mitered joints reach at most three line widths beyond the segment's end, else turn blunt.
constexpr float miterLimitInThicknesses = 3.0f;
constexpr float subColumnWidth = 1.0f / (float)TRACE_RASTER::subColumns;

// Sub-columns are counted from u = 0, subColumns of them per pixel: the first whose centre
// lies at or after u.
int firstSubColumnFrom(float u)
{
    return (int)std::ceil(u * TRACE_RASTER::subColumns - 0.5f);
}

float subColumnCentre(int sub)
{
    return ((float)sub + 0.5f) * subColumnWidth;
}

// The row holding y, within the picture's rows (clipped as a float: y may lie far outside).
int rowHolding(float y, int rows)
{
    return (int)juce::jlimit(0.0f, (float)(rows - 1), std::floor(y));
}

// Those of pixel column x among the sub-columns [firstSub, endSub), counted within the pixel.
juce::Range<int> withinPixel(int firstSub, int endSub, int x)
{
    const int pixelStart = x * TRACE_RASTER::subColumns;
    const int k0 = juce::jlimit(0, TRACE_RASTER::subColumns, firstSub - pixelStart);
    const int k1 = juce::jlimit(0, TRACE_RASTER::subColumns, endSub - pixelStart);
    return {k0, juce::jmax(k0, k1)};
}
} // namespace

void TRACE_RASTER::reserve(int columnsToHold, int rows)
{
    columnCapacity = juce::jmax(columnsToHold, 0);
    rowCapacity = juce::jmax(rows, 0);
    const auto n = (size_t)columnCapacity;
    firstYs.assign(n, 0.0f);
    secondYs.assign(n, 0.0f);
    // Two zigzag points per column; per segment and side at most three outline points, plus
    // the ends.
    centre.reserve(2 * n);
    outline.reserve(12 * n + 8);
    edges.reserve(12 * n + 8);
    for (Rows* r : {&strokeRows, &fillRows})
    {
        r->partial.assign((size_t)rowCapacity + 1, 0.0f);
        r->runs.assign((size_t)rowCapacity + 1, 0.0f);
    }
    columns = juce::jmin(columns, columnCapacity);
}

void TRACE_RASTER::setColumns(int first, int count)
{
    columnStart = first;
    columns = juce::jlimit(0, columnCapacity, count);
}

void TRACE_RASTER::buildCentre(float scale)
{
    centre.clear();
    const float minLengthSquared = minSegmentLengthSquared * scale * scale;
    for (int i = 0; i < columns; ++i)
    {
        const auto x = (float)(columnStart + i);
        const Point points[] = {{(x - 0.5f) * scale, firstYs[(size_t)i] * scale},
                                {(x + 0.5f) * scale, secondYs[(size_t)i] * scale}};
        for (int e = 0; e < 2; ++e)
        {
            const Point p = points[e];
            if (!std::isfinite(p.y))
                continue;
            // The stroker keeps the zigzag's last point however close it lies.
            const bool last = i == columns - 1 && e == 1;
            if (!centre.empty() && !last)
            {
                const float du = p.u - centre.back().u, dy = p.y - centre.back().y;
                if (du * du + dy * dy <= minLengthSquared)
                    continue;
            }
            centre.push_back(p);
        }
    }
}

void TRACE_RASTER::lineTo(Point p)
{
    outline.push_back(p);
}

// Where one side of the stroke turns from offset line `in` to offset line `out` at a zigzag
// point. Lines that cross within both segments meet where they cross (the inner side of a
// turn); else a miter point where the lines' extensions meet, as long as that lies beyond the
// end of `in` by less than the limit; else the outline goes straight from one line's end to the
// other's start.
void TRACE_RASTER::addJoint(Side in, Side out, float miterLimit)
{
    if (in.end.u == out.start.u && in.end.y == out.start.y)
    {
        lineTo(in.end);
        return;
    }
    const Point d1{in.end.u - in.start.u, in.end.y - in.start.y};
    const Point d2{out.end.u - out.start.u, out.end.y - out.start.y};
    const float divisor = d1.u * d2.y - d2.u * d1.y;
    const bool degenerate = (d1.u == 0.0f && d1.y == 0.0f) || (d2.u == 0.0f && d2.y == 0.0f);
    if (!degenerate && divisor != 0.0f)
    {
        const Point gap{in.start.u - out.start.u, in.start.y - out.start.y};
        const float along1 = (gap.y * d2.u - gap.u * d2.y) / divisor;
        const float along2 = (gap.y * d1.u - gap.u * d1.y) / divisor;
        const Point meet{in.start.u + along1 * d1.u, in.start.y + along1 * d1.y};
        if (along1 >= 0.0f && along1 <= 1.0f && along2 >= 0.0f && along2 <= 1.0f)
        {
            lineTo(meet);
            return;
        }
        const float beyond = along1 - 1.0f;
        const float beyondSquared = beyond * beyond * (d1.u * d1.u + d1.y * d1.y);
        if (beyond > 0.0f && beyondSquared < miterLimit * miterLimit)
        {
            lineTo(meet);
            return;
        }
    }
    lineTo(in.end);
    lineTo(out.start);
}

void TRACE_RASTER::buildOutline(float halfWidth, float miterLimit)
{
    outline.clear();
    const size_t segments = centre.size() - 1;
    // Offset lines of segment j: left (forward) and right (backward), as the stroker's.
    auto sides = [&](size_t j, Side& left, Side& right)
    {
        const Point a = centre[j], b = centre[j + 1];
        float du = b.u - a.u, dy = b.y - a.y;
        const float length = std::sqrt(du * du + dy * dy);
        if (length > 0.0f)
        {
            du *= halfWidth / length;
            dy *= halfWidth / length;
        }
        else
            du = dy = 0.0f;
        left = {{a.u + dy, a.y - du}, {b.u + dy, b.y - du}};
        right = {{b.u - dy, b.y + du}, {a.u - dy, a.y + du}};
    };

    Side left, right, nextLeft, nextRight;
    sides(0, left, right);
    // Butt start, then the left side forward.
    lineTo(right.end);
    lineTo(left.start);
    for (size_t j = 1; j < segments; ++j)
    {
        sides(j, nextLeft, nextRight);
        addJoint(left, nextLeft, miterLimit);
        left = nextLeft;
    }
    lineTo(left.end);
    // Butt end, then the right side back.
    sides(segments - 1, nextLeft, right);
    lineTo(right.start);
    for (size_t j = segments - 1; j-- > 0;)
    {
        sides(j, nextLeft, nextRight);
        addJoint(right, nextRight, miterLimit);
        right = nextRight;
    }
    lineTo(right.end);
}

// The outline's edges as two runs along which u mostly grows: the left side, and the right side
// turned around. Each edge's key is the largest left end so far in its run, so keys only grow;
// no edge's left end lies more than `backtrack` before its key, nor its right end more than
// `widest` after its left end.
void TRACE_RASTER::buildEdges()
{
    edges.clear();
    const size_t n = outline.size();
    // The left side ends where the outline reaches furthest right.
    size_t turn = 0;
    for (size_t i = 1; i < n; ++i)
        if (outline[i].u >= outline[turn].u)
            turn = i;
    rightSideEdges = 0;
    for (size_t i = 0; i < n; ++i)
    {
        if (i == turn + 1)
            rightSideEdges = edges.size();
        const Point a = outline[i], b = outline[(i + 1) % n];
        if (!(a.u != b.u))
            continue;
        const Point l = a.u < b.u ? a : b, r = a.u < b.u ? b : a;
        const float slope = (r.y - l.y) / (r.u - l.u);
        const int firstSub = firstSubColumnFrom(l.u), endSub = firstSubColumnFrom(r.u);
        const float firstY = l.y + (subColumnCentre(firstSub) - l.u) * slope;
        edges.push_back(
            {l.u, r.u, 0.0f, firstSub, endSub, firstY, slope * subColumnWidth, b.u < a.u ? -1 : 1});
    }
    if (turn + 1 >= n)
        rightSideEdges = edges.size();
    std::reverse(edges.begin() + (std::ptrdiff_t)rightSideEdges, edges.end());

    backtrack = widest = 0.0f;
    const size_t runStart[] = {0, rightSideEdges}, runEnd[] = {rightSideEdges, edges.size()};
    for (int side = 0; side < 2; ++side)
    {
        float key = -std::numeric_limits<float>::infinity();
        for (size_t i = runStart[side]; i < runEnd[side]; ++i)
        {
            Edge& edge = edges[i];
            key = juce::jmax(key, edge.u0);
            edge.key = key;
            backtrack = juce::jmax(backtrack, key - edge.u0);
            widest = juce::jmax(widest, edge.u1 - edge.u0);
        }
    }
}

void TRACE_RASTER::addCrossings(const Edge& edge, int x)
{
    const auto within = withinPixel(edge.firstSub, edge.endSub, x);
    const int offset = x * subColumns - edge.firstSub;
    for (int k = within.getStart(); k < within.getEnd(); ++k)
        if (crossingCount[k] < maxCrossings)
            crossings[k][crossingCount[k]++] = {edge.firstY + (float)(k + offset) * edge.stepY,
                                                edge.winding};
}

void TRACE_RASTER::collectStroke(int x)
{
    const auto left = (float)x;
    std::fill(std::begin(crossingCount), std::end(crossingCount), 0);
    const size_t runStart[] = {0, rightSideEdges}, runEnd[] = {rightSideEdges, edges.size()};
    for (int side = 0; side < 2; ++side)
    {
        size_t& first = nextEdge[side];
        first = juce::jmax(first, runStart[side]);
        while (first < runEnd[side] && edges[first].key + widest < left)
            ++first;
        for (size_t i = first; i < runEnd[side] && edges[i].key - backtrack <= left + 1.0f; ++i)
            if (edges[i].u1 >= left)
                addCrossings(edges[i], x);
    }
}

// Between the zigzag and the baseline: one span per sub-column.
void TRACE_RASTER::coverFill(int x, float baselineY, int rows)
{
    const auto left = (float)x;
    while (firstCentre + 1 < centre.size() && centre[firstCentre + 1].u < left)
        ++firstCentre;
    for (size_t j = firstCentre; j + 1 < centre.size() && centre[j].u <= left + 1.0f; ++j)
    {
        const Point a = centre[j], b = centre[j + 1];
        if (!(b.u > a.u))
            continue;
        const float slope = (b.y - a.y) / (b.u - a.u);
        const auto within = withinPixel(firstSubColumnFrom(a.u), firstSubColumnFrom(b.u), x);
        for (int k = within.getStart(); k < within.getEnd(); ++k)
        {
            const float y = a.y + (left + subColumnCentre(k) - a.u) * slope;
            coverSpan(juce::jmin(y, baselineY), juce::jmax(y, baselineY), rows);
        }
    }
}

// One sub-column's share of the rows from its crossings. A row's coverage at one position
// across the pixel is the outline's winding summed over the row, clipped at full (the
// renderer's nonzero rule). The stroke's pieces overlap or touch, so between the first and the
// last crossing the winding never drops to nothing: the rows in between are full, and only the
// two rows holding the ends need the sum.
void TRACE_RASTER::coverSubColumn(const Crossing* list, int n, int rows)
{
    float top = list[0].y, bottom = list[0].y;
    for (int i = 1; i < n; ++i)
    {
        top = juce::jmin(top, list[i].y);
        bottom = juce::jmax(bottom, list[i].y);
    }
    if (!(bottom > top) || bottom <= 0.0f || top >= (float)rows)
        return;
    const int topRow = rowHolding(top, rows);
    const int bottomRow = rowHolding(std::ceil(bottom) - 1.0f, rows);
    const auto topEnd = (float)topRow + 1.0f, bottomEnd = (float)bottomRow + 1.0f;
    float topSum = 0.0f, bottomSum = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const auto w = (float)list[i].winding;
        topSum += w * (topEnd - juce::jlimit((float)topRow, topEnd, list[i].y));
        bottomSum += w * (bottomEnd - juce::jlimit((float)bottomRow, bottomEnd, list[i].y));
    }
    addRows(strokeRows, topRow, bottomRow, juce::jmin(std::abs(topSum), 1.0f),
            juce::jmin(std::abs(bottomSum), 1.0f));
}

// One sub-column's share of the rows between top and bottom (the fill: winding 1).
void TRACE_RASTER::coverSpan(float top, float bottom, int rows)
{
    if (!(bottom > top) || bottom <= 0.0f || top >= (float)rows)
        return;
    const int topRow = rowHolding(top, rows);
    const int bottomRow = rowHolding(std::ceil(bottom) - 1.0f, rows);
    const auto topEnd = (float)topRow + 1.0f;
    if (topRow == bottomRow)
    {
        const float share = juce::jmin(bottom, topEnd) - juce::jmax(top, (float)topRow);
        addRows(fillRows, topRow, bottomRow, share, share);
        return;
    }
    addRows(fillRows, topRow, bottomRow, topEnd - juce::jmax(top, (float)topRow),
            juce::jmin(bottom, (float)bottomRow + 1.0f) - (float)bottomRow);
}

// A sub-column's coverage of rows topRow .. bottomRow: the shares of the end rows given, the
// rows between full.
void TRACE_RASTER::addRows(Rows& into, int topRow, int bottomRow, float topShare, float bottomShare)
{
    into.partial[(size_t)topRow] += topShare * subColumnWidth;
    if (bottomRow > topRow)
    {
        into.partial[(size_t)bottomRow] += bottomShare * subColumnWidth;
        into.runs[(size_t)topRow + 1] += subColumnWidth;
        into.runs[(size_t)bottomRow] -= subColumnWidth;
    }
    into.first = juce::jmin(into.first, topRow);
    into.end = juce::jmax(into.end, bottomRow + 1);
}

void TRACE_RASTER::coverStroke(int rows)
{
    for (int k = 0; k < subColumns; ++k)
        if (crossingCount[k] > 1)
            coverSubColumn(crossings[k], crossingCount[k], rows);
}

template <typename PixelType>
void TRACE_RASTER::paintColumns(const juce::Image::BitmapData& pixels, int firstX, int endX,
                                const Style& style, float scale)
{
    const auto stroke = style.stroke.getPixelARGB(), fill = style.fill.getPixelARGB();
    const float baselineY = style.baselineY * scale;
    const int rows = juce::jmin(pixels.height, rowCapacity);
    for (int x = firstX; x < endX; ++x)
    {
        strokeRows.first = fillRows.first = rows;
        strokeRows.end = fillRows.end = 0;
        if (style.drawStroke)
        {
            collectStroke(x);
            coverStroke(rows);
        }
        if (style.drawFill)
            coverFill(x, baselineY, rows);
        blendColumn<PixelType>(pixels, x, stroke, fill);
    }
}

namespace
{
// Coverage in 256ths, full from 255 on, as the renderer's edge tables count; a full pixel of
// an opaque colour is that colour, as blending it gives.
template <typename PixelType>
void blendCovered(PixelType& pixel, juce::PixelARGB colour, float covered)
{
    const int level = (int)(covered * 256.0f);
    if (level >= 255)
    {
        if (colour.getAlpha() == 255)
            pixel.set(colour);
        else
            pixel.blend(colour);
    }
    else if (level > 0)
        pixel.blend(colour, (juce::uint32)level);
}
} // namespace

// The stroke, then the fill over it, row by row down the pixel column, clearing the rows'
// coverage for the next column.
template <typename PixelType>
void TRACE_RASTER::blendColumn(const juce::Image::BitmapData& pixels, int x, juce::PixelARGB stroke,
                               juce::PixelARGB fill)
{
    const int first = juce::jmin(strokeRows.first, fillRows.first);
    const int end = juce::jmax(strokeRows.end, fillRows.end);
    if (end <= first)
        return;
    auto* pixel = reinterpret_cast<PixelType*>(pixels.getPixelPointer(x, first));
    float strokeRun = 0.0f, fillRun = 0.0f;
    for (int y = first; y < end; ++y)
    {
        const auto row = (size_t)y;
        strokeRun += strokeRows.runs[row];
        fillRun += fillRows.runs[row];
        blendCovered(*pixel, stroke, strokeRun + strokeRows.partial[row]);
        blendCovered(*pixel, fill, fillRun + fillRows.partial[row]);
        strokeRows.runs[row] = strokeRows.partial[row] = 0.0f;
        fillRows.runs[row] = fillRows.partial[row] = 0.0f;
        pixel = juce::addBytesToPointer(pixel, pixels.lineStride);
    }
    strokeRows.runs[(size_t)end] = fillRows.runs[(size_t)end] = 0.0f;
}

void TRACE_RASTER::paint(const juce::Image::BitmapData& pixels, float scale, int from, int to,
                         const Style& style)
{
    if (columns < 1 || !(scale > 0.0f) || !(style.thickness > 0.0f) || rowCapacity < 1)
        return;
    const float halfWidth = 0.5f * style.thickness * scale;
    const float miterLimit = miterLimitInThicknesses * style.thickness * scale;
    buildCentre(scale);
    if (centre.size() < 2)
        return;
    buildOutline(halfWidth, miterLimit);
    buildEdges();
    nextEdge[0] = nextEdge[1] = 0;
    firstCentre = 0;

    const int firstX = juce::jmax(0, (int)std::floor((float)from * scale));
    const int endX = juce::jmin(pixels.width, (int)std::ceil((float)to * scale));
    if (pixels.pixelFormat == juce::Image::RGB)
        paintColumns<juce::PixelRGB>(pixels, firstX, endX, style, scale);
    else if (pixels.pixelFormat == juce::Image::ARGB)
        paintColumns<juce::PixelARGB>(pixels, firstX, endX, style, scale);
}
