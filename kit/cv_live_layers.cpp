// The curve editor's layered view for the spectrum displays and the spectrogram (see
// cv_live_layers.h), and the editor's side of it: building the layers, taking each new frame of
// the analysis into them, and telling the refresh what changed.

#include "kit/cv_live_layers.h"
#include "core/data_manager.h"
#include "editor/editor.h"
#include "kit/cv_editor_colours.h"

#include <algorithm>
#include <cmath>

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

float CV_LIVE_OP::keeps(juce::PixelARGB colour) const
{
    const int alpha = colour.getAlpha();
    if (kind == extraAlpha)
        return (float)(256 - ((level * alpha) >> 8)) / 256.0f;
    if (kind == multiplied)
    {
        const int a = ((level + 1) * alpha) >> 8;
        return a >= 0xff ? 0.0f : (float)(256 - a) / 256.0f;
    }
    return 1.0f;
}

bool CV_LIVE_BAR::operator==(const CV_LIVE_BAR& o) const
{
    return order == o.order && kind == o.kind &&
           colour.getNativeARGB() == o.colour.getNativeARGB() && firstRow == o.firstRow &&
           innerTop == o.innerTop && innerBottom == o.innerBottom && hasTop == o.hasTop &&
           hasBottom == o.hasBottom && top == o.top && inner == o.inner && bottom == o.bottom;
}

void CV_ROWS::add(int a, int b)
{
    if (b <= a)
        return;
    for (int i = 0; i < count; ++i)
        if (a <= to[i] && b >= from[i])
        {
            from[i] = juce::jmin(from[i], a);
            to[i] = juce::jmax(to[i], b);
            // The grown interval may now reach others.
            for (int j = count - 1; j >= 0; --j)
                if (j != i && from[j] <= to[i] && to[j] >= from[i])
                {
                    from[i] = juce::jmin(from[i], from[j]);
                    to[i] = juce::jmax(to[i], to[j]);
                    from[j] = from[count - 1];
                    to[j] = to[count - 1];
                    if (i == count - 1)
                        i = j;
                    --count;
                }
            return;
        }
    if (count < 4)
    {
        from[count] = a;
        to[count] = b;
        ++count;
        return;
    }
    // Full: widen the last interval to take this one too.
    from[3] = juce::jmin(from[3], a);
    to[3] = juce::jmax(to[3], b);
    add(from[3], to[3]);
}

// ---- the layers -------------------------------------------------------------------------------

void CV_LIVE_LAYERS::resize(int deviceWidth, int deviceHeight)
{
    if (deviceWidth != width || deviceHeight != height || !frame.isValid())
    {
        width = deviceWidth;
        height = deviceHeight;
        base = juce::Image(juce::Image::RGB, width, height, false);
        live = juce::Image(juce::Image::RGB, width, height, false);
        frame = juce::Image(juce::Image::RGB, width, height, false);
        top = juce::Image(juce::Image::ARGB, width, height, true);
        over = {};
        dirty.assign((size_t)width, {});
        recompose.assign((size_t)width, {});
        for (auto& o : offsets)
            o.assign((size_t)width + 1, 0);
        for (int k = 0; k < 2; ++k)
        {
            logSum[k].assign((size_t)height + 2, 0.0);
            covered[k].assign((size_t)height + 2, 0);
        }
        lastValid = false;
    }
    if (spectrogram && !over.isValid())
        over = juce::Image(juce::Image::ARGB, width, height, true);
}

void CV_LIVE_LAYERS::beginBars()
{
    current ^= 1;
    emitted.clear();
    for (auto& rows : dirty)
        rows.clear();
    for (auto& rows : recompose)
        rows.clear();
}

void CV_LIVE_LAYERS::bar(juce::Rectangle<float> area, juce::Colour colour, int order, int kind)
{
    // The renderer's own split of a rectangle into edge rows and columns with their coverage
    // (in 256ths), clipped to the image.
    const auto r = area.transformedBy(toDevice);
    int left = juce::roundToInt(256.0f * r.getX()), topEdge = juce::roundToInt(256.0f * r.getY());
    int right = juce::roundToInt(256.0f * r.getRight());
    int bottomEdge = juce::roundToInt(256.0f * r.getBottom());
    int topAlpha, bottomAlpha, leftAlpha, rightAlpha, totalTop, totalLeft, totalBottom, totalRight;
    if ((topEdge >> 8) == (bottomEdge >> 8))
    {
        topAlpha = bottomEdge - topEdge;
        bottomAlpha = 0;
        totalTop = topEdge >> 8;
        totalBottom = bottomEdge = topEdge = totalTop + 1;
    }
    else
    {
        if ((topEdge & 255) == 0)
        {
            topAlpha = 0;
            topEdge = totalTop = topEdge >> 8;
        }
        else
        {
            topAlpha = 255 - (topEdge & 255);
            totalTop = topEdge >> 8;
            topEdge = totalTop + 1;
        }
        bottomAlpha = bottomEdge & 255;
        bottomEdge >>= 8;
        totalBottom = bottomEdge + (bottomAlpha != 0 ? 1 : 0);
    }
    if ((left >> 8) == (right >> 8))
    {
        leftAlpha = right - left;
        rightAlpha = 0;
        totalLeft = left >> 8;
        totalRight = right = left = totalLeft + 1;
    }
    else
    {
        if ((left & 255) == 0)
        {
            leftAlpha = 0;
            left = totalLeft = left >> 8;
        }
        else
        {
            leftAlpha = 255 - (left & 255);
            totalLeft = left >> 8;
            left = totalLeft + 1;
        }
        rightAlpha = right & 255;
        right >>= 8;
        totalRight = right + (rightAlpha != 0 ? 1 : 0);
    }
    if (!(totalBottom > 0 && totalTop < height && totalRight > 0 && totalLeft < width))
        return;

    CV_LIVE_BAR b;
    b.order = order;
    b.kind = kind;
    b.colour = colour.getPixelARGB();
    b.firstRow = totalTop;
    b.hasTop = topAlpha != 0 && totalTop >= 0;
    b.innerTop = juce::jmax(0, topEdge);
    b.innerBottom = juce::jmin(bottomEdge, height);
    b.hasBottom = bottomAlpha != 0 && bottomEdge < height;
    const bool oneRow = b.innerBottom - b.innerTop == 1;
    auto op = [](int level, juce::uint8 kindOfBlend)
    {
        CV_LIVE_OP o;
        o.level = (juce::uint8)juce::jlimit(0, 255, level);
        o.kind = kindOfBlend;
        return o;
    };
    auto emit = [this, &b](int column)
    {
        if (column >= 0 && column < width)
            emitted.push_back({column, b});
    };
    if (right - left == 1 && leftAlpha + rightAlpha == 0)
    {
        b.top = op(topAlpha, CV_LIVE_OP::extraAlpha);
        b.inner = op(255, CV_LIVE_OP::multiplied);
        b.bottom = op(bottomAlpha, CV_LIVE_OP::extraAlpha);
        emit(left);
        return;
    }
    auto edgeColumn = [&](int column, int alpha)
    {
        b.top = op((topAlpha * alpha) >> 8, CV_LIVE_OP::extraAlpha);
        b.inner = op(alpha, oneRow ? CV_LIVE_OP::extraAlpha : CV_LIVE_OP::multiplied);
        b.bottom = op((bottomAlpha * alpha) >> 8, CV_LIVE_OP::extraAlpha);
        emit(column);
    };
    if (leftAlpha != 0 && totalLeft >= 0)
        edgeColumn(totalLeft, leftAlpha);
    b.top = op(topAlpha, CV_LIVE_OP::multiplied);
    b.inner = op(255, CV_LIVE_OP::multiplied);
    b.bottom = op(bottomAlpha, CV_LIVE_OP::multiplied);
    for (int x = juce::jmax(left, 0); x < juce::jmin(right, width); ++x)
        emit(x);
    if (rightAlpha != 0 && right < width)
        edgeColumn(right, rightAlpha);
}

void CV_LIVE_LAYERS::finishBars(bool whole)
{
    // Stable counting sort by column: each column keeps its bars in drawing order.
    auto& list = bars[current];
    auto& at = offsets[current];
    std::fill(at.begin(), at.end(), 0);
    for (const auto& e : emitted)
        ++at[(size_t)e.column + 1];
    for (size_t c = 1; c < at.size(); ++c)
        at[c] += at[c - 1];
    list.resize(emitted.size());
    for (const auto& e : emitted)
        list[(size_t)at[(size_t)e.column]++] = e.bar;
    for (size_t c = at.size() - 1; c > 0; --c)
        at[c] = at[c - 1];
    at[0] = 0;

    if (whole || !lastValid)
        markColumns(0, width);
    else
        for (int c = 0; c < width; ++c)
            diffColumn(c);
    lastValid = true;
}

void CV_LIVE_LAYERS::diffColumn(int column)
{
    const auto& now = bars[current];
    const auto& was = bars[current ^ 1];
    int i = offsets[current][(size_t)column], iEnd = offsets[current][(size_t)column + 1];
    int j = offsets[current ^ 1][(size_t)column], jEnd = offsets[current ^ 1][(size_t)column + 1];
    auto& rows = dirty[(size_t)column];
    auto startRow = [](const CV_LIVE_BAR& b) { return b.hasTop ? b.firstRow : b.innerTop; };
    auto whole = [&](const CV_LIVE_BAR& b) { rows.add(startRow(b), b.endRow()); };
    // Bars are kept in drawing order: the spectrum's, then the corrolometer's, each by order.
    auto key = [](const CV_LIVE_BAR& b)
    { return std::make_pair(b.kind == CV_BARS::spectrum ? 0 : 1, b.order); };
    while (i < iEnd || j < jEnd)
    {
        if (j >= jEnd || (i < iEnd && key(now[(size_t)i]) < key(was[(size_t)j])))
        {
            whole(now[(size_t)i++]);
            continue;
        }
        if (i >= iEnd || key(was[(size_t)j]) < key(now[(size_t)i]))
        {
            whole(was[(size_t)j++]);
            continue;
        }
        const auto& a = now[(size_t)i++];
        const auto& b = was[(size_t)j++];
        if (a == b)
            continue;
        if (a.kind != b.kind || a.colour.getNativeARGB() != b.colour.getNativeARGB())
        {
            whole(a);
            whole(b);
            continue;
        }
        // Only the rows where the two blends differ.
        int edges[8] = {startRow(a), a.innerTop, a.innerBottom, a.endRow(),
                        startRow(b), b.innerTop, b.innerBottom, b.endRow()};
        std::sort(edges, edges + 8);
        for (int k = 0; k + 1 < 8; ++k)
            if (edges[k] < edges[k + 1] && a.opAt(edges[k]) != b.opAt(edges[k]))
                rows.add(edges[k], edges[k + 1]);
    }
}

void CV_LIVE_LAYERS::markRows(juce::Rectangle<int> deviceArea)
{
    const auto area = deviceArea.getIntersection({0, 0, width, height});
    for (int c = area.getX(); c < area.getRight(); ++c)
        dirty[(size_t)c].add(area.getY(), area.getBottom());
}

void CV_LIVE_LAYERS::markColumns(int from, int to)
{
    markRows({from, 0, to - from, height});
}

void CV_LIVE_LAYERS::markRecompose(juce::Rectangle<int> deviceArea)
{
    const auto area = deviceArea.getIntersection({0, 0, width, height});
    for (int c = area.getX(); c < area.getRight(); ++c)
        recompose[(size_t)c].add(area.getY(), area.getBottom());
}

void CV_LIVE_LAYERS::redrawLive()
{
    for (int c = 0; c < width; ++c)
        if (dirty[(size_t)c].count > 0)
            redrawColumn(c, dirty[(size_t)c]);
}

namespace
{
juce::PixelRGB* rgbAt(const juce::Image::BitmapData& d, int x, int y)
{
    return reinterpret_cast<juce::PixelRGB*>(d.getPixelPointer(x, y));
}

const juce::PixelARGB* argbAt(const juce::Image::BitmapData& d, int x, int y)
{
    return reinterpret_cast<const juce::PixelARGB*>(d.getPixelPointer(x, y));
}

// Two colours that stacked bars may share in one step: no channel more than a level or two
// apart.
bool nearlySame(juce::PixelARGB a, juce::PixelARGB b)
{
    return std::abs(a.getAlpha() - b.getAlpha()) <= 2 && std::abs(a.getRed() - b.getRed()) <= 2 &&
           std::abs(a.getGreen() - b.getGreen()) <= 2 && std::abs(a.getBlue() - b.getBlue()) <= 2;
}
} // namespace

void CV_LIVE_LAYERS::redrawColumn(int column, const CV_ROWS& rows)
{
    const juce::Image::BitmapData under(base, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out(live, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData upper(above(), juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData shown(frame, juce::Image::BitmapData::readWrite);
    const auto* list = bars[current].data() + offsets[current][(size_t)column];
    const int count = offsets[current][(size_t)column + 1] - offsets[current][(size_t)column];
    const bool lineHere = column >= centreLine.getX() && column < centreLine.getRight();

    // The corrolometer's two colours: one step per pixel for each while its bars share a
    // colour and the other colour is not on the same row.
    int stacked = 0, singles = 0;
    bool uniform[2] = {true, true};
    juce::PixelARGB colourOf[2];
    bool seen[2] = {false, false};
    // Rows where a single bar's blend changes, or the centre line begins or ends.
    int edges[16];
    int edgeCount = 0;
    if (lineHere)
    {
        edges[edgeCount++] = centreLine.getY();
        edges[edgeCount++] = centreLine.getBottom();
    }
    for (int k = 0; k < count; ++k)
    {
        const auto& b = list[k];
        if (b.kind == CV_BARS::spectrum)
        {
            ++singles;
            if (edgeCount + 4 <= 16)
                for (const int e : {b.firstRow, b.innerTop, b.innerBottom, b.endRow()})
                    edges[edgeCount++] = e;
            continue;
        }
        ++stacked;
        const int side = b.kind == CV_BARS::inPhase ? 1 : 0;
        if (seen[side] && !nearlySame(colourOf[side], b.colour))
            uniform[side] = false;
        colourOf[side] = b.colour;
        seen[side] = true;
    }
    float target[2][3] = {};
    for (int side = 0; side < 2; ++side)
        if (seen[side])
        {
            auto c = colourOf[side];
            c.unpremultiply();
            target[side][0] = c.getRed();
            target[side][1] = c.getGreen();
            target[side][2] = c.getBlue();
        }

    for (int r = 0; r < rows.count; ++r)
    {
        const int y0 = juce::jmax(0, rows.from[r]), y1 = juce::jmin(height, rows.to[r]);
        if (y1 <= y0)
            continue;
        const int span = y1 - y0;
        for (int side = 0; side < 2 && stacked > 0; ++side)
        {
            std::fill(logSum[side].begin(), logSum[side].begin() + span + 1, 0.0);
            std::fill(covered[side].begin(), covered[side].begin() + span + 1, 0);
        }
        int before[2] = {0, 0};
        double sumBefore[2] = {0.0, 0.0};
        for (int k = 0; k < count && stacked > 0; ++k)
        {
            const auto& b = list[k];
            if (b.kind == CV_BARS::spectrum)
                continue;
            const int side = b.kind == CV_BARS::inPhase ? 1 : 0;
            auto add = [&](int from, int to, const CV_LIVE_OP& o)
            {
                to = juce::jmin(to, y1);
                if (to <= from || o.kind == CV_LIVE_OP::none || to <= y0)
                    return;
                const double v = std::log(juce::jmax(1.0e-6, (double)o.keeps(b.colour)));
                if (from < y0)
                {
                    // Already covering the first row.
                    sumBefore[side] += v;
                    ++before[side];
                }
                else
                {
                    logSum[side][(size_t)(from - y0)] += v;
                    ++covered[side][(size_t)(from - y0)];
                }
                logSum[side][(size_t)(to - y0)] -= v;
                --covered[side][(size_t)(to - y0)];
            };
            if (b.hasTop)
                add(b.firstRow, b.firstRow + 1, b.top);
            add(b.innerTop, b.innerBottom, b.inner);
            if (b.hasBottom)
                add(b.innerBottom, b.innerBottom + 1, b.bottom);
        }
        double sum[2] = {sumBefore[0], sumBefore[1]};
        int n[2] = {before[0], before[1]};
        float keep[2] = {(float)std::exp(sum[0]), (float)std::exp(sum[1])};

        auto* from = rgbAt(under, column, y0);
        auto* to = rgbAt(out, column, y0);
        const auto* up = argbAt(upper, column, y0);
        auto* seenOut = rgbAt(shown, column, y0);
        juce::PixelRGB lastIn, lastOut;
        bool reuse = false;
        for (int y = y0; y < y1; ++y)
        {
            const auto i = (size_t)(y - y0);
            bool changes = y == y0;
            if (stacked > 0 && (covered[0][i] != 0 || covered[1][i] != 0 || logSum[0][i] != 0.0 ||
                                logSum[1][i] != 0.0))
            {
                changes = true;
                for (int side = 0; side < 2; ++side)
                    if (covered[side][i] != 0 || logSum[side][i] != 0.0)
                    {
                        sum[side] += logSum[side][i];
                        n[side] += covered[side][i];
                        keep[side] = (float)std::exp(sum[side]);
                    }
            }
            for (int e = 0; e < edgeCount && !changes; ++e)
                changes = edges[e] == y;
            auto pixel = *from;
            if (!changes && reuse && pixel.getNativeARGB() == lastIn.getNativeARGB())
                pixel = lastOut;
            else
            {
                lastIn = pixel;
                for (int k = 0; k < singles; ++k)
                    list[k].opAt(y).apply(pixel, list[k].colour);
                if (lineHere && y >= centreLine.getY() && y < centreLine.getBottom())
                    CV_LIVE_OP{255, CV_LIVE_OP::multiplied}.apply(pixel, centreColour);
                const bool both = n[0] > 0 && n[1] > 0;
                // Where both colours meet, or bars differ in colour, every bar's own blend in
                // drawing order; elsewhere one step for a colour's stack.
                if (both || (n[0] > 0 && !uniform[0]) || (n[1] > 0 && !uniform[1]))
                {
                    for (int k = singles; k < count; ++k)
                        list[k].opAt(y).apply(pixel, list[k].colour);
                }
                else
                    for (int side = 0; side < 2; ++side)
                        if (n[side] > 0)
                        {
                            const float kp = keep[side];
                            const float* t = target[side];
                            auto mix = [kp](float c, int p) {
                                return (juce::uint8)juce::jlimit(
                                    0, 255, (int)(c + ((float)p - c) * kp + 0.5f));
                            };
                            pixel.setARGB(0xff, mix(t[0], pixel.getRed()),
                                          mix(t[1], pixel.getGreen()), mix(t[2], pixel.getBlue()));
                        }
                lastOut = pixel;
                reuse = true;
            }
            *to = pixel;
            pixel.blend(*up);
            *seenOut = pixel;
            from = juce::addBytesToPointer(from, under.lineStride);
            to = juce::addBytesToPointer(to, out.lineStride);
            up = juce::addBytesToPointer(up, upper.lineStride);
            seenOut = juce::addBytesToPointer(seenOut, shown.lineStride);
        }
    }
}

void CV_LIVE_LAYERS::composeFrame(juce::RectangleList<int>* areas)
{
    const juce::Image::BitmapData below(live, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData upper(above(), juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out(frame, juce::Image::BitmapData::readWrite);
    // What changed, gathered in strips some columns wide: a repaint of few rectangles costs the
    // renderer far less than one of many.
    constexpr int strip = 64;
    int stripFrom = height, stripTo = 0;
    for (int c = 0; c < width; ++c)
    {
        const auto& rows = recompose[(size_t)c];
        for (int r = 0; r < rows.count; ++r)
        {
            const int y0 = juce::jmax(0, rows.from[r]), y1 = juce::jmin(height, rows.to[r]);
            if (y1 <= y0)
                continue;
            const auto* from = rgbAt(below, c, y0);
            const auto* up = argbAt(upper, c, y0);
            auto* to = rgbAt(out, c, y0);
            for (int y = y0; y < y1; ++y)
            {
                auto pixel = *from;
                pixel.blend(*up);
                *to = pixel;
                from = juce::addBytesToPointer(from, below.lineStride);
                up = juce::addBytesToPointer(up, upper.lineStride);
                to = juce::addBytesToPointer(to, out.lineStride);
            }
        }
        if (areas == nullptr)
            continue;
        for (const CV_ROWS* list : {&rows, static_cast<const CV_ROWS*>(&dirty[(size_t)c])})
            for (int r = 0; r < list->count; ++r)
                if (list->to[r] > list->from[r])
                {
                    stripFrom = juce::jmin(stripFrom, juce::jmax(0, list->from[r]));
                    stripTo = juce::jmax(stripTo, juce::jmin(height, list->to[r]));
                }
        if (c % strip == strip - 1 || c == width - 1)
        {
            if (stripTo > stripFrom)
            {
                const int x = c - c % strip;
                areas->addWithoutMerging({x, stripFrom, c + 1 - x, stripTo - stripFrom});
            }
            stripFrom = height;
            stripTo = 0;
        }
    }
}

// ---- the curve editor's side ------------------------------------------------------------------

bool CV_EDITOR::LIVE_KEY::operator==(const LIVE_KEY& o) const
{
    return spectrogram == o.spectrogram && viewMatches == o.viewMatches && mono == o.mono &&
           sideChain == o.sideChain && spectrogramWidth == o.spectrogramWidth &&
           scopeStart == o.scopeStart && scopeEnd == o.scopeEnd && uiScale == o.uiScale &&
           subMaxHz == o.subMaxHz && rate == o.rate && warningFont == o.warningFont;
}

void CV_EDITOR::makeLiveKey(LIVE_KEY& key) const
{
    key.spectrogram = spectrogramShown();
    key.scopeStart = data->scopeZoom.start;
    key.scopeEnd = data->scopeZoom.end;
    key.spectrogramWidth = spectroImage.getWidth();
    key.viewMatches =
        spectroView.matches(*this, key.spectrogramWidth, key.scopeStart, key.scopeEnd);
    key.mono = data->fftSettings.isMono.load(std::memory_order_relaxed);
    key.sideChain = data->corro.analyseSc.load(std::memory_order_relaxed);
    key.uiScale = data->uiScale;
    key.subMaxHz = data->corro.subMaxHz.load(std::memory_order_relaxed);
    key.rate = data->sampleRate.load(std::memory_order_relaxed);
    key.warningFont = editorFont(data, 0);
}

bool CV_EDITOR::liveLayersCurrent(float scale, bool sideChainView)
{
    makeStillKey(probeKey, scale, sideChainView);
    makeLiveKey(liveProbe);
    return liveValid && liveLayers != nullptr && probeKey == liveStillKey && liveProbe == liveKey;
}

void CV_EDITOR::rebuildLiveLayers(float scale, bool sideChainView)
{
    if (liveLayers == nullptr)
        liveLayers = std::make_unique<CV_LIVE_LAYERS>();
    auto& layers = *liveLayers;
    const auto area = getLocalBounds() * scale;
    layers.spectrogram = spectrogramShown();
    layers.resize(juce::jmax(1, area.getWidth()), juce::jmax(1, area.getHeight()));
    layers.scale = scale;
    layers.toDevice = scale == 1.0f
                          ? contentTransform()
                          : contentTransform().followedBy(juce::AffineTransform::scale(scale));
    {
        juce::Graphics g(layers.base);
        g.addTransform(juce::AffineTransform::scale(scale));
        paintBackground(g);
        g.addTransform(contentTransform());
        paintGrid(g);
    }
    layers.top.clear(layers.top.getBounds());
    {
        juce::Graphics g(layers.top);
        g.addTransform(juce::AffineTransform::scale(scale));
        g.addTransform(contentTransform());
        paintCursorReadout(g);
        if (!sideChainView)
        {
            buildWetCurvePath();
            buildCurvePath(g);
            paintTangentLines(g);
            paintPoints(g);
            if (curveIsOn())
                paintCurve(g);
        }
    }
    spectroWhole = true;
    liveStillKey = probeKey;
    liveKey = liveProbe;
    liveValid = true;
    layers.centreLine = {};
    overlayShown.clear();
    drawLiveBars(true);
    layers.composeFrame(nullptr);
}

void CV_EDITOR::drawLiveBars(bool full)
{
    auto& layers = *liveLayers;
    const float scale = layers.scale;
    layers.beginBars();

    // The centre line under the corrolometer's bars: whole device pixels, as the renderer fills
    // an integer rectangle through a scale.
    const auto line = corrolometerHasBars()
                          ? corroCentreLine()
                                .transformedBy(layers.toDevice)
                                .getIntersection({0, 0, layers.width, layers.height})
                          : juce::Rectangle<int>();
    if (line != layers.centreLine)
    {
        layers.markRows(layers.centreLine);
        layers.markRows(line);
        layers.centreLine = line;
    }
    layers.centreColour = juce::Colour(cvColours::corroCentreLine).getPixelARGB();

    advanceSpectrum(layers);
    if (corrolometerHasBars())
        advanceCorrolometer(layers);
    layers.finishBars(full);

    // The spectrogram's new columns, with everything above it drawn over them again.
    if (layers.spectrogram && (spectroWhole || !spectroChanged.isEmpty()))
    {
        juce::Rectangle<int> columns(0, 0, layers.width, layers.height);
        if (!spectroWhole)
        {
            const float x0 = juce::Point<float>(spectroChanged.getStart(), 0.0f)
                                 .transformedBy(layers.toDevice)
                                 .x;
            const float x1 =
                juce::Point<float>(spectroChanged.getEnd(), 0.0f).transformedBy(layers.toDevice).x;
            const int from = (int)std::floor(x0) - 2, to = (int)std::ceil(x1) + 2;
            columns = columns.getIntersection({from, 0, to - from, layers.height});
        }
        if (!columns.isEmpty())
        {
            layers.over.clear(columns);
            juce::Graphics g(layers.over);
            g.reduceClipRegion(columns);
            {
                const juce::Graphics::ScopedSaveState content(g);
                g.addTransform(juce::AffineTransform::scale(scale));
                g.addTransform(contentTransform());
                paintSpectrogram(g);
            }
            g.drawImageAt(layers.top, 0, 0);
            layers.markRecompose(columns);
        }
    }
    spectroChanged = {};
    spectroWhole = false;

    // The corrolometer's meters and warnings are drawn over the bars: again wherever the bars
    // under them changed, and the meters on every frame.
    collectCorroOverlayAreas(overlayAlways, overlayWhenChanged);
    overlayRedraw.clear();
    auto toDevice = [&layers](juce::Rectangle<float> r)
    {
        return r.transformedBy(layers.toDevice)
            .getSmallestIntegerContainer()
            .expanded(1)
            .getIntersection({0, 0, layers.width, layers.height});
    };
    for (const auto& r : overlayAlways)
        overlayRedraw.addWithoutMerging(toDevice(r));
    for (const auto& area : overlayWhenChanged)
    {
        const auto device = toDevice(area);
        bool redraw = full;
        for (int c = device.getX(); c < device.getRight() && !redraw; ++c)
        {
            const auto& rows = layers.dirty[(size_t)c];
            for (int r = 0; r < rows.count && !redraw; ++r)
                redraw = rows.from[r] < device.getBottom() && rows.to[r] > device.getY();
        }
        if (redraw && !device.isEmpty())
            overlayRedraw.addWithoutMerging(device);
    }
    // Where overlays were drawn last and are not now (a settings change pending): the bars alone.
    overlayNow.clear();
    for (const auto& r : overlayAlways)
        overlayNow.addWithoutMerging(toDevice(r));
    for (const auto& r : overlayWhenChanged)
        overlayNow.addWithoutMerging(toDevice(r));
    for (const auto& r : overlayShown)
        if (!overlayNow.containsRectangle(r))
        {
            layers.markRows(r);
            layers.markRecompose(r);
        }
    overlayShown.swapWith(overlayNow);
    for (const auto& r : overlayRedraw)
    {
        layers.markRows(r);
        layers.markRecompose(r);
    }
    layers.redrawLive();
    if (!overlayRedraw.isEmpty())
    {
        juce::Graphics g(layers.live);
        g.reduceClipRegion(overlayRedraw);
        g.addTransform(juce::AffineTransform::scale(scale));
        g.addTransform(contentTransform());
        paintCorroOverlays(g);
    }
}

void CV_EDITOR::advanceLiveFrame(juce::RectangleList<int>* changed)
{
    drawLiveBars(false);
    auto& layers = *liveLayers;
    if (changed == nullptr)
    {
        layers.composeFrame(nullptr);
        return;
    }
    deviceChanges.clear();
    layers.composeFrame(&deviceChanges);
    for (const auto& r : deviceChanges)
        changed->addWithoutMerging(
            (r.toFloat() / layers.scale).getSmallestIntegerContainer().expanded(1));
}
