// The curve editor's layered view (see cv_live_layers.h): the frame a paint copies, composed
// from live, the spectrogram and the layers above them; the corrolometer's still overlays over
// live; and what changed, for the refresh to repaint.

#include "kit/cv_live_layers.h"
#include "kit/pixel_rows.h"
#include "kit/row_blend_clones.h"

#include <algorithm>
#include <cstring>

namespace
{
const juce::PixelARGB* argbAt(const juce::Image::BitmapData& d, int x, int y)
{
    return reinterpret_cast<const juce::PixelARGB*>(d.getPixelPointer(x, y));
}

// A row of frame: live under the spectrogram (when given, as ARGB or as RGB pixels, with its
// extra alpha), blended as the renderer blends a pixel over an RGB one.
// Written channel by channel in 16 bits (the formats keep their colours in the same order, and
// no product passes 65535) so that the compiler can take many pixels at a time.
ROW_BLEND_CLONES void composeRow(const juce::uint8* __restrict below,
                                 const juce::uint8* __restrict spectrogram, bool spectrogramIsRgb,
                                 unsigned spectrogramAlpha, juce::uint8* __restrict out, int count)
{
    using u16 = juce::uint16;
    auto times = [](unsigned a, unsigned b) { return (u16)((u16)(a * b) >> 8); };
    auto clamped = [](unsigned v) { return (juce::uint8)(v > 255u ? 255u : v); };
    const auto extra = (u16)spectrogramAlpha;
    if (spectrogram == nullptr)
        std::memcpy(out, below, 3 * (size_t)count);
    else if (spectrogramIsRgb)
    {
        const auto keep = (u16)(256u - times(extra, 255u));
        for (int i = 0; i < 3 * count; ++i)
            out[i] = clamped((u16)(times(extra, spectrogram[i]) + times(below[i], keep)));
    }
    else
        for (int i = 0; i < count; ++i)
        {
            const auto keep = (u16)(256u - times(extra, spectrogram[4 * i + 3]));
            for (int k = 0; k < 3; ++k)
                out[3 * i + k] = clamped(
                    (u16)(times(extra, spectrogram[4 * i + k]) + times(below[3 * i + k], keep)));
        }
}

// One channel of a premultiplied pixel over one that keeps `keep` 256ths of itself.
inline juce::uint8 channelOver(juce::uint8 upper, juce::uint8 below, juce::uint16 keep)
{
    using u16 = juce::uint16;
    const auto v = (u16)(upper + (u16)((u16)(below * keep) >> 8));
    return (juce::uint8)(v > 255u ? 255u : v);
}

// Top's pixels (ARGB) over a row of frame, as composeRow blends.
ROW_BLEND_CLONES void topOverRow(const juce::uint8* __restrict upper, juce::uint8* __restrict out,
                                 int count)
{
    for (int i = 0; i < count; ++i)
    {
        const auto keep = (juce::uint16)(256u - upper[4 * i + 3]);
        for (int k = 0; k < 3; ++k)
            out[3 * i + k] = channelOver(upper[4 * i + k], out[3 * i + k], keep);
    }
}

// One colour of top (premultiplied ARGB) over a row of frame, as topOverRow blends it: many
// pixels at a time, a block of pixels' bytes against the colour's bytes repeated as often.
ROW_BLEND_CLONES void colourOverRow(juce::PixelARGB colour, juce::uint8* __restrict out, int count)
{
    const auto keep = (juce::uint16)(256u - colour.getAlpha());
    juce::PixelRGB channels;
    channels.set(colour);
    const auto block = pixel_rows::repeated(channels);
    const auto* pattern = reinterpret_cast<const juce::uint8*>(block.data());
    constexpr int blockPixels = pixel_rows::blockPixels;
    int i = 0;
    for (; i + blockPixels <= count; i += blockPixels)
    {
        auto* row = out + 3 * i;
        for (int k = 0; k < 3 * blockPixels; ++k)
            row[k] = channelOver(pattern[k], row[k], keep);
    }
    for (int k = 3 * i; k < 3 * count; ++k)
        out[k] = channelOver(pattern[k - 3 * i], out[k], keep);
}
} // namespace

void CV_LIVE_LAYERS::topChanged()
{
    // Runs of pixels that are not all zero, joined over a few that are (which blend as nothing).
    constexpr int joinedGap = 4, shortestColourRun = 16;
    const juce::Image::BitmapData pixels(top, juce::Image::BitmapData::readOnly);
    topRuns.clear();
    topPixels.clear();
    topRunStart.assign((size_t)height + 1, 0);
    for (int y = 0; y < height; ++y)
    {
        topRunStart[(size_t)y] = (int)topRuns.size();
        const auto* row = argbAt(pixels, 0, y);
        for (int x = 0; x < width;)
        {
            if (row[x].getNativeARGB() == 0)
            {
                ++x;
                continue;
            }
            int last = x;
            for (int k = x + 1; k < width && k - last <= joinedGap; ++k)
                if (row[k].getNativeARGB() != 0)
                    last = k;
            // Stretches of one colour (the shade under the curve covers much of the view) are
            // kept as that colour alone: nothing to read from memory where they are composed.
            // The pixels between them are kept as they are.
            auto keepPixels = [&](int from, int to)
            {
                if (from >= to)
                    return;
                topRuns.push_back({from, to, (int)topPixels.size(), {}});
                topPixels.insert(topPixels.end(), row + from, row + to);
            };
            int pixelsFrom = x;
            for (int k = x; k <= last;)
            {
                int end = k + 1;
                while (end <= last && row[end].getNativeARGB() == row[k].getNativeARGB())
                    ++end;
                if (end - k >= shortestColourRun)
                {
                    keepPixels(pixelsFrom, k);
                    topRuns.push_back({k, end, -1, row[k]});
                    pixelsFrom = end;
                }
                k = end;
            }
            keepPixels(pixelsFrom, last + 1);
            x = last + 1;
        }
    }
    topRunStart[(size_t)height] = (int)topRuns.size();
}

void CV_LIVE_LAYERS::overlayChanged()
{
    overlayRows.assign((size_t)overlay.getHeight(), {});
    if (!overlay.isValid())
        return;
    const juce::Image::BitmapData above(overlay, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < overlay.getHeight(); ++y)
    {
        const auto* row = argbAt(above, 0, y);
        int first = 0, end = overlay.getWidth();
        while (first < end && row[first].getNativeARGB() == 0)
            ++first;
        while (end > first && row[end - 1].getNativeARGB() == 0)
            --end;
        overlayRows[(size_t)y] = {first, end};
    }
}

void CV_LIVE_LAYERS::blendOverlay(const juce::RectangleList<int>& deviceAreas)
{
    if (!overlay.isValid() || overlayRows.size() != (size_t)overlay.getHeight())
        return;
    const juce::Image::BitmapData above(overlay, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData below(live, juce::Image::BitmapData::readWrite);
    for (const auto& r : deviceAreas)
    {
        const auto area = r.getIntersection(overlay.getBounds()).getIntersection(live.getBounds());
        // Transparent pixels would leave live as it is.
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            const auto span =
                overlayRows[(size_t)y].getIntersectionWith({area.getX(), area.getRight()});
            if (!span.isEmpty())
                topOverRow(above.getPixelPointer(span.getStart(), y),
                           below.getPixelPointer(span.getStart(), y), span.getLength());
        }
    }
}

void CV_LIVE_LAYERS::markRecompose(juce::Rectangle<int> deviceArea)
{
    const auto area = deviceArea.getIntersection({0, 0, width, height});
    if (!area.isEmpty())
        recompose.add(area);
}

void CV_LIVE_LAYERS::markRecomposedRows()
{
    // What is composed again: the dirty rows (still in the row masks) and the recomposed areas,
    // each row from its first to its last column in a tile.
    const int tiles = tileCount();
    for (const auto& r : recompose)
        for (int t = r.getX() / tileColumns; t <= (r.getRight() - 1) / tileColumns; ++t)
        {
            const int from = juce::jmax(r.getX() - t * tileColumns, 0);
            const int to = juce::jmin(r.getRight() - t * tileColumns, tileColumns);
            const auto bits = (to == 64 ? ~juce::uint64(0) : (juce::uint64(1) << to) - 1) &
                              ~((juce::uint64(1) << from) - 1);
            for (int y = r.getY(); y < r.getBottom(); ++y)
                rowMasks[(size_t)(y * tiles + t)] |= bits;
        }
}

// What frame is composed from: live and the spectrogram (its own layer or the blitted view,
// whose area is given); top comes from its runs.
struct CV_LIVE_LAYERS::FRAME_SOURCES
{
    const juce::Image::BitmapData &below, &out, &spectrogram;
    bool blit;
    juce::Rectangle<int> blitArea;
};

void CV_LIVE_LAYERS::composeSpan(const FRAME_SOURCES& from, int y, int spanFrom, int spanTo) const
{
    if (spanTo <= spanFrom)
        return;
    const bool blit = from.blit;
    auto composeRun = [&](int a, int b, bool withSpectrogram)
    {
        if (b <= a)
            return;
        const juce::uint8* spectrogramPixels = nullptr;
        if (withSpectrogram)
            spectrogramPixels =
                blit ? from.spectrogram.getPixelPointer(a - spectroAt.x, y - spectroAt.y)
                     : from.spectrogram.getPixelPointer(a, y);
        composeRow(from.below.getPixelPointer(a, y), spectrogramPixels, blit, spectroAlpha,
                   from.out.getPixelPointer(a, y), b - a);
    };
    if (!blit)
        composeRun(spanFrom, spanTo, spectrogram);
    else if (y < from.blitArea.getY() || y >= from.blitArea.getBottom())
        composeRun(spanFrom, spanTo, false);
    else
    {
        // Outside the blitted view no spectrogram.
        const int a = juce::jlimit(spanFrom, spanTo, from.blitArea.getX());
        const int b = juce::jlimit(spanFrom, spanTo, from.blitArea.getRight());
        composeRun(spanFrom, a, false);
        composeRun(a, b, true);
        composeRun(b, spanTo, false);
    }
    // Top over the span where it shows.
    for (int r = topRunStart[(size_t)y]; r < topRunStart[(size_t)y + 1]; ++r)
    {
        const auto& run = topRuns[(size_t)r];
        const int a = juce::jmax(run.from, spanFrom), b = juce::jmin(run.to, spanTo);
        if (a >= b)
            continue;
        if (run.offset < 0)
            colourOverRow(run.colour, from.out.getPixelPointer(a, y), b - a);
        else
            topOverRow(reinterpret_cast<const juce::uint8*>(topPixels.data() + run.offset +
                                                            (a - run.from)),
                       from.out.getPixelPointer(a, y), b - a);
    }
}

void CV_LIVE_LAYERS::composeFrame(juce::RectangleList<int>* areas)
{
    markRecomposedRows();
    const int tiles = tileCount();
    const juce::Image::BitmapData below(live, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out(frame, juce::Image::BitmapData::writeOnly);
    const bool blit = spectrogram && spectroBlit;
    // Without a spectrogram nothing reads it: live stands in.
    const juce::Image::BitmapData spectrogramData(
        !spectrogram ? live : (blit ? spectroView : spectro), juce::Image::BitmapData::readOnly);
    // Where the blitted view lies.
    const auto blitArea =
        blit ? juce::Rectangle<int>(spectroAt.x, spectroAt.y, spectroView.getWidth(),
                                    spectroView.getHeight())
                   .getIntersection({0, 0, width, height})
             : juce::Rectangle<int>();
    const FRAME_SOURCES sources{below, out, spectrogramData, blit, blitArea};
    std::fill(stripFrom.begin(), stripFrom.end(), 0);
    std::fill(stripTo.begin(), stripTo.end(), 0);
    // What changed is gathered as strips a tile wide, each tile's rows joined over gaps of fewer
    // rows than stripGap, and also as bands of rows across the width, joined over gaps of fewer
    // rows than bandGap.
    constexpr int stripGap = 32, bandGap = 16;
    strips.clearQuick();
    bands.clearQuick();
    auto closeStrip = [this](int t)
    {
        const int x = t * tileColumns;
        strips.add({x, stripFrom[(size_t)t], juce::jmin(tileColumns, width - x),
                    stripTo[(size_t)t] - stripFrom[(size_t)t]});
    };
    juce::Rectangle<int> band;
    for (int y = 0; y < height; ++y)
    {
        int rowFrom = width, rowTo = 0;
        // Spans of a row, joined where only a few pixels lie between them.
        int spanFrom = 0, spanTo = -width;
        auto* masks = rowMasks.data() + (size_t)(y * tiles);
        for (int t = 0; t < tiles; ++t)
        {
            const auto bits = masks[t];
            if (bits == 0)
                continue;
            masks[t] = 0;
            if (stripTo[(size_t)t] == 0 || y - stripTo[(size_t)t] >= stripGap)
            {
                if (stripTo[(size_t)t] != 0)
                    closeStrip(t);
                stripFrom[(size_t)t] = y;
            }
            stripTo[(size_t)t] = y + 1;
            const int first = __builtin_ctzll(bits), last = 63 - __builtin_clzll(bits);
            const int from = t * tileColumns + first, to = t * tileColumns + last + 1;
            rowFrom = juce::jmin(rowFrom, from);
            rowTo = to;
            if (from - spanTo > 8)
            {
                composeSpan(sources, y, spanFrom, spanTo);
                spanFrom = from;
            }
            spanTo = to;
        }
        composeSpan(sources, y, spanFrom, spanTo);
        if (rowTo <= rowFrom)
            continue;
        if (!band.isEmpty() && y - band.getBottom() < bandGap)
            band = band.getUnion({rowFrom, y, rowTo - rowFrom, 1});
        else
        {
            if (!band.isEmpty())
                bands.add(band);
            band = {rowFrom, y, rowTo - rowFrom, 1};
        }
    }
    if (!band.isEmpty())
        bands.add(band);
    for (int t = 0; t < tiles; ++t)
        if (stripTo[(size_t)t] != 0)
            closeStrip(t);
    if (areas != nullptr)
        collectChangedAreas(*areas);
}

void CV_LIVE_LAYERS::collectChangedAreas(juce::RectangleList<int>& areas)
{
    // What changed, as few rectangles (the renderer copies a row of each rectangle at a time,
    // and each costs the host a copy to the screen) and small: in strips a tile wide, each
    // joined to one ending where it begins when that costs fewer pixels than a tile's width per
    // row it saves; or in those bands where they cover less.
    auto area = [](const juce::Rectangle<int>& r) { return (int64_t)r.getWidth() * r.getHeight(); };
    std::sort(strips.begin(), strips.end(),
              [](const juce::Rectangle<int>& a, const juce::Rectangle<int>& b)
              { return a.getX() != b.getX() ? a.getX() < b.getX() : a.getY() < b.getY(); });
    joined.clearQuick();
    for (const auto& r : strips)
    {
        int best = -1;
        int64_t bestWaste = (int64_t)tileColumns * r.getHeight() + 1;
        for (int i = 0; i < joined.size(); ++i)
        {
            const auto& j = joined.getReference(i);
            const auto waste = area(j.getUnion(r)) - area(j) - area(r);
            if (j.getRight() == r.getX() && waste < bestWaste)
            {
                best = i;
                bestWaste = waste;
            }
        }
        if (best < 0)
            joined.add(r);
        else
            joined.getReference(best) = joined.getReference(best).getUnion(r);
    }
    int64_t stripArea = 0, bandArea = 0;
    for (const auto& r : joined)
        stripArea += area(r);
    for (const auto& r : bands)
        bandArea += area(r);
    for (const auto& r : bandArea < stripArea ? bands : joined)
        areas.addWithoutMerging(r);
}
