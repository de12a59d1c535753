/*
 * Draws the recent audio history in data->scopeHistory across one loop of the host or Hz clock,
 * through an offscreen image made at the display's physical pixel scale. Each paint runs readLoop
 * to snapshot the loop length and zoom. chooseDirtyArea then picks the strip between the previous
 * and current write positions, or the whole panel. Only that strip is redrawn into the image:
 * grid, quarter marks, traces, border and gradient. The image is then drawn scaled back down, with
 * the transport line on top. Below one sample per pixel a trace is a path, and at one or more it
 * is per-column minima and maxima written straight into the image by columnRaster.
 * repaintNewAudio, called by the refresh, asks for the area that chooseDirtyArea accumulated since
 * the last request.
 */
#include "editor/scope.h"
#include "basics/numeric.h"
#include "basics/roles.h"
#include "editor/scope_colours.h"

#include <cmath>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr int lastHistoryIndex = SCOPE::historyLength - 1;

// The history index of a position: its integer part when that lies inside the history, else
// the last index (NaN included).
int historyIndex(double position)
{
    // (int) truncates toward zero, so -0.5 gives 0 and 12.7 gives 12. NaN fails both comparisons.
    if (position > -1.0 && position < (double)SCOPE::historyLength)
        return (int)position;
    return lastHistoryIndex;
}

int limitIndex(int index)
{
    return juce::jlimit(0, lastHistoryIndex, index);
}

float sampleAt(const SCOPE_SAMPLE* channel, int index)
{
    return channel[index].load(relaxed);
}

float finiteOrZero(float v)
{
    // Turns NaN and infinities into 0 before they reach a coordinate.
    return std::isfinite(v) ? v : 0.0f;
}

// Pixel positions are computed in floating point and held near the scope before truncation.
int truncatePixel(double x, int extent)
{
    // With an extent of 100, positions are held to -264..364, and NaN becomes 0.
    const double limit = 2.0 * extent + 64.0;
    if (std::isnan(x))
        return 0;
    return (int)juce::jlimit(-limit, (double)extent + limit, x);
}

juce::Colour complementOf(juce::Colour c)
{
    // Turns the hue half a circle: 0.8 becomes 0.3, and saturation, brightness and alpha are kept.
    return juce::Colour(std::fmod(c.getHue() + 0.5f, 1.0f), c.getSaturation(), c.getBrightness(),
                        c.getAlpha());
}

juce::Colour withFillAlpha(juce::Colour c)
{
    return c.withAlpha(scopeColours::fillAlpha);
}

// The n samples of a min/max column from index q on (within the history), in the order the
// zigzag visits them: the extreme the samples go away from, then the one they go toward.
std::pair<float, float> columnExtremes(const SCOPE_SAMPLE* channel, int q, int n)
{
    // Only the first sample is made finite; it seeds all four running extremes.
    const float first = finiteOrZero(sampleAt(channel, q));
    const int last = juce::jmin(q + n - 1, lastHistoryIndex);
    // Two interleaved runs without branches: on noise, which way each sample goes is a coin
    // toss, and a single run waits on every comparison.
    float lo0 = first, hi0 = first, lo1 = first, hi1 = first;
    int i = q + 1;
    // The loop takes samples in pairs while two remain, and the odd one left over is handled after
    // it. With n 1, last equals q and both are skipped.
    for (; i + 1 <= last; i += 2)
    {
        const float v0 = sampleAt(channel, i), v1 = sampleAt(channel, i + 1);
        lo0 = v0 < lo0 ? v0 : lo0;
        hi0 = v0 > hi0 ? v0 : hi0;
        lo1 = v1 < lo1 ? v1 : lo1;
        hi1 = v1 > hi1 ? v1 : hi1;
    }
    if (i <= last)
    {
        const float v = sampleAt(channel, i);
        lo0 = v < lo0 ? v : lo0;
        hi0 = v > hi0 ? v : hi0;
    }
    const float low = juce::jmin(lo0, lo1), high = juce::jmax(hi0, hi1);
    // With a first sample of 0.1, a maximum of 0.5 and a minimum of -0.2, the first sample is
    // below the maximum, so the pair is (-0.2, 0.5). When the first sample is itself the maximum,
    // the pair is (maximum, minimum).
    return first < high ? std::pair{low, high} : std::pair{high, low};
}
} // namespace

SCOPE::SCOPE()
{
    setOpaque(true);
    setTitle("Scope");
    // The scope takes no clicks, and neither do its children.
    setInterceptsMouseClicks(false, false);
    tracePath.preallocateSpace(reservedPathValues);
    dots.ensureStorageAllocated(reservedDots);
    refLineColour = juce::Colour(scopeColours::fullScaleLine);
}

void SCOPE::attach(DATA_MANAGER& dm, ZOOM_H& curveZoomBar)
{
    data = &dm;
    zoomBar = &curveZoomBar;
}

void SCOPE::resized()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    width = getWidth();
    height = getHeight();
    bounds = {0, 0, width, height};
    gradient = juce::ColourGradient(
        juce::Colour(scopeColours::gradientTop), 0.0f, (float)bounds.getY(),
        juce::Colour(scopeColours::gradientBottom), 0.0f, (float)(bounds.getY() + height), false);
    // The image is made here only once data is attached; otherwise matchImageScale makes it when
    // the scale changes.
    if (data != nullptr)
        createImage();
}

void SCOPE::createImage()
{
    // The image holds the logical size times the scale: 400 by 200 at 1.5 gives 600 by 300.
    const int w = juce::roundToInt((float)width * imageScale);
    const int h = juce::roundToInt((float)height * imageScale);
    // A panel of no size has no picture; paint then only fills.
    scopeImage = w > 0 && h > 0 ? juce::Image(juce::Image::RGB, w, h, true, juce::NativeImageType())
                                : juce::Image();
    columnRaster.reserve(width + 2 * contextColumns, scopeImage.getHeight());
    // Makes the next chooseDirtyArea redraw the whole panel, since the new image is blank.
    imageIsNew = true;
}

void SCOPE::matchImageScale(float physicalScale)
{
    // Ignores scales that are zero, negative or NaN, and changes under 0.001, so the image is not
    // rebuilt every paint.
    if (!(physicalScale > 0.0f) || std::abs(physicalScale - imageScale) < 0.001f)
        return;
    imageScale = physicalScale;
    createImage();
}

const TCLOCK& SCOPE::scopeClock() const
{
    const bool hz = data->scopeSettings.hzMode.load(relaxed);
    // Hz mode reads the scope's own clock; otherwise it reads the host clock.
    return data->clocks.clocks[(size_t)(hz ? clock_role::scopeHz : clock_role::host)];
}

void SCOPE::readLoop()
{
    // One snapshot per paint, so historyX and loopIsDrawable agree throughout it.
    loopSamples = scopeClock().cycleSamples.load(relaxed);
    zoomStart = data->scopeZoom.start;
    zoomEnd = data->scopeZoom.end;
}

bool SCOPE::loopIsDrawable() const
{
    return std::isfinite(loopSamples) && loopSamples > 0.0 && std::isfinite(zoomStart) &&
           std::isfinite(zoomEnd) && zoomEnd > zoomStart;
}

double SCOPE::historyX(int index) const
{
    // An index becomes a fraction of the loop, then a fraction of the zoom window, then pixels. A
    // loop of 1000 samples, a zoom of 0 to 0.5 and a width of 400 put index 250 at 0.25, then 0.5,
    // then 200. NaN goes far off the left.
    const double x = ((index / loopSamples) - zoomStart) / (zoomEnd - zoomStart) * width;
    const double limit = 2.0 * width + 64.0;
    if (std::isnan(x))
        return -limit;
    return juce::jlimit(-limit, (double)width + limit, x);
}

void SCOPE::paint(juce::Graphics& g)
{
    if (data == nullptr)
    {
        g.fillAll(juce::Colour(scopeColours::background));
        return;
    }
    // Read at every paint, so moving to a screen with another scale rebuilds the image.
    matchImageScale(g.getInternalContext().getPhysicalPixelScaleFactor());
    if (!scopeImage.isValid())
    {
        g.fillAll(juce::Colour(scopeColours::background));
        return;
    }

    // One reading of the switches for the whole paint.
    const bool optimised = data->optiRepaint.load(relaxed);
    readLoop();
    chooseDirtyArea(optimised);
    {
        juce::Graphics image(scopeImage);
        if (imageScale != 1.0f)
            image.addTransform(juce::AffineTransform::scale(imageScale));
        if (optimised)
            image.reduceClipRegion(dirtyArea);
        image.setColour(juce::Colour(scopeColours::background));
        image.fillRect(bounds);
        paintDbGrid(image);
        paintQuarterMarks(image);
        paintTraces(image);
        image.setColour(juce::Colour(scopeColours::border));
        image.drawRoundedRectangle(bounds.toFloat(), 8.0f, 4.0f);
        if (data->useGradients.load(relaxed))
        {
            image.setGradientFill(gradient);
            image.fillRect(bounds);
        }
    }

    if (!g.isClipEmpty())
    {
        if (imageScale == 1.0f)
            g.drawImageAt(scopeImage, 0, 0);
        else
            g.drawImageTransformed(scopeImage, juce::AffineTransform::scale(1.0f / imageScale));
    }
    // Drawn on the panel, not into the image, so the line never stays in the picture.
    paintTransportLine(g, optimised);
}

void SCOPE::chooseDirtyArea(bool optimised)
{
    const int now = data->scopeWriteIndex.load(relaxed);
    // Reading the flag clears it, so one request gives one full redraw.
    const bool full = takeFlag(data->scopeFullRepaint) || imageIsNew;
    imageIsNew = false;
    stripOffScreen = false;
    if (!optimised)
    {
        dirtyArea = scopeDirtyArea = unshownArea = bounds;
        return;
    }

    // From the previous write position to the current one, with two pixels of margin.
    const double xPrev = historyX(scopePrevWriteIndex);
    const double xNow = historyX(now);
    // The transport line goes where writing had reached before this paint.
    transportX = (int)xPrev;
    // The strip spans both positions with 2 pixels on each side: 100.4 and 110.7 give x 98, 14
    // wide.
    const int left = juce::jmin((int)(xPrev - 2.0), (int)(xNow + 2.0));
    juce::Rectangle<int> area(left, bounds.getY(), (int)(xNow + 2.0) - left, bounds.getHeight());
    // Compared unsigned, so a negative index counts as larger than any other and forces the whole
    // panel.
    const bool wrapped = (unsigned)scopePrevWriteIndex > (unsigned)now;
    // A loop of under one beat, or a loop that cannot be drawn, repaints everything.
    if (wrapped || full || scopeClock().cycleBeats.load(relaxed) < 1.0 || !loopIsDrawable())
        area = bounds;
    scopePrevWriteIndex = now;

    // Off-screen only when both edges lie past the same side. The strip then shrinks to one pixel
    // at the origin, and paintTraces skips the traces.
    const bool leftOfView = area.getX() < 0 && area.getRight() < 0;
    const bool rightOfView = area.getX() > width && area.getRight() > width;
    if (leftOfView || rightOfView)
    {
        area = {0, 0, 1, 1};
        stripOffScreen = true;
    }
    dirtyArea = scopeDirtyArea = area;
    // An off-screen strip changes nothing visible; its pixel only keeps the refresh asking for
    // the paints that look for new audio.
    if (!stripOffScreen || unshownArea.isEmpty())
        unshownArea = unshownArea.getUnion(area);
}

void SCOPE::repaintNewAudio()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (data == nullptr)
        return;
    // The whole panel is repainted when a full repaint is pending or optimisation is off.
    const bool whole =
        data->scopeFullRepaint.load(relaxed) != 0 || !data->optiRepaint.load(relaxed);
    repaint(whole ? bounds : unshownArea);
    // The paint this asks for shows all of it; what that paint draws is shown next time.
    unshownArea = {};
}

void SCOPE::paintDbGrid(juce::Graphics& g)
{
    const double a = height * 0.5;
    const double s = data->scopeSettings.scale;
    constexpr double levels[] = {0.0, -3.0, -6.0, -9.0, -12.0, -144.0};
    auto colour = juce::Colour(scopeColours::dbGrid);
    for (const double db : levels)
    {
        // The dB level as a gain, mirrored above and below the centre: at a height of 200 and
        // scale 1, -6 dB (gain about 0.501) gives rows 49 and 150, and -144 dB lands by the
        // centre.
        const double k = std::pow(10.0, db / 20.0);
        g.setColour(colour);
        g.fillRect(0, truncatePixel(a - a * k * s, height), width, 1);
        g.fillRect(0, truncatePixel(a + (height - a) * k * s, height), width, 1);
        // Each lower level is fainter.
        colour = colour.withAlpha(
            (juce::uint8)juce::jmin(juce::roundToInt(0.7 * (double)colour.getAlpha()), 255));
    }
    g.setColour(juce::Colour(scopeColours::centreLine));
    g.fillRect(0, truncatePixel(a, height), width, 1);
}

void SCOPE::paintQuarterMarks(juce::Graphics& g)
{
    // Skipped when the panel is 10 rows or less, or the zoom window is empty or NaN.
    if (height - 5 <= 5 || !(zoomEnd > zoomStart))
        return;
    g.setColour(juce::Colour(scopeColours::quarterMark));
    for (const double t : {0.25, 0.5, 0.75})
    {
        // Marks fall at quarters of the loop through the zoom: with a zoom of 0 to 0.5 and a width
        // of 400, 0.25 lands at 200 and 0.75 at 600, off the panel.
        const float fraction = (float)((t - zoomStart) / (zoomEnd - zoomStart));
        g.fillRect(truncatePixel((double)(fraction * (float)width), width), 5, 1, height - 10);
    }
}

void SCOPE::paintTransportLine(juce::Graphics& g, bool optimised)
{
    const auto& settings = data->scopeSettings;
    const auto& host = data->clocks.clocks[(size_t)clock_role::host];
    // Shown only for the host clock, with showTransport on, not in Hz mode and with a loop of at
    // least one beat.
    if (!settings.showTransport || host.cycleBeats.load(relaxed) < 1.0 ||
        settings.hzMode.load(relaxed))
        return;
    int x = transportX;
    if (!optimised)
    {
        readLoop();
        // When optimisation is off, chooseDirtyArea returns before tracking the write position, so
        // it is computed and advanced here.
        x = loopIsDrawable() ? (int)historyX(scopePrevWriteIndex) : 0;
        scopePrevWriteIndex = data->scopeWriteIndex.load(relaxed);
    }
    g.setColour(juce::Colour(scopeColours::transportLine));
    g.fillRect(x, 0, 1, height);
}

void SCOPE::paintTraces(juce::Graphics& g)
{
    // Nothing new is visible, or no loop to draw.
    if (stripOffScreen || !loopIsDrawable())
        return;
    resetTraceStyle();
    paintSignalTraces(g);
    paintEnvelopeTraces(g);
}

void SCOPE::resetTraceStyle()
{
    const auto& settings = data->scopeSettings;
    // Copies this paint's loop, zoom and scale into the trace state and restores the default
    // style. The sum section's lack of fill and the dynamics trace's lack of stroke therefore do
    // not carry into the next paint.
    traceCycleSamples = loopSamples;
    traceZoomSize = data->scopeZoom.size;
    traceZoomOffset = data->scopeZoom.offset;
    traceScale = settings.scale;
    traceTop = 0;
    traceBottom = height;
    traceWidth = width;
    strokeColour = juce::Colour(scopeColours::traceMain);
    fillColour = withFillAlpha(juce::Colour(scopeColours::traceMain));
    drawStroke = drawFill = true;
    strokeThickness = 1.25f;
    refLineColour = juce::Colour(scopeColours::fullScaleLine);
}

void SCOPE::paintSignalTraces(juce::Graphics& g)
{
    const auto& settings = data->scopeSettings;
    // An out-of-range choice is clamped to a valid mode.
    const int mode = juce::jlimit(0, scope_chan_mode::count - 1, settings.chanChoice);
    const bool pair = mode == scope_chan_mode::leftRight || mode == scope_chan_mode::midSide;
    // A section's channels run left, right, mid, side, as the single modes do: a single mode is
    // its channel's offset in the section.
    const int firstOffset = mode == scope_chan_mode::leftRight ? scope_chan_mode::left
                            : mode == scope_chan_mode::midSide ? scope_chan_mode::mid
                                                               : mode;
    const int secondOffset =
        mode == scope_chan_mode::leftRight ? scope_chan_mode::right : scope_chan_mode::side;
    const auto& history = data->scopeHistory;

    // One section (main, sum or side-chain): one trace, or the pair's two, the second in the
    // complementary colour.
    auto drawSection = [&](int firstChannel, juce::Colour colour, juce::Colour fill)
    {
        strokeColour = colour;
        fillColour = fill;
        paintTrace(g, history[firstChannel + firstOffset], false);
        if (!pair)
            return;
        strokeColour = complementOf(colour);
        fillColour = fill;
        paintTrace(g, history[firstChannel + secondOffset], false);
    };

    // Sections go main, sum, then side-chain. Sum and side-chain are drawn only while a side-chain
    // is available.
    if (settings.showMain)
        drawSection(scope_channel::mainLeft, juce::Colour(scopeColours::traceMain),
                    withFillAlpha(juce::Colour(scopeColours::traceMain)));
    if (!data->sidechainAvailable.load(relaxed))
        return;
    if (settings.showSum)
    {
        // Sum draws without fill, and side-chain turns fill back on.
        drawFill = false;
        drawSection(scope_channel::sumLeft, juce::Colour(scopeColours::traceSum),
                    withFillAlpha(juce::Colour(scopeColours::traceSum)));
    }
    if (settings.showSc)
    {
        drawFill = true;
        drawSection(scope_channel::scLeft, juce::Colour(scopeColours::traceSidechain),
                    withFillAlpha(juce::Colour(scopeColours::traceSidechain)));
    }
}

void SCOPE::paintEnvelopeTraces(juce::Graphics& g)
{
    const int shown = data->currentCurveIndex;
    const bool dynamics =
        shown == curve_role::dyna && data->curves[curve_role::dyna].isOn.load(relaxed);
    if (!data->lfos.visualizeEnv.load(relaxed) && !dynamics)
        return;
    const auto& history = data->scopeHistory;
    // The veil dims everything drawn so far, so the envelope stands out.
    g.setColour(juce::Colour(scopeColours::envelopeVeil));
    g.fillRect(bounds);
    const juce::Colour sc(scopeColours::traceSidechain);
    // The envelope takes its own hue with the side-chain colour's saturation, brightness and
    // alpha.
    const auto envelope = juce::Colour(scopeColours::envelopeHue, sc.getSaturation(),
                                       sc.getBrightness(), sc.getAlpha());
    fillColour = withFillAlpha(envelope);
    if (curve_role::isLfo(shown))
    {
        drawFill = true;
        strokeColour = envelope;
        paintTrace(g, history[scope_channel::triggerEnvelope], false);
    }
    if (dynamics)
    {
        // The dynamics level is filled up from the bottom of the span, without a stroke.
        drawStroke = false;
        drawFill = true;
        strokeColour = envelope;
        paintTrace(g, history[scope_channel::dynaLevel], true);
    }
}

float SCOPE::traceY(float value) const
{
    // At scale 1, -1 maps to traceBottom and +1 to traceTop: with a top of 0 and a bottom of 200,
    // 0.5 gives 1.5 * -200 * 0.5 + 200 = 50. NaN maps to the middle.
    const float y =
        (value * traceScale + 1.0f) * (float)(traceTop - traceBottom) * 0.5f + (float)traceBottom;
    const float limit = 2.0f * (float)height + 64.0f;
    if (std::isnan(y))
        return (float)(traceTop + traceBottom) * 0.5f;
    return juce::jlimit(-limit, (float)height + limit, y);
}

bool SCOPE::buildTrace(const SCOPE_SAMPLE* channel, bool baselineAtBottom)
{
    tracePath.clear();
    dots.clear();
    columnsMode = false;
    columnRaster.setColumns(0, 0);
    // Traces cover only the dirty strip within the panel.
    traceX0 = juce::jmax(dirtyArea.getX(), 0);
    traceXEnd = juce::jmin(dirtyArea.getRight(), width);
    if (traceXEnd <= traceX0 || traceWidth <= 0 || !std::isfinite(traceCycleSamples) ||
        !(traceCycleSamples > 0.0))
        return false;

    // A loop of 48000 samples, a zoom size of 0.5 and a width of 400 give 60 samples per pixel, so
    // columns are used. The value is capped at maxSamplesPerPixel.
    const double spp =
        juce::jmin(traceCycleSamples * traceZoomSize / traceWidth, maxSamplesPerPixel);
    const double start = traceCycleSamples * traceZoomOffset;
    if (!(spp > 0.0) || !std::isfinite(start))
        return false;
    samplesPerPixel = spp;
    // Dots appear only at four or more pixels per sample.
    dotsMode = spp < 0.25;

    const float centre = (float)(traceTop + traceBottom) * 0.5f;
    const int halfSpan = truncatePixel((traceBottom - traceTop) * 0.5 * traceScale, height);
    // The dynamics level fills up from the bottom of the full-scale span; other traces fill to the
    // centre.
    traceBaseY = baselineAtBottom ? centre + (float)halfSpan : centre;

    columnsMode = spp >= 1.0;
    if (columnsMode)
        buildColumns(channel, spp, start);
    else
        buildPath(channel, spp, start);
    return true;
}

// A sample per pixel or more: each column's extremes, in the order the zigzag through them
// visits them, for the strip and a few columns either side.
void SCOPE::buildColumns(const SCOPE_SAMPLE* channel, double spp, double start)
{
    const int first = juce::jmax(traceX0 - contextColumns, 0);
    const int end = juce::jmin(traceXEnd + contextColumns, width);
    columnRaster.setColumns(first, end - first);
    // Each column covers spp samples, rounded up: 60 gives 60, and 2.5 gives 3.
    const int n = (int)std::ceil(spp);
    float* firstY = columnRaster.firstY();
    float* secondY = columnRaster.secondY();
    for (int i = 0; i < columnRaster.columnCount(); ++i)
    {
        const auto [a, b] = columnExtremes(channel, historyIndex((first + i) * spp + start), n);
        firstY[i] = traceY(a);
        secondY[i] = traceY(b);
    }
}

// Zoomed in (under a sample per pixel): a Catmull-Rom curve through the samples, blended
// toward their peaks, with a dot on each sample when zoomed in very far.
void SCOPE::buildPath(const SCOPE_SAMPLE* channel, double spp, double start)
{
    // From the smooth curve (at 0.125 samples per pixel and below) to the sample peaks (0.75).
    const float blend = (float)clamp01((spp - 0.125) / 0.625);
    tracePath.startNewSubPath(
        (float)traceX0,
        traceY(finiteOrZero(sampleAt(channel, historyIndex(traceX0 * spp + start)))));
    for (int x = traceX0; x < traceXEnd; ++x)
    {
        const double p = x * spp + start;
        const float pf = (float)p;
        // k and t come from the position as a float. The neighbours p0 to p3 are clamped to the
        // ends of the history.
        const int k = historyIndex((double)pf);
        const float t = clamp01(pf - (float)k);
        const float p0 = sampleAt(channel, limitIndex(k - 1));
        const float p1 = sampleAt(channel, k);
        const float p2 = sampleAt(channel, limitIndex(k + 1));
        const float p3 = sampleAt(channel, limitIndex(k + 2));
        const float smooth = p1 + 0.5f * t *
                                      ((p2 - p0) + t * ((2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) +
                                                        t * (3.0f * (p1 - p2) + p3 - p0)));
        const int q = historyIndex(p);
        const float a = sampleAt(channel, q);
        const float b = sampleAt(channel, limitIndex(q + 1));
        // Of the two samples, this takes the one with the larger magnitude, with ties going to the
        // positive one: 0.3 and -0.5 give -0.5.
        const float peak =
            juce::jmin(a, b) >= -juce::jmax(a, b) ? juce::jmax(a, b) : juce::jmin(a, b);
        const float v = peak * blend + smooth * (1.0f - blend);
        // A pixel gets a dot when its position is within spp of a sample's start, so only the
        // first pixel on each sample draws one.
        if (dotsMode && spp >= p - q)
        {
            dot.setPosition(x - 1, (int)traceY(a) - 1);
            dots.addWithoutMerging(dot);
        }
        tracePath.lineTo((float)x, traceY(v));
    }
}

// Straight into the picture: the framework's renderer would sort the nearly upright zigzag's
// crossings of every row (see TRACE_RASTER).
void SCOPE::paintColumns(juce::Colour colour)
{
    TRACE_RASTER::Style style;
    style.stroke = colour;
    style.fill = fillColour;
    style.thickness = strokeThickness;
    style.baselineY = traceBaseY;
    style.drawStroke = drawStroke;
    style.drawFill = drawFill;
    // Writes into the image directly, outside the Graphics clip; the columns are limited to
    // traceX0..traceXEnd.
    const juce::Image::BitmapData pixels(scopeImage, juce::Image::BitmapData::readWrite);
    columnRaster.paint(pixels, imageScale, traceX0, traceXEnd, style);
}

void SCOPE::paintTrace(juce::Graphics& g, const SCOPE_SAMPLE* channel, bool baselineAtBottom)
{
    // The +-full-scale levels.
    const double centre = (traceTop + traceBottom) * 0.5;
    // The full-scale lines are drawn before building, so they appear even when no trace can be
    // built.
    const int halfSpan = truncatePixel((traceBottom - traceTop) * 0.5 * traceScale, height);
    g.setColour(refLineColour);
    g.fillRect(0, truncatePixel(centre - halfSpan, height), width, 1);
    g.fillRect(0, truncatePixel(centre + halfSpan, height), width, 1);

    if (!buildTrace(channel, baselineAtBottom))
        return;

    // Full brightness up to 32 samples per pixel, half at 1024.
    const float dimming = juce::jmin(2.0f / (float)std::pow(samplesPerPixel, 0.2), 1.0f);
    const auto colour = strokeColour.withMultipliedBrightness(dimming);
    if (dotsMode)
    {
        g.setColour(colour);
        g.fillRectList(dots);
    }
    if (g.isClipEmpty())
        return;
    // Columns are painted by columnRaster, so the path-based stroke and fill below are skipped.
    if (columnsMode)
    {
        paintColumns(colour);
        return;
    }
    if (tracePath.isEmpty())
        return;
    if (drawStroke)
    {
        g.setColour(colour);
        g.strokePath(tracePath, juce::PathStrokeType(strokeThickness, juce::PathStrokeType::mitered,
                                                     juce::PathStrokeType::butt));
    }
    if (drawFill)
    {
        // The fill closes the path down to the baseline only after the stroke, so the stroke has
        // no closing edges. buildTrace clears the path at the next trace.
        tracePath.lineTo((float)traceXEnd, traceBaseY);
        tracePath.lineTo((float)traceX0, traceBaseY);
        tracePath.closeSubPath();
        g.setColour(fillColour);
        g.fillPath(tracePath);
    }
}
