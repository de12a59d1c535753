// How the curve editor paints itself: background, the module's grid, the analysis displays, the
// mouse-position text, the curve (full amount and as applied), points and hover marks, the
// transfer curves' peak and meters, selection, segment highlight, the LFO play head and the
// overlays. Positions through the zoom are those of the mapping (cv_editor.cpp).
//
// Where nothing under the curve's area moves by itself (no spectrum display), the layers up to
// that area are kept as a picture and redrawn only when what they show changed; the per-frame
// refresh then repaints only the play head, trail, meters and readout. Filling the translucent
// area pixel by pixel is most of the cost of a paint.

#include "kit/cv_editor.h"
#include "core/data_manager.h"
#include "kit/cv_editor_colours.h"
#include "kit/fitted_label.h"
#include "kit/kit_fonts.h"
#include "kit/cv_live_layers.h"

#include <cmath>

namespace
{
using juce::Colour;

// Alpha of a translucent area that follows the effective amount: min(255, round(k |a|)).
juce::uint8 amountAlpha(float k, float amount)
{
    // Takes the magnitude, so a negative amount tints as strongly as a positive one. With k = 64:
    // an amount of 0.5 gives 32, and an amount of -5 gives 320, which is capped to 255.
    return (juce::uint8)juce::jmin(255, juce::roundToInt(k * std::abs(amount)));
}

Colour withAlpha(juce::uint32 rgb, juce::uint8 alpha)
{
    return Colour(rgb).withAlpha(alpha);
}

bool isPeriodic(int type)
{
    return isPeriodicSegType(type);
}

juce::String decibels(double linear, int decimals)
{
    // Converts a linear level to decibels: 0.5 gives about -6.02 and 1 gives 0. A level of 0 makes
    // log10 return negative infinity.
    return juce::String(20.0 * std::log10(linear), decimals);
}

// Caps the lines a corrupt grid count could ask for; far more than a pixel apart anyway.
constexpr int maxGridLines = 1024;

// The fixed texts, made once.
const juce::String drawModeText{"Draw mode"};
const juce::String engineOffText{"engine off"};
const juce::String clearMarkText{"X"};
} // namespace

float CV_EDITOR::neutralLevel() const
{
    // The screen height fraction, measured from the top, that mixedY blends towards as the amount
    // falls to zero. Correlation rests on the bottom edge, the LFOs on the top edge, and every
    // other module on the middle line.
    switch (currentModule())
    {
    case curve_role::corr:
        return 1.0f;
    case curve_role::lfo1:
    case curve_role::lfo2:
        return 0.0f;
    default:
        return 0.5f;
    }
}

float CV_EDITOR::mixedY(float screenX, float screenY, float amount) const
{
    const float h = (float)height;
    // Transfer curves blend towards the diagonal from the bottom-left corner (y = h at x = 0) to
    // the top-right corner (y = 0 at x = w). Example: amount 0.25 at x = w/2 gives 0.75·h/2 +
    // 0.25·screenY. The jmax keeps a zero width from dividing by zero.
    if (curve_role::isTransfer(currentModule()))
        return (1.0f - amount) * h * (1.0f - screenX / (float)juce::jmax(1, width)) +
               amount * screenY;
    // This is linear in the amount, so 0 gives the neutral level and 1 gives the curve's own y.
    // Amounts outside 0..1 extrapolate past them.
    return (1.0f - amount) * neutralLevel() * h + amount * screenY;
}

void CV_EDITOR::paintBackground(juce::Graphics& g)
{
    // The rounded background: plain rectangles, and the rounded shape (over the edge colour it
    // leaves showing) only within the four corners. Rendered across the whole area, the rounded
    // shape costs a large share of a full paint.
    g.setColour(Colour(cvColours::background));
    // The corners that hold the rounding: the framework limits it to half the width across and
    // half the height down, each on its own (rounded up here to whole pixels).
    const int cornerW = juce::jmin(cornerSize, (bounds.getWidth() + 1) / 2);
    // Example: a cornerSize of 8 on a 10-pixel-wide area gives (10 + 1) / 2 = 5, so the corner
    // cells are 5 wide.
    const int cornerH = juce::jmin(cornerSize, (bounds.getHeight() + 1) / 2);
    // The full-height middle band between the two corner columns.
    g.fillRect(bounds.reduced(cornerW, 0));
    // The left column, less its top and bottom corner cells.
    g.fillRect(bounds.withWidth(cornerW).reduced(0, cornerH));
    g.fillRect(bounds.withLeft(bounds.getRight() - cornerW).reduced(0, cornerH));
    // Each of the four corner cells is clipped on its own. It is first filled with the edge
    // colour, then the rounded shape is drawn over it, so only the part outside the rounding keeps
    // the edge colour. The saved state drops the clip before the next corner.
    for (const int x : {bounds.getX(), bounds.getRight() - cornerW})
        for (const int y : {bounds.getY(), bounds.getBottom() - cornerH})
        {
            const juce::Graphics::ScopedSaveState cornerOnly(g);
            const juce::Rectangle<int> corner(x, y, cornerW, cornerH);
            g.reduceClipRegion(corner);
            g.setColour(Colour(cvColours::backgroundEdge));
            g.fillRect(corner);
            g.setColour(Colour(cvColours::background));
            g.fillRoundedRectangle(bounds.toFloat(), (float)cornerSize);
        }
}

juce::AffineTransform CV_EDITOR::contentTransform() const
{
    // Shrinks the content to 99% and centres it, leaving a 0.5% margin on each side. Example: at
    // width 400, x = 0 maps to 2 and x = 400 maps to 398. The kept picture, the direct paint and
    // collectMovingAreas all use this same transform, so the repainted areas line up with what was
    // drawn.
    return juce::AffineTransform::scale(0.99f).translated(0.005f * (float)width,
                                                          0.005f * (float)height);
}

void CV_EDITOR::paint(juce::Graphics& g)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (data == nullptr || !isLaidOut())
    {
        paintBackground(g);
        return;
    }
    // A MIDI program switch may load the curves on the audio thread; it only tries this lock.
    const juce::ScopedLock hold(data->pgm.stateLock);
    // With no curve bound there is nothing but the background to show.
    if (!bindCurve())
    {
        paintBackground(g);
        return;
    }

    const int module = currentModule();
    // Only the correlation module with side-chain analysis switched on counts as the side-chain
    // view. In that view the curve, the points and their fill are left out.
    const bool sideChainView =
        module == curve_role::corr && data->corro.analyseSc.load(std::memory_order_relaxed);
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The short-circuit matters here. stillLayersKeepChanging rewrites probeKey, lastPaintKey and
    // changedPaints, so it runs at most once per paint and before probeKey is compared below.
    // Without a picture mode or a usable pixel scale, the direct paint is used.
    const bool kept =
        keepsPicture && scale > 0.0f && !stillLayersKeepChanging(scale, sideChainView);
    if (kept && !stillLayersCanBeKept())
    {
        // Something under the curve moves by itself: the layers, with the newest frame of the
        // analysis (taken by the refresh, or here when no refresh took it).
        pictureValid = false;
        // A layer set built at another scale or view is rebuilt. Otherwise the analysis frame is
        // advanced here, unless repaintLive already advanced it for this paint.
        if (!liveLayersCurrent(scale, sideChainView))
            rebuildLiveLayers(scale, sideChainView);
        else if (!liveFrameTaken)
            advanceLiveFrame(nullptr);
        // Cleared so that a paint the refresh did not ask for advances the frame itself.
        liveFrameTaken = false;
        drawDeviceImage(g, liveLayers->frame);
    }
    else if (kept)
    {
        // The live layers are not refreshed on this path. Marking them stale makes repaintLive ask
        // for a whole repaint if the live path is taken again.
        liveValid = false;
        if (!(pictureValid && probeKey == pictureKey && picture.isValid()))
        {
            // Drawn in device pixels, as the window would draw them, then copied back 1:1.
            const auto area = getLocalBounds() * scale;
            // The image is reallocated only when the device size changes. The jmax keeps it at
            // least 1×1. The image is RGB and is not cleared, because the background paint covers
            // it first.
            if (picture.getWidth() != juce::jmax(1, area.getWidth()) ||
                picture.getHeight() != juce::jmax(1, area.getHeight()))
                picture = juce::Image(juce::Image::RGB, juce::jmax(1, area.getWidth()),
                                      juce::jmax(1, area.getHeight()), false);
            juce::Graphics pictureGraphics(picture);
            // Drawing at device scale lets paint copy the image back 1:1 with no resampling.
            pictureGraphics.addTransform(juce::AffineTransform::scale(scale));
            paintBackground(pictureGraphics);
            // The background is drawn untransformed and the still layers inside the content
            // transform, the same order the direct branch uses.
            pictureGraphics.addTransform(contentTransform());
            paintStillLayers(pictureGraphics, sideChainView);
            // The picture is tied to the key it was drawn for. It is reused only while a later
            // paint's probeKey compares equal.
            pictureKey = probeKey;
            pictureValid = true;
        }
        drawDeviceImage(g, picture);
    }
    else
    {
        // The live layers keep what they last drew, which the next frame is compared with: a
        // direct paint leaves them valid.
        pictureValid = false;
        paintBackground(g);
        // The saved state drops this transform again, so the transform added for the moving layers
        // is not applied twice.
        const juce::Graphics::ScopedSaveState content(g);
        g.addTransform(contentTransform());
        paintStillLayers(g, sideChainView);
    }
    // Every branch reaches this point with no content transform in force. The moving layers are
    // always painted freshly over the still ones.
    g.addTransform(contentTransform());
    paintMovingLayers(g, sideChainView);
}

void CV_EDITOR::drawDeviceImage(juce::Graphics& g, const juce::Image& image) const
{
    g.setOpacity(1.0f);
    // Maps image pixels to editor units. Example: an 800-pixel-wide image at scale 2 in a 400-wide
    // editor gives a factor of 0.5.
    const auto toEditor = juce::AffineTransform::scale((float)width / (float)image.getWidth(),
                                                       (float)height / (float)image.getHeight());
    // The renderer cuts the whole of an image's area by the clip before it copies, row by row
    // for every rectangle the clip leaves out: where the refresh asked to repaint, the image is
    // copied a piece at a time, each piece drawn from its own part of the image; then whatever
    // else the clip holds.
    const auto clip = g.getClipBounds();
    const auto toImage = toEditor.inverted();
    // Example at scale 2: a piece at (10, 0, 4, 300) in editor units maps to the source (20, 0, 8,
    // 600). The source is rounded out to whole pixels and cut to the image's bounds.
    for (const auto& area : nextMovingAreas)
    {
        const auto piece = area.getIntersection(clip);
        if (piece.isEmpty() || !g.clipRegionIntersects(piece))
            continue;
        const auto source =
            piece.toFloat().transformedBy(toImage).getSmallestIntegerContainer().getIntersection(
                image.getBounds());
        const juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(piece);
        // The sub-image starts at its own origin, so it is moved back to its offset in the full
        // image before being scaled onto the editor.
        g.drawImageTransformed(
            image.getClippedImage(source),
            juce::AffineTransform::translation((float)source.getX(), (float)source.getY())
                .followedBy(toEditor));
    }
    // When nextMovingAreas holds the whole bounds (a whole repaint), the loop above has already
    // drawn everything and the clip left here is empty.
    const juce::Graphics::ScopedSaveState state(g);
    for (const auto& area : nextMovingAreas)
        g.excludeClipRegion(area);
    if (!g.isClipEmpty())
        g.drawImageTransformed(image, toEditor);
}

void CV_EDITOR::paintStillLayers(juce::Graphics& g, bool sideChainView)
{
    // Later calls draw over earlier ones, so this order is the stacking from the grid up to the
    // curve.
    paintGrid(g);
    paintSpectrum(g);
    paintCorrolometer(g);
    paintSpectrogram(g, true);
    paintAboveSpectrogram(g, sideChainView);
}

void CV_EDITOR::paintAboveSpectrogram(juce::Graphics& g, bool sideChainView)
{
    // The readout is shown in the side-chain view too. Only the curve layers after it are skipped.
    paintCursorReadout(g);
    if (sideChainView)
        return;
    // Several consumers read wetPath: paintCurve's fill, and the selection and trail strokes in
    // the moving layers. When the kept picture is reused, they read the path from the paint that
    // drew it, and the still key ties that paint to the same points, amount, zoom and size.
    buildWetCurvePath();
    buildCurvePath(g);
    paintTangentLines(g);
    paintPoints(g);
    // The fill is built from wetPath, so it needs the path built above.
    if (curveIsOn())
        paintCurve(g);
}

void CV_EDITOR::paintMovingLayers(juce::Graphics& g, bool sideChainView)
{
    const int module = currentModule();
    const float w = (float)width;
    const bool on = curveIsOn();
    // A partial repaint from the refresh draws the play head where the refresh expected it; any
    // other paint reads the clock.
    const float playheadX = playheadHeld ? heldPlayheadX : lfoPlayheadX();
    // A held position serves one paint only. The next unrequested paint reads the clock again.
    playheadHeld = false;
    // Remembered so that repaintLive can repaint the trail strip between this position and the
    // next one.
    paintedPlayheadX = playheadX;
    // The font the still layers leave set, which the selection's mark is written in.
    g.setFont(kitFont(data, font_role::plain));
    if (!sideChainView)
    {
        paintLfoTrail(g, playheadX);
        paintHoverHandle(g);
        // The insert preview shows only while hovering over empty space (no point under the mouse)
        // and not during an edit.
        if (hover && !editing && hoveredIndex < 0)
        {
            g.setColour(Colour(cvColours::insertDot));
            g.fillEllipse(
                juce::Rectangle<float>(insertDotSize, insertDotSize).withCentre(insertPreview));
        }
    }
    // The peak cross and level meters exist only for transfer curves that are switched on.
    if (on && curve_role::isTransfer(module))
        paintPeakAndMeters(g);

    // Drawn in this order, so the readout lies above the play head, selection and band marks.
    paintBandSplit(g);
    paintSelection(g);
    paintSegmentHighlight(g);
    paintLfoPlayhead(g, playheadX);
    paintCutoffBox(g);
    paintReadout(g);

    if (data->drawMode)
    {
        // A 100×20 box centred at the top edge. Example: at width 400 it spans x = 150 to 250.
        const juce::Rectangle<int> box((int)std::floor(w / 2.0f) - 50, 0, 100, 20);
        g.setColour(Colour(cvColours::drawModeBox));
        g.fillRect(box);
        g.setColour(Colour(cvColours::drawModeText));
        drawFittedLabel(g, drawModeText, box, kitFont(data, font_role::plain),
                        juce::Justification::centred);
    }
    if (!on)
    {
        // The veil covers everything painted so far, including the moving marks.
        g.setColour(Colour(cvColours::engineOffVeil));
        g.fillRect(bounds);
        g.setColour(Colour(cvColours::engineOffText));
        drawFittedLabel(g, engineOffText, bounds, kitFont(data, font_role::large),
                        juce::Justification::centred);
    }
    // Records where this paint drew its moving marks. The next repaintLive also repaints these
    // areas, so the marks' old positions are cleared.
    collectMovingAreas(movingAreas, playheadX);
    // The snapshot repaintLive compares against: any change in hover, selection, segment pick or
    // readout forces a whole repaint.
    makeMarksKey(marksKey);
}

// ---- the kept picture and the refresh's repaint -----------------------------------------------

bool CV_EDITOR::spectrogramShown() const
{
    const auto& curves = data->curves;
    // Only the phase, magnitude and correlation curves drive the spectrogram. It is shown when at
    // least one of them is on, the display is enabled, nothing is bypassed and its image exists.
    const bool anySpectral = curves[curve_role::phase].isOn.load(std::memory_order_relaxed) ||
                             curves[curve_role::freq].isOn.load(std::memory_order_relaxed) ||
                             curves[curve_role::corr].isOn.load(std::memory_order_relaxed);
    return data->spectrogram.showSpectro.load(std::memory_order_relaxed) && anySpectral &&
           !data->bypass.load(std::memory_order_relaxed) && spectroImage.isValid();
}

bool CV_EDITOR::stillLayersCanBeKept() const
{
    // Spectral modules, and any view with the spectrogram, have content that changes without
    // input. Those views take the live-layer path instead of the single kept picture.
    return !curve_role::isSpectral(currentModule()) && !spectrogramShown();
}

bool CV_EDITOR::STILL_KEY::operator==(const STILL_KEY& o) const
{
    // The counts are compared before memcmp, so memcmp only runs over the same number of points on
    // both sides. The points are compared as raw bytes.
    return width == o.width && height == o.height && module == o.module &&
           pointCount == o.pointCount && xGrid == o.xGrid && yGrid == o.yGrid && scale == o.scale &&
           amount == o.amount && zoomStart == o.zoomStart && zoomEnd == o.zoomEnd && on == o.on &&
           gradients == o.gradients && sideChainView == o.sideChainView && mouse == o.mouse &&
           curve == o.curve && gridFont == o.gridFont &&
           std::memcmp(points.data(), o.points.data(),
                       sizeof(CV_POINT) * (size_t)juce::jmax(0, pointCount)) == 0;
}

void CV_EDITOR::makeStillKey(STILL_KEY& key, float scale, bool sideChainView) const
{
    key.width = width;
    key.height = height;
    key.module = currentModule();
    key.curve = curve;
    // Clamped to 0..maxPoints so that the copy stays inside key.points whatever pointCount holds.
    key.pointCount = juce::jlimit(0, CV_CURVE::maxPoints, pointCount);
    for (int i = 0; i < key.pointCount; ++i)
        key.points[(size_t)i] = (*points)[i];
    key.xGrid = curve->xGrid;
    key.yGrid = curve->yGrid;
    key.scale = scale;
    key.amount = curve->effectiveAmount();
    key.zoomStart = zoomStart();
    key.zoomEnd = zoomEnd();
    key.on = curveIsOn();
    key.gradients = data->useGradients;
    key.sideChainView = sideChainView;
    // The mouse position is part of the key because the cursor readout and the level grid's cross
    // are drawn in the still layers. Moving the mouse therefore redraws the picture.
    key.mouse = mousePos;
    key.gridFont = kitFont(data, font_role::plain);
}

bool CV_EDITOR::stillLayersKeepChanging(float scale, bool sideChainView)
{
    makeStillKey(probeKey, scale, sideChainView);
    // Trace: a drag changes the key on paint 1 (counter 1, picture redrawn) and paint 2 (counter
    // 2, direct paint). When a paint then finds it unchanged, the counter resets to 0 and a fresh
    // picture is drawn.
    const bool changed = !(probeKey == lastPaintKey);
    if (changed)
        lastPaintKey = probeKey;
    changedPaints = changed ? juce::jmin(changedPaints + 1, 2) : 0;
    // Changed on this paint and the one before (a drag, a modulated amount): a picture would be
    // drawn and copied on every paint, so the layers are drawn directly until they settle.
    return changedPaints >= 2;
}

bool CV_EDITOR::pictureIsCurrent(float scale, bool sideChainView)
{
    // Like the check in paint, but it refreshes probeKey at the given scale first. repaintLive
    // calls it with the scale the picture was drawn at.
    makeStillKey(probeKey, scale, sideChainView);
    return pictureValid && probeKey == pictureKey && picture.isValid();
}

bool CV_EDITOR::MARKS_KEY::operator==(const MARKS_KEY& o) const
{
    return hover == o.hover && editing == o.editing && drawMode == o.drawMode &&
           selectionActive == o.selectionActive && selectionReady == o.selectionReady &&
           segPicked == o.segPicked && hoveredIndex == o.hoveredIndex &&
           selectedCount == o.selectedCount && segPoint == o.segPoint &&
           segSegment == o.segSegment && showTransport == o.showTransport &&
           insertPreview == o.insertPreview && selectionBox == o.selectionBox &&
           readoutBox == o.readoutBox && readoutText == o.readoutText;
}

void CV_EDITOR::makeMarksKey(MARKS_KEY& key) const
{
    key.hover = hover;
    key.editing = editing;
    key.drawMode = data->drawMode;
    key.selectionActive = selection.active;
    key.selectionReady = selection.ready;
    key.selectionBox = selection.box;
    key.selectedCount = (int)selection.selected.size();
    // A missing segment-pick state counts as not picked, and -1 stands for no pressed point or
    // segment.
    key.segPicked = segPicked != nullptr && *segPicked;
    key.segPoint = segPressedPoint != nullptr ? *segPressedPoint : -1;
    key.segSegment = segPressedSegment != nullptr ? *segPressedSegment : -1;
    key.hoveredIndex = hoveredIndex;
    key.showTransport = data->lfos.showTransport;
    key.insertPreview = insertPreview;
    key.readoutBox = readoutBox;
    key.readoutText = readoutText;
}

void CV_EDITOR::collectMovingAreas(juce::RectangleList<int>& areas, float playheadX) const
{
    areas.clear();
    const int module = currentModule();
    const float w = (float)width, h = (float)height;
    const auto transform = contentTransform();
    // Each area is mapped through the content transform, rounded out to whole pixels and widened
    // by 2 pixels on every side, so pixels touched by the edges of the drawing are included.
    auto add = [&areas, &transform](juce::Rectangle<float> r)
    {
        if (!r.isEmpty())
            areas.add(r.transformedBy(transform).getSmallestIntegerContainer().expanded(2));
    };
    if (curve_role::isLfo(module) && data->lfos.showTransport != lfo_transport::off)
    {
        // Matches paintLfoPlayhead's two 1-pixel columns at x - 1 and x.
        add({playheadX - 1.0f, 0.0f, 2.0f, h});
        add(flashBox.toFloat());
        // The trail's gradient band follows the play head; its shade changes only between two
        // positions of the play head (the refresh adds that strip).
        if (data->lfos.showTransport == lfo_transport::fx && data->useGradients)
        {
            // Example: at width 400 with the play head at 250, t = 150 and the band covers x = 150
            // to 250. The jmax stops a negative width.
            const float t = playheadX - (float)(int)(w / 4.0f);
            add({t, 0.0f, juce::jmax(0.0f, playheadX - t), h});
        }
    }
    if (module == curve_role::freq)
    {
        // The band gains and the cutoff box move with modulation.
        add(cutoffBox);
        for (const auto& r : bandGainAreas)
            add(r.toFloat());
    }
    if (curve_role::isTransfer(module) && curveIsOn())
    {
        // The level meters along the bottom and right edges, with their texts.
        add({0.0f, h - 20.0f, w, 20.0f});
        // 64 pixels wide: the output columns start at width - 20, and their texts start 44 pixels
        // left of that.
        add({w - 64.0f, 0.0f, 64.0f, h});
    }
    // Kept while the readout is fading, since each paint lowers its alpha.
    if (readoutAlpha > 0.0f)
        add(readoutBox.toFloat());
}

void CV_EDITOR::repaintLive()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    bool whole = data == nullptr || !isLaidOut() || !keepsPicture;
    if (!whole)
    {
        const juce::ScopedLock hold(data->pgm.stateLock);
        whole = !bindCurve();
        // layered means the live-layer path: a spectral module, or a view showing the spectrogram.
        const bool layered = !whole && !stillLayersCanBeKept();
        if (!whole)
        {
            const bool sideChainView = currentModule() == curve_role::corr &&
                                       data->corro.analyseSc.load(std::memory_order_relaxed);
            // No Graphics context is available here, so the check uses the scale the cache was
            // built at. The picture path is never used for the correlation module, since it is
            // spectral, so the side-chain view is always false for it.
            whole = layered ? !liveValid || !liveLayersCurrent(liveLayers->scale, sideChainView)
                            : !pictureValid || !pictureIsCurrent(pictureKey.scale, false);
        }
        if (!whole)
        {
            makeMarksKey(marksProbe);
            // A change in the marks can move things outside the tracked areas, so the whole editor
            // is repainted.
            whole = !(marksProbe == marksKey);
        }
        if (!whole)
        {
            // Held so that the paint draws the play head exactly where these areas expect it,
            // rather than at a later clock reading.
            heldPlayheadX = lfoPlayheadX();
            collectMovingAreas(nextMovingAreas, heldPlayheadX);
            // Adds the areas the last paint drew into, so the marks' old positions are repainted
            // too.
            nextMovingAreas.add(movingAreas);
            if (curve_role::isLfo(currentModule()) && data->lfos.showTransport == lfo_transport::fx)
            {
                // The trail's shade, from where the play head was drawn to where it goes.
                const float from = juce::jmin(paintedPlayheadX, heldPlayheadX);
                const float to = juce::jmax(paintedPlayheadX, heldPlayheadX);
                nextMovingAreas.add(
                    juce::Rectangle<float>(from - 2.0f, 0.0f, to - from + 4.0f, (float)height)
                        .transformedBy(contentTransform())
                        .getSmallestIntegerContainer()
                        .expanded(2));
            }
            if (layered)
            {
                // The analysis's next frame, taken now: what it changed is repainted.
                advanceLiveFrame(&nextMovingAreas);
                // Tells paint that this frame has already been taken, so paint does not advance
                // the analysis twice.
                liveFrameTaken = true;
            }
        }
    }
    // Set only for a partial repaint. A whole repaint lets paint read the clock.
    playheadHeld = !whole;
    if (whole)
    {
        // With the whole bounds as the only area, drawDeviceImage copies the full image as one
        // piece.
        nextMovingAreas = getLocalBounds();
        repaint();
        return;
    }
    for (const auto& area : nextMovingAreas)
        repaint(area);
}

// ---- grid -------------------------------------------------------------------------------------

const juce::Font& CV_EDITOR::fittedLevelFont()
{
    // Level axis labels use the grid font, capped at 14 units tall. The font is rebuilt only when
    // the wanted height changes.
    constexpr float tallest = 14.0f;
    const auto grid = kitFont(data, font_role::plain);
    const float wanted = juce::jmin(grid.getHeight(), tallest);
    if (wanted != levelFontHeight)
    {
        levelFont = grid.withHeight(wanted);
        levelFontHeight = wanted;
    }
    return levelFont;
}

void CV_EDITOR::paintGrid(juce::Graphics& g)
{
    const int module = currentModule();
    const auto gridFont = kitFont(data, font_role::plain);
    g.setFont(gridFont);
    // Each kind of module draws its own grid. Modules matching none of these kinds get no grid.
    if (curve_role::isSpectral(module))
    {
        paintFrequencyGrid(g, gridFont);
        if (module == curve_role::phase)
            paintPhaseGrid(g, gridFont);
    }
    else if (curve_role::isTransfer(module))
        paintLevelGrid(g);
    else if (curve_role::isLfo(module))
        paintLfoGrid(g);
}

void CV_EDITOR::paintFrequencyGrid(juce::Graphics& g, const juce::Font& gridFont)
{
    const float w = (float)width, h = (float)height;
    const double span = zoomEnd() - zoomStart();
    const auto& fs = data->fftSettings;
    const float logMin = std::log10(fs.minFreq);
    const float range = std::log10(fs.maxFreq) - logMin;
    for (const auto& label : hertzLabels)
    {
        const int hz = (int)label.hz;
        // Label density follows the zoomed span: below 0.33 every label is shown, below 0.8 ten
        // round frequencies, and otherwise only 100, 1000 and 10000 Hz.
        const bool shown =
            span < 0.33  ? true
            : span < 0.8 ? (hz == 20 || hz == 50 || hz == 100 || hz == 200 || hz == 500 ||
                            hz == 1000 || hz == 2000 || hz == 5000 || hz == 10000 || hz == 15000)
                         : (hz == 100 || hz == 1000 || hz == 10000);
        // The test range > 0 also rejects a NaN range from bad frequency limits.
        if (!shown || !(range > 0.0f))
            continue;
        // Log-frequency placement. Example: with limits of 20 Hz and 20 kHz, range = 3, so 1000 Hz
        // sits at (3 - 1.301) / 3 ≈ 0.566 of the width before zooming.
        const float sx = zoomX(w * (std::log10(label.hz) - logMin) / range);
        // A label up to 50 pixels left of the edge still has part of its 50-wide box in view.
        if (sx < -50.0f || sx > w)
            continue;
        g.setColour(Colour(cvColours::gridLabel));
        drawFittedLabel(g, label.text, juce::Rectangle<float>(sx, 0.0f, 50.0f, 25.0f), gridFont,
                        juce::Justification::centredLeft);
        g.setColour(Colour(cvColours::frequencyLine));
        g.fillRect((float)(int)sx, 10.0f, 1.0f, juce::jmax(0.0f, h - 20.0f));
    }
}

void CV_EDITOR::paintPhaseGrid(juce::Graphics& g, const juce::Font& gridFont)
{
    const float w = (float)width, h = (float)height;
    const float s = data->uiScale;
    g.setColour(Colour(cvColours::phaseLine));
    for (float f : {0.25f, 0.5f, 0.75f})
        g.fillRect(10.0f, (float)(int)(f * h), juce::jmax(0.0f, w - 20.0f), 1.0f);
    g.setColour(Colour(cvColours::gridLabel));
    // Five label positions, so phaseLabels must hold no more than five entries. The last label is
    // lifted by 20·uiScale to stay inside.
    const float ys[5] = {0.0f, 0.25f * h, 0.5f * h, 0.75f * h, h - 20.0f * s};
    for (size_t i = 0; i < phaseLabels.size(); ++i)
        drawFittedLabel(g, phaseLabels[i],
                        juce::Rectangle<float>(0.0f, ys[i], 40.0f * s, 20.0f * s), gridFont,
                        juce::Justification::centredLeft);
}

void CV_EDITOR::paintLevelGrid(juce::Graphics& g)
{
    const float w = (float)width, h = (float)height;
    const auto& axisFont = fittedLevelFont();
    g.setFont(axisFont);
    g.setColour(Colour(cvColours::levelAxis));
    for (size_t i = 0; i < levelLabels.size(); ++i)
    {
        // Steps of 0.25, so five labels cover 0..1. The vertical lines go through the zoom; the
        // horizontal lines do not.
        const float v = 0.25f * (float)i;
        const float sx = curveToScreen(v, 0.0f).x;
        const float y = (1.0f - v) * h;
        g.fillRect((float)(int)sx, 0.0f, 1.0f, h);
        // The last label is shifted 40 pixels left so that it stays inside the right edge.
        const float labelX = (float)(int)(sx + 4.0f) - (i + 1 == levelLabels.size() ? 40 : 0);
        drawFittedLabel(g, levelLabels[i], juce::Rectangle<float>(labelX, h - 20.0f, 40.0f, 20.0f),
                        axisFont, juce::Justification::centredLeft);
        g.fillRect(0.0f, (float)(int)y, w, 1.0f);
        drawFittedLabel(g, levelLabels[i],
                        juce::Rectangle<float>(4.0f, (float)(int)y + 2.0f, 40, 20), axisFont,
                        juce::Justification::centredLeft);
    }
    // The cursor cross: the curve's output at the input under the mouse.
    const double xc = juce::jlimit(0.0, 1.0, (double)screenToCurveX((float)mousePos.x));
    const double yc = curve->valueAt(xc, false);
    const float ys = (float)(int)((1.0 - yc) * h);
    const float mx = (float)mousePos.x;
    g.fillRect(0.0f, ys, juce::jmax(0.0f, mx), 1.0f);
    g.fillRect(mx, ys, 1.0f, juce::jmax(0.0f, h - ys));
    const juce::Rectangle<float> outBox(0.0f, juce::jmax(0.0f, ys - 20.0f), 60.0f, 15.0f);
    // Kept at least 80 pixels clear of the right edge.
    const juce::Rectangle<float> inBox(juce::jmin(w - 80.0f, mx), h - 40.0f, 60.0f, 15.0f);
    g.setColour(Colour(cvColours::crossBox));
    g.fillRect(outBox);
    g.fillRect(inBox);
    g.setColour(Colour(cvColours::crossText));
    drawFittedLabel(g, crossInText.get({xc}, [xc] { return "in " + decibels(xc, 2); }), inBox,
                    axisFont, juce::Justification::bottomRight);
    drawFittedLabel(g, crossOutText.get({yc}, [yc] { return "out " + decibels(yc, 2); }), outBox,
                    axisFont, juce::Justification::topLeft);
}

void CV_EDITOR::paintLfoGrid(juce::Graphics& g)
{
    const float w = (float)width, h = (float)height;
    const Colour major(cvColours::lfoGridMajor), minor(cvColours::lfoGridMinor);
    // Capped at maxGridLines. Counts of zero or below draw nothing and so never divide by zero.
    const int n = juce::jmin(curve->xGrid, maxGridLines);
    const int m = juce::jmin(curve->yGrid, maxGridLines);
    const int stepX = n % 2 == 0 ? 4 : 3, stepY = m % 2 == 0 ? 4 : 3;
    for (int i = 0; i < n; ++i)
    {
        g.setColour(i % stepX == 0 ? major : minor);
        g.fillRect(curveToScreen((float)i / (float)n, 0.0f).x, 0.0f, 1.0f, h);
    }
    for (int i = 0; i < m; ++i)
    {
        g.setColour(i % stepY == 0 ? major : minor);
        g.fillRect(0.0f, (float)i / (float)m * h, w, 1.0f);
    }
}

// ---- mouse-position text ----------------------------------------------------------------------

void CV_EDITOR::paintCursorReadout(juce::Graphics& g)
{
    const int module = currentModule();
    // Both coordinates are clamped to 0..1 before formatting.
    const double c = juce::jlimit(0.0, 1.0, (double)screenToCurveX((float)mousePos.x));
    const double gy = juce::jlimit(0.0, 1.0, (double)screenToCurveY((float)mousePos.y));
    const auto& fs = data->fftSettings;
    const double minHz = fs.minFreq, maxHz = fs.maxFreq;
    const auto& text = cursorText.get(
        {c, gy, (double)module},
        [c, gy, module, minHz, maxHz]
        {
            juce::String first, second;
            // Log mapping. Example: from 20 Hz to 20 kHz, c = 0.5 gives 10^2.801 ≈ 632.5 Hz.
            const double hz =
                std::pow(10.0, std::log10(minHz) + c * (std::log10(maxHz) - std::log10(minHz)));
            switch (module)
            {
            case curve_role::phase:
                first = juce::String(hz, 1) + " Hz ";
                // gy = 0.5 is 0°, and the ends are -180° and +180°.
                second = juce::String(360.0 * gy - 180.0, 2) + " deg ";
                break;
            case curve_role::freq:
            {
                first = juce::String(hz, 1) + " Hz ";
                // Cubic below the middle and square above it. gy = 0.25 gives 0.125 (-18.06 dB),
                // 0.5 gives 1 (0 dB), and 1 gives 4 (+12.04 dB). gy = 0 gives negative infinity.
                const double o = gy <= 0.5 ? std::pow(2.0 * gy, 3.0) : std::pow(2.0 * gy, 2.0);
                second = decibels(o, 2) + " dB ";
                break;
            }
            case curve_role::corr:
                first = juce::String(hz, 1) + " Hz ";
                second = juce::String(100.0 * gy, 2) + " % mono ";
                break;
            case curve_role::dyna:
            case curve_role::shaper:
                // Transfer axes are linear levels, shown as decibels.
                first = decibels(c, 2);
                second = decibels(gy, 2);
                break;
            default:
                first = juce::String(c, 2);
                second = juce::String(gy, 2);
                break;
            }
            return first + " | " + second;
        });

    // Transfer views have meters along the bottom and right edges, so the text goes to the top
    // left.
    const auto justification = curve_role::isTransfer(module) ? juce::Justification::topLeft
                                                              : juce::Justification::bottomRight;
    const auto font = kitFont(data, font_role::plain);
    g.setFont(font);
    g.setColour(Colour(cvColours::cursorTextShadow));
    // The shadow is the same text, drawn one pixel left and one down.
    drawFittedLabel(g, text, bounds.translated(-1, 1), font, justification);
    g.setColour(Colour(cvColours::cursorText));
    drawFittedLabel(g, text, bounds, font, justification);

    // The gain tag is shown only while editing a magnitude curve, and not while a band or the
    // cutoff is being dragged.
    if (module != curve_role::freq || !editing || draggedBand >= 0 || cutoffDrag)
        return;
    const int mx = mousePos.x, my = mousePos.y;
    // The tag sits up and to the left of the mouse, pinned to 0 near the top and left edges.
    const juce::Rectangle<int> tag(mx < 51 ? 0 : mx - 50, my < 26 ? 0 : my - 25, 60, 15);
    // A hovered point shows its own gain; otherwise the gain at the mouse height is shown.
    const float value = hoveredIndex >= 0 && hoveredIndex < pointCount ? (*points)[hoveredIndex].y
                                                                       : screenToCurveY((float)my);
    const double gain = data->curveGainFromValue(juce::jlimit(0.0f, 1.0f, value));
    g.setColour(Colour(cvColours::gainTagBox));
    g.fillRect(tag);
    g.setColour(Colour(cvColours::gainTagText));
    drawFittedLabel(g, gainTagText.get({gain}, [gain] { return decibels(gain, 1) + " dB"; }), tag,
                    font, juce::Justification::topLeft);
}

// ---- curve paths ------------------------------------------------------------------------------

void CV_EDITOR::buildWetCurvePath()
{
    // Points come in groups of three: a main point at each multiple of 3, followed by its two
    // tangents. A segment runs from main point m to main point m + 3.
    wetPath.clear();
    if (pointCount <= 0)
        return;
    const auto& pts = *points;
    const float a = curve->effectiveAmount();
    const float w = (float)width;
    auto mixed = [this, a](juce::Point<float> p)
    { return juce::Point<float>(p.x, mixedY(p.x, p.y, a)); };
    auto screen = [this](const CV_POINT& p) { return curveToScreen(p.x, p.y); };

    const auto first = screen(pts[0]);
    // Starts one pixel left of the edge, so the stroke has no visible end there.
    wetPath.startNewSubPath(-1.0f, first.y);
    if (first.x > 0.0f)
    {
        // Before the first point, a transfer curve's fill starts at the bottom edge. Other curves
        // hold the first point's mixed height.
        const float y0 = curve_role::isTransfer(currentModule()) ? (float)height : mixed(first).y;
        wetPath.lineTo(0.0f, y0);
        wetPath.lineTo(first.x, y0);
    }
    for (int m = 0; m + 3 < pointCount; m += 3)
    {
        // mixedY is affine in x and y together, and Bézier curves keep their shape under affine
        // maps. Mixing the control points therefore gives exactly the mixed curve.
        const auto p0 = mixed(screen(pts[m])), p3 = mixed(screen(pts[m + 3]));
        const auto t1 = mixed(screen(pts[m + 1])), t2 = mixed(screen(pts[m + 2]));
        wetPath.lineTo(p0);
        const int type = pts[m].segType;
        if (type == CV_BEZIER2 || type == CV_BEZIER1)
            wetPath.cubicTo(t1, t2, p3);
        else if (type == CV_QUADRATIC)
            wetPath.quadraticTo(t1, p3);
        else if (isPeriodic(type))
        {
            // About one sample per pixel, capped at the width. Example: a segment from x = 100 to
            // x = 110 gives 10 samples.
            const int k = juce::jmin(width, (int)(p3.x - p0.x));
            // Under two pixels there is nothing to sample: a straight line.
            if (k >= 2)
            {
                const float x0 = pts[m].x, x1 = pts[m + 3].x;
                for (int j = 0; j < k; ++j)
                {
                    // j / (k - 1) reaches both ends, and x is clamped to 0..1 for valueAt.
                    const float x =
                        juce::jlimit(0.0f, 1.0f, x0 + (x1 - x0) * (float)j / (float)(k - 1));
                    const auto p = curveToScreen(x, (float)curve->valueAt(x, false));
                    wetPath.lineTo(mixed(p));
                }
            }
            wetPath.lineTo(p3);
        }
        else if (type == CV_STEP)
        {
            // A step holds the first tangent's height across the segment, then drops to the end
            // point.
            wetPath.lineTo(p0.x, mixedY(p0.x, screen(pts[m + 1]).y, a));
            wetPath.lineTo(p3.x, mixedY(p3.x, screen(pts[m + 1]).y, a));
            wetPath.lineTo(p3);
        }
        else
            wetPath.lineTo(p3);
    }
    const auto last = mixed(screen(pts[pointCount - 1]));
    // After the last point, the curve holds its height out to the right edge.
    if (last.x < w)
    {
        wetPath.lineTo(last);
        wetPath.lineTo(w, last.y);
    }
}

void CV_EDITOR::buildCurvePath(juce::Graphics& g)
{
    curvePath.clear();
    if (pointCount <= 0)
        return;
    const auto& pts = *points;
    auto screen = [this](const CV_POINT& p) { return curveToScreen(p.x, p.y); };
    // Each segment is its own subpath, so segments do not join where adjacent ends differ.
    for (int m = 0; m + 3 < pointCount; m += 3)
    {
        const auto p0 = screen(pts[m]), t1 = screen(pts[m + 1]), t2 = screen(pts[m + 2]),
                   p3 = screen(pts[m + 3]);
        curvePath.startNewSubPath(p0);
        switch (pts[m].segType)
        {
        case CV_BEZIER2:
            curvePath.cubicTo(t1, t2, p3);
            break;
        case CV_BEZIER1:
            // A one-tangent Bézier uses its first tangent as both control points.
            curvePath.cubicTo(t1, t1, p3);
            break;
        case CV_QUADRATIC:
            curvePath.quadraticTo(t1, p3);
            break;
        case CV_STEP:
            curvePath.lineTo(p0.x, t1.y);
            curvePath.lineTo(p3.x, t1.y);
            curvePath.lineTo(p3);
            break;
        default:
            if (isPeriodic(pts[m].segType))
            {
                const int k = juce::jmin(width, (int)(p3.x - p0.x));
                if (k >= 2)
                {
                    const float x0 = pts[m].x, x1 = pts[m + 3].x;
                    for (int j = 0; j < k; ++j)
                    {
                        // j / k never reaches the end; the lineTo after the loop closes the gap to
                        // p3.
                        const float x = x0 + (x1 - x0) * (float)j / (float)k;
                        curvePath.lineTo(curveToScreen(x, (float)curve->valueAt(x, false)));
                    }
                }
            }
            curvePath.lineTo(p3);
            break;
        }
    }

    g.setColour(Colour(cvColours::curveLine));
    const auto first = screen(pts[0]);
    const auto last = screen(pts[pointCount - 1]);
    // Thin extensions mark the held value before the first point and after the last.
    if (first.x > 0.0f)
        g.drawLine(0.0f, first.y, first.x, first.y, 0.5f);
    if (last.x < (float)width)
        g.drawLine(last.x, last.y, (float)width, last.y, 0.5f);
    g.strokePath(curvePath, juce::PathStrokeType(curveLineWidth));
}

void CV_EDITOR::paintTangentLines(juce::Graphics& g)
{
    g.setColour(Colour(cvColours::tangentLine));
    for (int m = 0; m + 3 < pointCount; m += 3)
    {
        // Only two-tangent Béziers show their handles: start to first tangent, and second tangent
        // to end.
        if ((*points)[m].segType != CV_BEZIER2)
            continue;
        g.drawLine(juce::Line<float>(pointToScreen(m), pointToScreen(m + 1)), 1.0f);
        g.drawLine(juce::Line<float>(pointToScreen(m + 2), pointToScreen(m + 3)), 1.0f);
    }
}

void CV_EDITOR::paintPoints(juce::Graphics& g)
{
    const auto& pts = *points;
    const bool shaper = currentModule() == curve_role::shaper;
    for (int i = 0; i < pointCount; ++i)
    {
        const auto at = pointToScreen(i);
        // Main points are drawn as outlined dots, tangents as small squares.
        if (CV_CURVE::isMainPoint(i))
        {
            // The shaper's first point is pinned to the origin: nothing to grab there.
            if (shaper && i == 0)
                continue;
            const auto dot = juce::Rectangle<float>(mainPointSize, mainPointSize).withCentre(at);
            g.setColour(Colour(cvColours::point));
            g.fillEllipse(dot);
            g.setColour(Colour(cvColours::pointOutline));
            g.drawEllipse(dot, 2.0f);
            continue;
        }
        const int type = pts[CV_CURVE::mainPointIndex(i)].segType;
        const bool oneTangentShape =
            type == CV_BEZIER1 || type == CV_QUADRATIC || type == CV_LINEAR || type == CV_STEP;
        // For one-tangent shapes the second tangent is not drawn.
        if (CV_CURVE::isSecondTangent(i) && oneTangentShape)
            continue;
        g.setColour(Colour(cvColours::point));
        g.drawRect(juce::Rectangle<float>(tangentPointSize, tangentPointSize).withCentre(at), 1.0f);
    }
}

// ---- the applied curve's area, peak and meters ------------------------------------------------

void CV_EDITOR::paintCurve(juce::Graphics& g)
{
    if (pointCount <= 0)
        return;
    const int module = currentModule();
    const float a = curve->effectiveAmount();
    const float w = (float)width, h = (float)height;
    // The closing edge starts at the first point's mixed height. An empty wet path falls back to
    // the bottom edge.
    const float y0 = wetPath.isEmpty() ? h : mixedY(pointToScreen(0).x, pointToScreen(0).y, a);
    fillPath.clear();
    fillPath.addPath(wetPath);

    switch (module)
    {
    case curve_role::phase:
        // Phase fills between the curve and the middle line (0°).
        fillPath.lineTo(w + 1.0f, h / 2.0f);
        fillPath.lineTo(-1.0f, h / 2.0f);
        fillPath.closeSubPath();
        g.setColour(withAlpha(cvColours::phaseArea, amountAlpha(64.0f, a)));
        g.fillPath(fillPath);
        return;
    case curve_role::dyna:
    case curve_role::shaper:
        // Through the top-right corner and back along the neutral diagonal to the bottom-left, so
        // the filled area lies between the applied curve and that diagonal.
        fillPath.lineTo(w, 0.0f);
        fillPath.lineTo(0.0f, h);
        fillPath.closeSubPath();
        g.setColour(withAlpha(cvColours::transferArea, amountAlpha(48.0f, a)));
        g.fillPath(fillPath);
        return;
    default:
        break;
    }

    // Magnitude: closed towards the top; correlation and LFOs: towards the bottom.
    const float edge = module == curve_role::freq ? 0.0f : h + 1.0f;
    fillPath.lineTo(w + 1.0f, edge);
    fillPath.lineTo(-1.0f, edge);
    fillPath.lineTo(-1.0f, y0);
    fillPath.closeSubPath();
    fillPath = fillPath.createPathWithRoundedCorners((float)cornerSize);

    const bool gradients = data->useGradients;
    if (module == curve_role::lfo1 && gradients)
    {
        juce::FillType fill(lfo1Gradient);
        // With gradients, the amount (clamped to 0..1) becomes the fill's opacity. Without them,
        // it becomes the colour's alpha.
        fill.setOpacity(juce::jlimit(0.0f, 1.0f, a));
        g.setFillType(fill);
    }
    else if (module == curve_role::lfo2 && gradients)
    {
        juce::FillType fill(lfo2Gradient);
        fill.setOpacity(juce::jlimit(0.0f, 1.0f, a));
        g.setFillType(fill);
    }
    else if (module == curve_role::lfo1)
        g.setColour(withAlpha(cvColours::lfo1Area, amountAlpha(32.0f, a)));
    else if (module == curve_role::lfo2)
        g.setColour(withAlpha(cvColours::lfo2Area, amountAlpha(48.0f, a)));
    else
        g.setColour(withAlpha(cvColours::darkArea, amountAlpha(64.0f, a)));
    g.fillPath(fillPath);

    if (module != curve_role::freq)
        return;
    // Where the applied curve rises above the middle (a boost), the upper half is tinted green:
    // the bounds less the area just filled.
    const juce::Graphics::ScopedSaveState upperHalf(g);
    // Clipped to the upper half. The even-odd union of the bounds and the fill leaves only the
    // area outside the fill.
    g.reduceClipRegion(0, 0, width, height / 2);
    samplePath.clear();
    samplePath.addRectangle(bounds.toFloat());
    samplePath.addPath(fillPath);
    samplePath.setUsingNonZeroWinding(false);
    g.setColour(withAlpha(cvColours::boostArea, amountAlpha(48.0f, a)));
    g.fillPath(samplePath);
}

void CV_EDITOR::paintPeakAndMeters(juce::Graphics& g)
{
    const float w = (float)width, h = (float)height;
    // A 12-pixel cross at the peak, with dB labels on the left edge and near the bottom.
    const auto peak = curveToScreen(curve->peakX, curve->peakValue);
    g.setColour(Colour(cvColours::peakCross));
    g.fillRect(peak.x - 6.0f, peak.y - 1.0f, 12.0f, 1.0f);
    g.fillRect(peak.x - 1.0f, peak.y - 6.0f, 1.0f, 12.0f);
    g.setFont(peakFont);
    const double peakValue = curve->peakValue, peakX = curve->peakX;
    drawFittedLabel(g,
                    peakValueText.get({peakValue}, [peakValue] { return decibels(peakValue, 2); }),
                    juce::Rectangle<float>(0.0f, (float)(int)peak.y, 40.0f, 20.0f), peakFont,
                    juce::Justification::centredLeft);
    drawFittedLabel(g, peakXText.get({peakX}, [peakX] { return decibels(peakX, 2); }),
                    juce::Rectangle<float>(peak.x - 40.0f, h - 40.0f, 40.0f, 20.0f), peakFont,
                    juce::Justification::centredRight);
    g.setColour(Colour(cvColours::peakGuide));
    g.fillRect(0.0f, peak.y, juce::jmax(0.0f, peak.x + 10.0f), 1.0f);
    g.fillRect(peak.x, peak.y - 10.0f, 1.0f, juce::jmax(0.0f, h - (peak.y - 10.0f)));

    const bool shaper = currentModule() == curve_role::shaper;
    const ENV_DETECTOR& in = shaper ? data->shaper.inputMeter : data->dyna.inputMeter;
    const ENV_DETECTOR& out = shaper ? data->shaper.outputMeter : data->dyna.outputMeter;
    // One meter row and column per channel: one for mono, two for stereo.
    const int channels = data->fftSettings.isMono.load(std::memory_order_relaxed) ? 1 : 2;
    // Non-finite levels read as 0, and the rest are clamped to 0..1.
    auto unit = [](float v) { return std::isfinite(v) ? juce::jlimit(0.0f, 1.0f, v) : 0.0f; };
    for (int k = 0; k < channels; ++k)
    {
        const float inLevel = unit(in.getEnv(k)), inPeak = unit(in.getPeak(k));
        const int y = height - 20 + 10 * k;
        // Example: width 400 at level 0.5 ends the bar at 200, drawn from x = 20. A level under 20
        // pixels draws no bar.
        const int end = (int)(w * inLevel);
        const int startX = juce::jmin(end, 20);
        g.setColour(Colour(cvColours::meterBar));
        g.fillRect(startX, y, end - startX, 8);
        g.setColour(Colour(cvColours::meterPeak));
        g.fillRect((int)(w * inPeak), y, 1, 8);
        g.setColour(Colour(cvColours::meterText));
        drawFittedLabel(
            g, meterTexts[(size_t)(2 * k)].get({inPeak}, [inPeak] { return decibels(inPeak, 2); }),
            juce::Rectangle<int>(startX, y, juce::jmax(0, width - startX), 8), peakFont,
            juce::Justification::centred);

        const float outLevel = unit(out.getEnv(k)), outPeak = unit(out.getPeak(k));
        const int x = width - 20 + 10 * k;
        // Example: height 300 at level 0.5 gives a top of 150, and the bar runs down to 280 (130
        // pixels).
        const int top = (int)(h * (1.0f - outLevel));
        const int tick = (int)(h * (1.0f - outPeak));
        g.setColour(Colour(cvColours::meterBar));
        g.fillRect(x, top, 8, juce::jmax(0, height - 20 - top));
        g.setColour(Colour(cvColours::meterPeak));
        g.fillRect(x, tick, 8, 1);
        g.setColour(Colour(cvColours::meterText));
        drawFittedLabel(g,
                        meterTexts[(size_t)(2 * k + 1)].get({outPeak}, [outPeak]
                                                            { return decibels(outPeak, 2); }),
                        juce::Rectangle<int>(x - 44, tick - 10, 40, 20), peakFont,
                        juce::Justification::centredRight);
    }
}

// ---- hover, selection, segment pick -----------------------------------------------------------

void CV_EDITOR::paintHoverHandle(juce::Graphics& g)
{
    // A hover index outside the points draws nothing.
    if (!hover || hoveredIndex < 0 || hoveredIndex >= pointCount)
        return;
    const auto& pts = *points;
    const int i = hoveredIndex;
    const int m = CV_CURVE::mainPointIndex(i);
    const auto at = pointToScreen(i);
    g.setColour(Colour(cvColours::hover));
    auto square = [&g](juce::Point<float> p, float side)
    { g.fillRect(juce::Rectangle<float>(side, side).withCentre(p)); };

    // A hovered tangent draws a smaller square. On a two-tangent Bézier it also draws the line
    // back to its anchor.
    if (CV_CURVE::isTangent(i))
    {
        square(at, hoverSize - 6.0f);
        if (m + 3 < pointCount && pts[m].segType == CV_BEZIER2)
        {
            // A first tangent hangs from its segment's start, a second from its end.
            const int anchor = CV_CURVE::isFirstTangent(i) ? m : m + 3;
            g.drawLine(juce::Line<float>(at, pointToScreen(anchor)), 2.0f);
        }
        return;
    }

    g.fillEllipse(juce::Rectangle<float>(hoverSize, hoverSize).withCentre(at));
    const int type = pts[i].segType;
    // A hovered main point shows nearby handles only if its segment is a Bézier.
    if (type != CV_BEZIER2 && type != CV_BEZIER1)
        return;
    // The previous segment's second tangent, at i - 1, belongs to the hover only if that segment
    // is a two-tangent Bézier. The check i >= 3 keeps the index in range.
    const bool previousBezier = i >= 3 && pts[i - 3].segType == CV_BEZIER2;
    // The last point has no segment of its own, so only the previous segment's tangent can be
    // shown.
    if (i == pointCount - 1)
    {
        if (previousBezier)
        {
            g.drawLine(juce::Line<float>(at, pointToScreen(i - 1)), 2.0f);
            square(pointToScreen(i - 1), hoverTangentSize);
        }
        return;
    }
    if (i > 0 && previousBezier)
    {
        g.drawLine(juce::Line<float>(at, pointToScreen(i - 1)), 1.0f);
        square(pointToScreen(i - 1), hoverTangentSize);
    }
    // The point's own first tangent, at i + 1.
    g.drawLine(juce::Line<float>(at, pointToScreen(i + 1)), 2.0f);
    square(pointToScreen(i + 1), hoverTangentSize);
}

void CV_EDITOR::paintSelection(juce::Graphics& g)
{
    const auto& sel = selection;
    if (!sel.active)
        return;
    g.setColour(Colour(cvColours::selectionFill));
    g.fillRect(sel.box);
    // Handles and the clear marker appear only once the selection is ready.
    if (sel.ready)
    {
        for (const auto& handle : sel.handles)
            g.fillRect(handle);
        g.fillRect(sel.clearMarker);
    }
    g.setColour(Colour(cvColours::selectionOutline));
    g.drawRect(sel.box, 1.0f);
    if (sel.ready)
    {
        for (const auto& handle : sel.handles)
            g.drawRect(handle, 1.0f);
        g.drawRect(sel.clearMarker, 1.0f);
        drawFittedLabel(g, clearMarkText, sel.clearMarker, g.getCurrentFont(),
                        juce::Justification::centred);
    }
    g.setColour(Colour(cvColours::selectedMark));
    // Indices past the current point count are skipped.
    for (const int index : sel.selected)
        if (index < pointCount)
            g.fillRect(juce::Rectangle<float>(selectedPointSize, selectedPointSize)
                           .withCentre(pointToScreen(index)));
    const juce::Graphics::ScopedSaveState inBox(g);
    g.reduceClipRegion(sel.box.getSmallestIntegerContainer());
    // The applied curve is stroked thicker inside the selection box only.
    g.strokePath(wetPath, juce::PathStrokeType(2.0f));
}

void CV_EDITOR::paintSegmentHighlight(juce::Graphics& g)
{
    if (segPicked == nullptr || !*segPicked)
        return;
    const float h = (float)height;
    const int pressed = segPressedPoint != nullptr ? *segPressedPoint : -1;
    const int segment = segPressedSegment != nullptr ? *segPressedSegment : -1;
    g.setColour(Colour(cvColours::segmentPickLine));
    // The pressed point gets a line from the point down to the bottom edge.
    if (pressed >= 0 && pressed < pointCount)
    {
        const auto at = pointToScreen(pressed);
        g.fillRect(at.x - segmentLineWidth / 2.0f, at.y, segmentLineWidth,
                   juce::jmax(0.0f, h - at.y));
    }
    if (segment >= 0 && segment + 3 < pointCount)
    {
        const float x0 = pointToScreen(segment).x, x1 = pointToScreen(segment + 3).x;
        g.fillRect(x0 - segmentLineWidth / 2.0f, 0.0f, segmentLineWidth, h);
        g.fillRect(x1 - segmentLineWidth / 2.0f, 0.0f, segmentLineWidth, h);
        g.setColour(Colour(cvColours::segmentPickSpan));
        // jmin and abs keep the span's width positive when the ends are reversed.
        g.fillRect(juce::jmin(x0, x1), 0.0f, std::abs(x1 - x0), h);
    }
}

// ---- LFO play head and trail ------------------------------------------------------------------

float CV_EDITOR::lfoPlayheadX() const
{
    // Clamped to 0..1, so a module that is not an LFO still reads one of the two LFO clocks.
    const int lfo = currentModule() - curve_role::lfo1;
    const auto* clock = data->lfos.lfo[(size_t)juce::jlimit(0, 1, lfo)].clock;
    const double phase = clock != nullptr ? clock->blockPhase.load(std::memory_order_relaxed) : 0.0;
    // Phase is clamped to 0..1, and a non-finite phase reads as 0. Example: width 400 at phase 0.3
    // gives pixel 120 before zooming.
    const double unit = std::isfinite(phase) ? juce::jlimit(0.0, 1.0, phase) : 0.0;
    return zoomX((float)(int)((double)width * unit));
}

void CV_EDITOR::paintLfoPlayhead(juce::Graphics& g, float x)
{
    const int module = currentModule();
    if (!curve_role::isLfo(module) || data->lfos.showTransport == lfo_transport::off)
        return;
    g.setColour(Colour(cvColours::playhead));
    g.fillRect(x - 1.0f, 0.0f, 1.0f, (float)height);
    g.fillRect(x, 0.0f, 1.0f, (float)height);
    // The flash box is drawn only on a paint where takeFlag reports a wrap.
    if (takeFlag(data->lfos.lfo[(size_t)(module - curve_role::lfo1)].wrapped))
    {
        g.setColour(Colour(cvColours::wrapFlash));
        g.fillRect(flashBox);
    }
}

void CV_EDITOR::paintLfoTrail(juce::Graphics& g, float x)
{
    if (!curve_role::isLfo(currentModule()) || data->lfos.showTransport != lfo_transport::fx)
        return;
    // The band trailing the play head is a quarter of the width. A width under 4 makes it empty,
    // and the gradient part is skipped.
    const float t = x - (float)(int)((float)width / 4.0f);
    const float h = (float)height;
    g.setColour(Colour(cvColours::trailShade));
    // Shades everything to the right of the play head.
    g.fillRect(x, 0.0f, juce::jmax(0.0f, (float)width - x), h);
    if (!data->useGradients || !(x > t))
        return;
    const juce::Rectangle<float> band(t, 0.0f, x - t, h);
    for (auto* gradient : {&trailGlowGradient, &trailCurveGradient})
    {
        // Both gradients run from the band's left edge to the play head and are moved on every
        // paint.
        gradient->point1 = {t, 0.0f};
        gradient->point2 = {x, 0.0f};
    }
    g.setGradientFill(trailGlowGradient);
    g.fillRect(band);
    const juce::Graphics::ScopedSaveState inBand(g);
    g.reduceClipRegion(band.getSmallestIntegerContainer());
    g.setGradientFill(trailCurveGradient);
    // The applied curve is stroked with the second gradient, clipped to the band.
    g.strokePath(wetPath, juce::PathStrokeType(4.0f));
}

// ---- readout ----------------------------------------------------------------------------------

void CV_EDITOR::paintReadout(juce::Graphics& g)
{
    // A readout at zero alpha draws nothing, and collectMovingAreas no longer tracks its box.
    if (readoutAlpha == 0.0f)
        return;
    const float alpha = readoutAlpha;
    // At full alpha the box uses alpha 96 and the text 255.
    g.setColour(withAlpha(cvColours::readoutBox,
                          (juce::uint8)juce::jmin(255, juce::roundToInt(96.0f * alpha))));
    g.fillRect(readoutBox);
    g.setColour(withAlpha(cvColours::readoutText,
                          (juce::uint8)juce::jmin(255, juce::roundToInt(255.0f * alpha))));
    drawFittedLabel(g, readoutText, readoutBox, kitFont(data, font_role::large),
                    juce::Justification::centred);
    // Fades over successive paints.
    readoutAlpha *= 0.98f;
    // The alpha drops by 2% per paint, not per unit of time: from 1 it falls below 0.1 after about
    // 114 paints, then snaps to 0.
    if (readoutAlpha < 0.1f)
        readoutAlpha = 0.0f;
}
