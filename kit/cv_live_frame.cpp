// The curve editor's side of its layered view (see cv_live_layers.h): building the layers,
// taking each new frame of the analysis into them, the corrolometer's overlays over the bars,
// and telling the refresh what changed.

#include "kit/cv_live_layers.h"
#include "core/data_manager.h"
#include "kit/cv_editor_colours.h"
#include "kit/kit_fonts.h"

// Keeps a scaled, layered copy of the curve editor's live view and updates it frame by frame.
// liveLayersCurrent builds keys from the view's settings and compares them with the keys stored at
// the last rebuildLiveLayers; when any differ, the layers are rebuilt. A rebuild paints the
// background and grid once into per-column runs, paints the top layer, and redraws every bar. Each
// frame, advanceLiveFrame runs drawLiveBars, which hands the spectrum's and corrolometer's bars to
// the layers, takes the spectrogram's changed columns, marks and repaints the corrolometer
// overlays, and shades the dirty rows into live. composeFrame then builds the frame and reports
// the changed device areas, which are mapped back to editor coordinates.
bool CV_EDITOR::LIVE_KEY::operator==(const LIVE_KEY& o) const
{
    return spectrogram == o.spectrogram && viewMatches == o.viewMatches && mono == o.mono &&
           sideChain == o.sideChain && spectrogramWidth == o.spectrogramWidth &&
           scopeStart == o.scopeStart && scopeEnd == o.scopeEnd && uiScale == o.uiScale &&
           subMaxHz == o.subMaxHz && rate == o.rate && warningFont == o.warningFont;
}

void CV_EDITOR::makeLiveKey(LIVE_KEY& key) const
{
    // Every field that changes the layers' size, transform or content is part of the key; the font
    // is included so that a font change also forces a rebuild.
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
    key.warningFont = kitFont(data, font_role::plain);
}

bool CV_EDITOR::liveLayersCurrent(float scale, bool sideChainView)
{
    // Fills probeKey and liveProbe as well as comparing them. rebuildLiveLayers stores these
    // probes without making them again, so this call has to come first with the same scale and
    // side-chain view.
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
    const auto blit = spectrogramBlitOrigin(scale);
    layers.spectroBlit = blit.has_value();
    layers.spectroAt = blit.value_or(juce::Point<int>());
    // A zero-sized editor still gets 1×1 layers, so the per-column and per-row arrays the layers
    // size from width and height are never empty.
    layers.resize(juce::jmax(1, area.getWidth()), juce::jmax(1, area.getHeight()));
    layers.scale = scale;
    layers.toDevice = scale == 1.0f
                          ? contentTransform()
                          : contentTransform().followedBy(juce::AffineTransform::scale(scale));
    {
        // Background and grid, kept only as each column's runs of one colour.
        juce::Image base(juce::Image::RGB, layers.width, layers.height, false);
        {
            juce::Graphics g(base);
            g.addTransform(juce::AffineTransform::scale(scale));
            paintBackground(g);
            g.addTransform(contentTransform());
            paintGrid(g);
        }
        layers.takeBase(base);
    }
    layers.top.clear(layers.top.getBounds());
    {
        juce::Graphics g(layers.top);
        g.addTransform(juce::AffineTransform::scale(scale));
        g.addTransform(contentTransform());
        paintAboveSpectrogram(g, sideChainView);
    }
    layers.topChanged();
    // The renderer blends an image drawn with a colour's alpha with that alpha plus one.
    layers.spectroAlpha = juce::Colour(cvColours::spectrogramTint).getAlpha() + 1u;
    // Makes the next takeSpectrogramColumns redraw every column, not just the changed range.
    spectroWhole = true;
    liveStillKey = probeKey;
    liveKey = liveProbe;
    liveValid = true;
    // Forgetting the previous line and shown overlays keeps drawLiveBars and markCorroOverlays
    // from marking rows left over from layers of another size.
    layers.centreLine = {};
    overlayShown.clear();
    drawLiveBars(true);
    layers.composeFrame(nullptr);
}

void CV_EDITOR::takeSpectrogramColumns()
{
    // The spectrogram's new columns.
    auto& layers = *liveLayers;
    const float scale = layers.scale;
    if (layers.spectrogram && (spectroWhole || !spectroChanged.isEmpty()))
    {
        juce::Rectangle<int> columns(0, 0, layers.width, layers.height);
        if (!spectroWhole)
        {
            // The changed range is in content coordinates and only its x is needed. Widening by
            // two device pixels each side catches antialiased edges. For example, a change from 10
            // to 12 at scale 2 maps to 20..24, so columns 18..26 are redrawn.
            const float x0 = juce::Point<float>(spectroChanged.getStart(), 0.0f)
                                 .transformedBy(layers.toDevice)
                                 .x;
            const float x1 =
                juce::Point<float>(spectroChanged.getEnd(), 0.0f).transformedBy(layers.toDevice).x;
            const int from = (int)std::floor(x0) - 2, to = (int)std::ceil(x1) + 2;
            columns = columns.getIntersection({from, 0, to - from, layers.height});
        }
        // When the spectrogram is blitted, only its image is handed over and the columns are
        // recomposed. Otherwise its own layer is cleared and repainted within those columns.
        if (!columns.isEmpty() && layers.spectroBlit)
        {
            layers.spectroView = spectroView.image;
            layers.markRecompose(columns);
        }
        else if (!columns.isEmpty())
        {
            layers.spectro.clear(columns);
            juce::Graphics g(layers.spectro);
            g.reduceClipRegion(columns);
            g.addTransform(juce::AffineTransform::scale(scale));
            g.addTransform(contentTransform());
            paintSpectrogram(g, false);
            layers.markRecompose(columns);
        }
    }
    // The change state is reset even when the spectrogram is hidden, so a stale range cannot apply
    // once it is shown again.
    spectroChanged = {};
    spectroWhole = false;
}

namespace
{
bool sameAreas(const juce::RectangleList<float>& a, const juce::RectangleList<float>& b)
{
    if (a.getNumRectangles() != b.getNumRectangles())
        return false;
    for (int i = 0; i < a.getNumRectangles(); ++i)
        if (a.getRectangle(i) != b.getRectangle(i))
            return false;
    return true;
}
} // namespace

void CV_EDITOR::addOverlayArea(juce::Rectangle<int> area)
{
    // Areas that overlap would have what is drawn in both drawn twice: one is cut back where
    // the other covers a whole side of it, or else the two are joined.
    if (area.isEmpty())
        return;
    for (int i = 0; i < overlayAreaCount;)
    {
        const auto other = overlayAreas[(size_t)i];
        // An area trimmed against one entry only shrinks, so it stays clear of the entries already
        // passed. If trimming leaves nothing, or the other entry holds it whole, it is already
        // covered.
        if (!other.intersects(area) || (area.reduceIfPartlyContainedIn(other) && !area.isEmpty()))
        {
            ++i;
            continue;
        }
        if (other.contains(area) || area.isEmpty())
            return;
        // The overlapping entry is swapped out for the last one and joined into the area. The scan
        // restarts because the larger area may now overlap entries passed earlier.
        overlayAreas[(size_t)i] = overlayAreas[(size_t)--overlayAreaCount];
        area = area.getUnion(other);
        i = 0;
    }
    if (overlayAreaCount < (int)overlayAreas.size())
        overlayAreas[(size_t)overlayAreaCount++] = area;
}

void CV_EDITOR::markCorroOverlays(bool full)
{
    auto& layers = *liveLayers;
    // The corrolometer's meters and warnings are drawn over the bars: again wherever the bars
    // under them changed, and the meters on every frame.
    collectCorroOverlayAreas(overlayAlways, overlayWhenChanged);
    // The still overlay image is repainted only when the set of overlay areas changes or on a full
    // redraw; otherwise the last painting is reused.
    if (full || !sameAreas(overlayAlways, overlayPaintedAlways) ||
        !sameAreas(overlayWhenChanged, overlayPaintedWhenChanged))
        paintStillOverlay();
    auto toDevice = [&layers](juce::Rectangle<float> r)
    {
        // Rounded outward and grown by one pixel to cover antialiasing, then clipped to the
        // layers.
        return r.transformedBy(layers.toDevice)
            .getSmallestIntegerContainer()
            .expanded(1)
            .getIntersection({0, 0, layers.width, layers.height});
    };
    overlayAreaCount = 0;
    for (const auto& r : overlayAlways)
        addOverlayArea(toDevice(r));
    for (const auto& area : overlayWhenChanged)
    {
        const auto device = toDevice(area);
        // This relies on finishBars having marked this frame's dirty rows already, which
        // drawLiveBars does before calling here.
        if ((full || layers.anyRowMarked(device)) && !device.isEmpty())
            addOverlayArea(device);
    }
    overlayRedraw.clear();
    for (int i = 0; i < overlayAreaCount; ++i)
        overlayRedraw.addWithoutMerging(overlayAreas[(size_t)i]);
    // Where overlays were drawn last and are not now (a settings change pending): the bars alone.
    overlayNow.clear();
    for (const auto& r : overlayAlways)
        overlayNow.addWithoutMerging(toDevice(r));
    for (const auto& r : overlayWhenChanged)
        overlayNow.addWithoutMerging(toDevice(r));
    for (const auto& r : overlayShown)
        if (!overlayNow.containsRectangle(r))
        {
            // These rows are reshaded without any overlay, so an overlay that is gone leaves only
            // the bars.
            layers.markRows(r);
            layers.markRecompose(r);
        }
    overlayShown.swapWith(overlayNow);
    for (const auto& r : overlayRedraw)
    {
        // Marking the overlay areas makes redrawLive rewrite the bars there first. Each overlay is
        // then drawn onto fresh bars and never over its previous copy.
        layers.markRows(r);
        layers.markRecompose(r);
    }
}

void CV_EDITOR::paintStillOverlay()
{
    auto& layers = *liveLayers;
    overlayPaintedAlways = overlayAlways;
    overlayPaintedWhenChanged = overlayWhenChanged;
    if (overlayAlways.isEmpty() && overlayWhenChanged.isEmpty())
    {
        layers.overlay = {};
        layers.overlayChanged();
        return;
    }
    // The overlay is reallocated only when the layers changed size; otherwise it is just cleared.
    if (layers.overlay.getBounds() != layers.live.getBounds())
        layers.overlay = juce::Image(juce::Image::ARGB, layers.width, layers.height, true);
    else
        layers.overlay.clear(layers.overlay.getBounds());
    juce::Graphics g(layers.overlay);
    g.addTransform(juce::AffineTransform::scale(layers.scale));
    g.addTransform(contentTransform());
    paintCorroStillOverlays(g);
    layers.overlayChanged();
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
    // Both the old and the new line's rows are reshaded, so a moved or removed line is erased.
    if (line != layers.centreLine)
    {
        layers.markRows(layers.centreLine);
        layers.markRows(line);
        layers.centreLine = line;
    }
    layers.centreColour = juce::Colour(cvColours::corroCentreLine).getPixelARGB();

    // Spectrum bars are fed before the corrolometer's. finishBars keeps each column's bars in
    // drawing order, and the shader treats a column's first bars as the spectrum's.
    advanceSpectrum(layers);
    if (corrolometerHasBars())
        advanceCorrolometer(layers);
    layers.finishBars(full);

    // This has to follow finishBars, whose marks markCorroOverlays reads, and come before
    // redrawLive, which shades the rows marked so far.
    takeSpectrogramColumns();
    markCorroOverlays(full);
    layers.redrawLive();
    if (!overlayRedraw.isEmpty())
    {
        {
            // Meter bars are painted into live only inside the overlay areas just reshaded, and
            // the still overlay is blended over them there.
            juce::Graphics g(layers.live);
            g.reduceClipRegion(overlayRedraw);
            g.addTransform(juce::AffineTransform::scale(scale));
            g.addTransform(contentTransform());
            paintBandMeterBars(g);
        }
        layers.blendOverlay(overlayRedraw);
    }
}

void CV_EDITOR::advanceLiveFrame(juce::RectangleList<int>* changed)
{
    drawLiveBars(false);
    auto& layers = *liveLayers;
    if (changed == nullptr)
    {
        // With no list to fill, the frame is composed without collecting its changed areas.
        layers.composeFrame(nullptr);
        return;
    }
    deviceChanges.clear();
    layers.composeFrame(&deviceChanges);
    for (const auto& r : deviceChanges)
        changed->addWithoutMerging(
            (r.toFloat() / layers.scale).getSmallestIntegerContainer().expanded(1));
}
