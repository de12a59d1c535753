#pragma once
// Draws a scope trace of min/max columns straight into the scope's picture. The trace is the
// zigzag through each column's extremes, (x - 0.5, first) then (x + 0.5, second) in every
// column x, stroked with mitered joints and butt ends and filled down to a baseline: the path
// the scope used to hand to the framework. The stroke's outline is built as the framework's
// stroker builds it, and each pixel is covered as the framework's renderer covers it (the
// outline's winding summed over the pixel's row at each position across the pixel, clipped
// at full, averaged across the pixel), then blended as the renderer blends a colour.
// Why not the framework's renderer: with many samples per column the zigzag is almost vertical
// and crosses every row twice per column; the renderer sorts all those crossings row by row,
// so a whole repaint of a busy scope took over 150 ms. Column by column, each position across
// a pixel meets only the few outline edges near it.
// Message thread only.

#include <juce_graphics/juce_graphics.h>

#include <vector>

class TRACE_RASTER
{
  public:
    struct Style
    {
        juce::Colour stroke, fill;
        float thickness = 1.25f;
        // y the fill reaches down (or up) to, logical pixels.
        float baselineY = 0.0f;
        bool drawStroke = true, drawFill = true;
    };

    // Positions across a pixel column at which coverage is measured.
    static constexpr int subColumns = 8;

    // Room for a trace over up to `columns` columns in a picture up to `rows` pixels high.
    // Allocates: call it when the size changes, never from paint.
    void reserve(int columns, int rows);
    int capacity() const { return columnCapacity; }

    // Starts a trace over the columns first .. first + count - 1 (count is held within the
    // capacity). Then write each column's point ys (logical pixels) through firstY and secondY.
    void setColumns(int first, int count);
    int firstColumn() const { return columnStart; }
    int columnCount() const { return columns; }
    float* firstY() { return firstYs.data(); }
    float* secondY() { return secondYs.data(); }

    // Strokes and fills the columns [from, to) of the trace (logical pixels) in `pixels`, a
    // picture with `scale` physical pixels per logical pixel, at most as high as reserved.
    // Columns of the trace on either side of that range give the joints at its edges.
    // Allocates nothing.
    void paint(const juce::Image::BitmapData& pixels, float scale, int from, int to,
               const Style& style);

  private:
    struct Point
    {
        float u, y;
    };
    // One edge of the outline from its left end u0 to its right end u1: the sub-columns it
    // crosses (counted from u = 0), its y at the first of them and its step in y from one to
    // the next; winding -1 when the outline runs toward smaller u along it. `key`: see
    // buildEdges.
    struct Edge
    {
        float u0, u1, key;
        int firstSub, endSub;
        float firstY, stepY;
        int winding;
    };
    // The two offset lines of a zigzag segment, as the stroker makes them.
    struct Side
    {
        Point start, end;
    };

    struct Crossing
    {
        float y;
        int winding;
    };

    // Per row of the pixel column being drawn, for the stroke or for the fill: coverage of the
    // rows where spans end, and runs of fully covered rows as differences (+ where a run
    // starts, - after it ends); the rows touched.
    struct Rows
    {
        std::vector<float> partial, runs;
        int first = 0, end = 0;
    };

    void buildCentre(float scale);
    void buildOutline(float halfWidth, float miterLimit);
    void addJoint(Side in, Side out, float miterLimit);
    void lineTo(Point p);
    void buildEdges();

    // The outline's crossings with each sub-column of pixel column x.
    void collectStroke(int x);
    void addCrossings(const Edge& edge, int x);
    // Coverage of each row of the pixel column, from the crossings or from the zigzag and the
    // baseline.
    void coverStroke(int rows);
    void coverSubColumn(const Crossing* list, int n, int rows);
    void coverSpan(float top, float bottom, int rows);
    void addRows(Rows& into, int topRow, int bottomRow, float topShare, float bottomShare);
    void coverFill(int x, float baselineY, int rows);
    template <typename PixelType>
    void blendColumn(const juce::Image::BitmapData& pixels, int x, juce::PixelARGB stroke,
                     juce::PixelARGB fill);
    template <typename PixelType>
    void paintColumns(const juce::Image::BitmapData& pixels, int firstX, int endX,
                      const Style& style, float scale);

    int columnCapacity = 0, rowCapacity = 0;
    int columnStart = 0, columns = 0;
    std::vector<float> firstYs, secondYs;
    // Geometry of the last paint, in physical pixels: the zigzag and its stroke's outline
    // (left side forward, then right side back), and the outline's edges as two runs in which
    // keys grow: the left side, then the right side turned around.
    std::vector<Point> centre, outline;
    std::vector<Edge> edges;
    size_t rightSideEdges = 0;
    float backtrack = 0.0f, widest = 0.0f;
    size_t nextEdge[2] = {0, 0};
    size_t firstCentre = 0;

    // Per sub-column of the pixel column being drawn: where the outline crosses it and the
    // winding change there.
    static constexpr int maxCrossings = 32;
    Crossing crossings[subColumns][maxCrossings];
    int crossingCount[subColumns];
    Rows strokeRows, fillRows;
};
