/*
 * Takes pictures of a plug-in editor: it opens an editor window, optionally resizes it and clicks
 * a component, runs the message loop for some 60 Hz frames, reads the pixels back from the X
 * display and can crop to one component. The parse helpers turn command-line text into the click
 * and size settings. writePngFile stores the result without risking an existing file.
 */
#include "snapshot.h"
#include "editor_window.h"
#include "plugin_host.h"

namespace kestrun::host
{
namespace
{
// About one frame at 60 Hz (1000 / 60 ≈ 16.7 ms), rounded up.
constexpr int frameMilliseconds = 17;

// Capture pixels are row-major 0xAARRGGBB words, which is what juce::Colour takes from a 32-bit
// value.
juce::Image toImage(const x_display::CAPTURE& capture)
{
    juce::Image image(juce::Image::ARGB, capture.width, capture.height, false);
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < capture.height; ++y)
        for (int x = 0; x < capture.width; ++x)
            pixels.setPixelColour(
                x, y, juce::Colour(capture.pixels[(size_t)y * (size_t)capture.width + (size_t)x]));
    return image;
}
} // namespace

std::optional<SnapshotSettings::CLICK> parseClick(const juce::String& text, int xButton)
{
    SnapshotSettings::CLICK click;
    click.xButton = xButton;
    // With no '@' this is the whole text and the click keeps its default centre point; "@0.5,0.5"
    // has an empty ID and is rejected.
    click.componentId = text.upToFirstOccurrenceOf("@", false, false);
    if (click.componentId.isEmpty())
        return std::nullopt;
    if (text.containsChar('@'))
    {
        const auto parts =
            juce::StringArray::fromTokens(text.fromFirstOccurrenceOf("@", false, false), ",", "");
        const auto fx = parts.size() == 2 ? parseNumber(parts[0]) : std::nullopt;
        const auto fy = parts.size() == 2 ? parseNumber(parts[1]) : std::nullopt;
        if (!fx || !fy || *fx < 0.0 || *fx > 1.0 || *fy < 0.0 || *fy > 1.0)
            return std::nullopt;
        click.at = {(float)*fx, (float)*fy};
    }
    return click;
}

bool clickComponent(EDITOR_WINDOW& window, juce::AudioPluginInstance& plugin,
                    const SnapshotSettings::CLICK& click, juce::String& error)
{
    // componentBounds fills `error` itself when the ID names no component.
    const auto area = componentBounds(plugin, click.componentId, error);
    if (!area)
        return false;
    // Fractions map into the component's bounds: area (100, 40, 200, 50) with at (0.25, 0.5) gives
    // (150, 65).
    const auto at = area->toFloat().getRelativePoint(click.at.x, click.at.y);
    // A false return from the window is reported as a display that takes no input.
    if (window.click(at.roundToInt(), click.xButton))
        return true;
    error = "The display takes no input (XTEST), so nothing can be clicked";
    return false;
}

std::optional<juce::Rectangle<int>> parseSize(const juce::String& text)
{
    // Lower-cased first, so "800X600" parses like "800x600".
    const auto parts = juce::StringArray::fromTokens(text.toLowerCase(), "x", "");
    // At most five digits, so getIntValue cannot overflow before the range check ("99999x1" passes
    // here and fails below).
    if (parts.size() != 2 || !parts[0].containsOnly("0123456789") ||
        !parts[1].containsOnly("0123456789") || parts[0].isEmpty() || parts[1].isEmpty() ||
        parts[0].length() > 5 || parts[1].length() > 5)
        return std::nullopt;
    const int w = parts[0].getIntValue(), h = parts[1].getIntValue();
    if (w < 1 || h < 1 || w > 16384 || h > 16384)
        return std::nullopt;
    return juce::Rectangle<int>(w, h);
}

Snapshot snapshotEditor(juce::AudioPluginInstance& plugin, const SnapshotSettings& settings)
{
    Snapshot shot;
    // The picture shows the editor as it looks with the pointer elsewhere (no hover help,
    // crosshair or highlight from wherever the pointer last rested): the pointer goes to the
    // screen's corner and the window just beside it.
    juce::Desktop::setMousePosition({0, 0});
    // Opened at (1, 1), next to the pointer at (0, 0), so the pointer does not rest over the
    // editor.
    auto window = EDITOR_WINDOW::open(plugin, {1, 1}, shot.error);
    if (window == nullptr)
        return shot;
    if (settings.size)
        window->resize(settings.size->getWidth(), settings.size->getHeight());
    // Negative frame counts mean no wait; the default of 10 frames waits 170 ms.
    pumpMessageLoop(juce::jmax(0, settings.frames) * frameMilliseconds);

    // Recorded before any click, so it is the editor's own size even when the picture covers more.
    shot.editorBounds = window->editor().getLocalBounds();
    if (settings.click)
    {
        if (!clickComponent(*window, plugin, *settings.click, shot.error))
            return shot;
        // At least one frame after a click, so the menu or dialog it opens has a chance to paint.
        pumpMessageLoop(juce::jmax(1, settings.frames) * frameMilliseconds);
    }
    // After a click the whole area of shown windows is read, because a popup is a window of its
    // own; otherwise only the editor window is read.
    const auto capture = settings.click ? x_display::captureScreen(x_display::shownWindowsArea())
                                        : window->capture();
    if (!capture.error.empty())
        shot.error = "Cannot read the editor from the display: " + juce::String(capture.error);
    else
        shot.image = toImage(capture);

    if (shot.error.isEmpty() && settings.componentId.isNotEmpty())
    {
        const auto area = componentBounds(plugin, settings.componentId, shot.error);
        if (area)
        {
            // Clipped to the picture, so a component partly outside it still gives its visible
            // part.
            const auto clipped = area->getIntersection(shot.image.getBounds());
            if (clipped.isEmpty())
                shot.error = "The component '" + settings.componentId + "' has no visible area (" +
                             area->toString() + ")";
            else
                shot.image = shot.image.getClippedImage(clipped).createCopy();
        }
        if (shot.error.isNotEmpty())
            shot.image = {};
    }
    return shot;
}

bool writePngFile(const juce::File& file, const juce::Image& image, juce::String& error)
{
    // The temporary file sits beside the target; returning early deletes it and leaves the target
    // as it was.
    juce::TemporaryFile temp(file);
    {
        // The inner scope closes the stream before the temporary file replaces the target, so the
        // PNG is fully written first.
        juce::FileOutputStream out(temp.getFile());
        juce::PNGImageFormat png;
        if (!out.openedOk() || !png.writeImageToStream(image, out))
        {
            error = "Cannot write " + file.getFullPathName() + ": " +
                    (out.getStatus().failed() ? out.getStatus().getErrorMessage()
                                              : juce::String("PNG encoding failed"));
            return false;
        }
    }
    if (!temp.overwriteTargetFileWithTemporary())
    {
        error = "Cannot write " + file.getFullPathName() + ": cannot replace the file";
        return false;
    }
    return true;
}

} // namespace kestrun::host
