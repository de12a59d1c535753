/*
 * The transparent layer over the scope. It follows the mouse to draw a crosshair and a dB readout
 * of the pointer's height, and it pans and zooms the scope's zoom window by drag and wheel. A
 * right click resets the zoom, and a three-line box at the top right opens the options menu. Each
 * zoom change and each menu setting raises the scope's full-repaint flag, so the scope redraws
 * whole. The curve editor's zoom bar is moved along for a shown LFO, and in Hz mode each paint
 * retunes the scope's Hz clock to the note the spectrum reports.
 */
#include "editor/scope_overlay.h"
#include "kit/zoom_h.h"
#include "core/data_manager.h"
#include "basics/roles.h"
#include "kit/kit_window.h"
#include "editor/forward_help_text.h"
#include "editor/note_names.h"
#include "editor/scope_colours.h"
#include "editor/scope_zoom.h"
#include "kit/fitted_label.h"
#include "kit/zub_bools.h"
#include "kit/zub_buttons.h"
#include "kit/zub_combobox.h"
#include "kit/zub_sliders.h"

#include <cmath>

namespace
{
// Each atomic setting is read or stored on its own; no ordering between them is relied on here.
constexpr auto relaxed = std::memory_order_relaxed;
} // namespace

SCOPE_OVERLAY::SCOPE_OVERLAY()
{
    // The scope beneath shows through; this layer only adds the menu box, crosshair, readout and
    // zoom text.
    setOpaque(false);
    setTitle("Scope zoom and options");
    setHelpText(helpText);
    setMouseClickGrabsKeyboardFocus(false);
}

void SCOPE_OVERLAY::attach(DATA_MANAGER& dm, ZOOM_H& curveZoomBar)
{
    data = &dm;
    zoomBar = &curveZoomBar;
}

void SCOPE_OVERLAY::resized()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    width = getWidth();
    height = getHeight();
    bounds = {0, 0, width, height};
    // The zoom text sits at 40% of the width in a fixed 200 by 20 box.
    zoomTextArea = {(int)(0.4f * (float)width), 0, 200, 20};
    // The crosshair strips are 2 pixels thick, placed one pixel before the pointer, so they cover
    // the 1-pixel lines paint draws at mouseX and mouseY.
    hLineArea.setSize(width, 2);
    vLineArea.setSize(2, height);
    placeMenuBox();
    // The readout depends on the height, so a resize recomputes it.
    updateReadout();
}

void SCOPE_OVERLAY::placeMenuBox()
{
    menuBox.setPosition((float)(width - 25), 10.0f);
}

void SCOPE_OVERLAY::updateReadout()
{
    if (data == nullptr || height <= 0)
    {
        readoutText = {};
        return;
    }
    // The pointer's distance from the centre as a fraction of half the height, divided by the
    // scale. With height 200, mouseY 50 and scale 1 this gives 0.5, about -6.02 dB; with scale 2
    // it gives 0.25, about -12.04 dB. At the centre the level is 0, the log is not finite and
    // "-inf" is shown.
    const float level =
        std::abs(1.0f - 2.0f * (float)mouseY / (float)height) / data->scopeSettings.scale;
    const float db = 20.0f * std::log10(level);
    readoutText = std::isfinite(db) ? juce::String(db, 2) : juce::String("-inf");
}

void SCOPE_OVERLAY::refreshReadout()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    const auto shown = readoutText;
    updateReadout();
    // The readout is drawn only while hovered, so its box is repainted only then and only when the
    // text changed.
    if (hovered && readoutText != shown)
        repaint(readoutBox);
}

void SCOPE_OVERLAY::updateZoomText()
{
    if (data == nullptr)
        return;
    const auto& zoom = data->scopeZoom;
    // The offset shows as a percentage and the zoom as 100 / size: a size of 0.25 reads "zoom:
    // 400.0".
    zoomText = "scroll: " + juce::String(zoom.offset * 100.0f, 1) +
               " zoom: " + juce::String(100.0f / zoom.size, 1);
}

void SCOPE_OVERLAY::followZoomBar(double start, double end)
{
    if (zoomBar != nullptr)
        zoomBar->setRange(start, end);
}

void SCOPE_OVERLAY::mouseMove(const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    mouseX = e.x;
    mouseY = e.y;
    hLineArea.setY(mouseY - 1);
    vLineArea.setX(mouseX - 1);
    // The readout box sits above and to the left of the pointer, clamped at 0 so it stays inside
    // the top and left edges.
    readoutBox = {juce::jmax(mouseX - 32, 0), juce::jmax(mouseY - 15, 0), 35, 15};
    updateReadout();

    // The areas drawn at the last move are repainted first to erase the old crosshair and readout;
    // empty areas are neither repainted nor remembered.
    for (const auto& area : lastAreas)
        repaint(area);
    lastAreas.clear();
    for (const auto& area : {hLineArea, vLineArea, readoutBox})
        if (area.getWidth() > 0 && area.getHeight() > 0)
        {
            repaint(area);
            lastAreas.addWithoutMerging(area);
        }
}

void SCOPE_OVERLAY::mouseEnter(const juce::MouseEvent&)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    hovered = true;
    if (data != nullptr && data->statusLineSetter)
        data->statusLineSetter(helpText);
}

void SCOPE_OVERLAY::mouseExit(const juce::MouseEvent&)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    hovered = false;
    repaint();
}

void SCOPE_OVERLAY::mouseDown(const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (data == nullptr)
        return;
    pressed = true;
    if (e.mods.isLeftButtonDown())
    {
        // A left click anywhere first closes an open kit menu.
        if (kitMenuOpen)
            closeAllMenus();
        if (menuBox.contains(e.position))
            showOptionsMenu();
    }
    else if (e.mods.isRightButtonDown())
    {
        // Only LFO 1 has its zoom bar reset here.
        resetZoom(data->scopeZoom);
        if (data->currentCurveIndex == curve_role::lfo1)
            followZoomBar(0.0, 1.0);
        raise(data->scopeFullRepaint);
        updateZoomText();
        repaint(zoomTextArea);
    }
    // The whole layer is repainted because the readout is hidden while a button is held.
    repaint();
}

void SCOPE_OVERLAY::mouseDrag(const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (data == nullptr)
        return;
    mouseX = e.x;
    mouseY = e.y;
    auto& zoom = data->scopeZoom;
    zoomAndPan(zoom, data->mouseTracker, e, width, 0.0f);
    raise(data->scopeFullRepaint);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    updateZoomText();

    // The zoom bar follows a shown LFO whose loop is the scope's.
    const int shown = data->currentCurveIndex;
    if (curve_role::isLfo(shown))
    {
        const auto& lfo = data->lfos.lfo[(size_t)(shown - curve_role::lfo1)];
        // An LFO on a sync other than the scope's keeps its zoom bar range.
        if (lfo.syncIndex.load(relaxed) != data->scopeSettings.syncChoice.load(relaxed))
            return;
        followZoomBar(zoom.start, zoom.end);
    }
    repaint(zoomTextArea);
}

void SCOPE_OVERLAY::mouseUp(const juce::MouseEvent&)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    pressed = false;
    setMouseCursor(juce::MouseCursor::NormalCursor);
    // Repainting the whole layer brings the readout back after the press.
    repaint();
}

void SCOPE_OVERLAY::mouseDoubleClick(const juce::MouseEvent&)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (data != nullptr && data->compactViewToggle)
        data->compactViewToggle();
}

void SCOPE_OVERLAY::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (data == nullptr)
        return;
    auto& zoom = data->scopeZoom;
    zoomAndPan(zoom, data->mouseTracker, e, width, wheel.deltaY);
    // Only LFO 1 is followed here, whatever its sync.
    if (data->currentCurveIndex == curve_role::lfo1)
        followZoomBar(zoom.start, zoom.end);
    raise(data->scopeFullRepaint);
    updateZoomText();
    repaint(zoomTextArea);
}

void SCOPE_OVERLAY::paint(juce::Graphics& g)
{
    if (data == nullptr)
        return;
    // Runs on every paint, so the Hz clock follows the detected note as long as the overlay keeps
    // repainting.
    syncToNote();

    placeMenuBox();
    g.setColour(juce::Colour(scopeColours::menuBoxLines));
    const float left = menuBox.getX(), right = menuBox.getRight();
    // The top, bottom and centre lines of the box form the menu icon.
    for (const float y : {menuBox.getY(), menuBox.getBottom(), menuBox.getCentreY()})
        g.drawLine(left, y, right, y, 2.0f);

    if (hovered)
    {
        if (!pressed)
        {
            g.setColour(juce::Colour(scopeColours::readoutBack));
            g.fillRect(readoutBox);
            g.setColour(juce::Colour(scopeColours::readoutText));
            drawFittedLabel(g, readoutText, readoutBox, readoutFont, juce::Justification::topLeft);
        }
        g.setColour(juce::Colour(scopeColours::crosshairHorizontal));
        g.fillRect(0, mouseY, width, 1);
        g.setColour(juce::Colour(scopeColours::crosshairVertical));
        g.fillRect(mouseX, 0, 1, height);
    }

    // The zoom text appears only while the scope is zoomed.
    if (data->scopeZoom.size != 1.0f)
    {
        g.setColour(juce::Colour(scopeColours::zoomText));
        drawFittedLabel(g, zoomText, zoomTextArea, readoutFont, juce::Justification::centredTop);
    }
}

void SCOPE_OVERLAY::syncToNote()
{
    if (data == nullptr || !data->scopeSettings.hzMode.load(relaxed))
        return;
    auto& fft = data->fftSettings;
    // The spectrum writes 0 when no bin rises: there is no note to follow then.
    const double frequency = fft.noteFreq.load(relaxed);
    if (!std::isfinite(frequency) || !(frequency > 0.0))
        return;
    const int note = (int)std::round(midiNoteFromFrequency(frequency));
    // The note name is rebuilt only when the rounded note changes.
    if (note != syncedNote)
    {
        syncedNote = note;
        fft.noteText = juce::String(noteNameText((double)(note - 24)));
    }

    // One beat lasts two periods of the note.
    auto& clock = data->clocks.clocks[(size_t)clock_role::scopeHz];
    // Two periods per beat give a tempo of frequency × 0.5 × 60: a note at 220 Hz gives 6600 bpm.
    // The tempo is set only when it changes, but the loop is set to one beat on every call.
    const double bpm = noteToFrequency((double)note, 440.0) * 0.5 * 60.0;
    if (bpm != clock.bpm.load(relaxed))
        clock.setTempo(bpm);
    clock.cycleSamples.store(clock.samplesPerBeat.load(relaxed), relaxed);
    clock.cycleBeats.store(1.0, relaxed);
}

KIT_MENU SCOPE_OVERLAY::buildOptionsMenu()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    jassert(data != nullptr);
    // The Close button writes into closePressed, so it starts cleared in each new menu.
    closePressed = false;
    KIT_MENU kit;
    auto* d = data;
    auto& settings = d->scopeSettings;
    const auto help = forwardHelpText(*this, *d);
    // The scope reads its settings at its next paint; a change is redrawn whole at once, not
    // only as the strips sweep over it (which never happens while the host is stopped).
    auto redraw = [d] { raise(d->scopeFullRepaint); };
    const int w = menuItemWidth, h = menuItemHeight;

    auto& close = kit.add<zub_button>(w, h, false, "Close", &closePressed, [] { closeAllMenus(); });
    setHelp(close, help, "Close options menu.");

    auto& sync = kit.add<zub_combobox>(
        w, h, false, " Sync: ", &settings.syncChoice, syncRateNames,
        [d, redraw](int choice)
        {
            // The choice is clamped into the sync table. The host clock's loop length is then set
            // from it.
            const int i = juce::jlimit(0, kestrun_limits::syncRateCount - 1, choice);
            d->scopeSettings.syncChoice.store(i, relaxed);
            d->clocks.clocks[(size_t)clock_role::host].setCycleBeats((double)syncRateBeats[i]);
            redraw();
        });
    sync.firstIndex = firstSyncChoice;
    setHelp(sync, help, "Sync values - display loop duration");

    auto& chan = kit.add<zub_combobox>(w, h, false, " Chan: ", &settings.chanChoice,
                                       settings.channelNames, [redraw](int) { redraw(); });
    setHelp(chan, help, "If showing Left, Right, Mono, or Side channel(s)");
    kit.menu.addSeparator();

    auto& transport = kit.add<zub_bool>(w, h, false, "Show Transport", &settings.showTransport,
                                        [redraw](bool) { redraw(); });
    setHelp(transport, help, "Show transport");

    auto& scale =
        kit.add<zub_slider>(w, h, false, "scale", &settings.scale, 0.25f, 6.0f, 1.0f, true, redraw);
    setHelp(scale, help, "Scale wavforms.");
    kit.menu.addSeparator();

    auto& main = kit.add<zub_bool>(w, h, false, "Show Main", &settings.showMain,
                                   [redraw](bool) { redraw(); });
    setHelp(main, help, "Show main signal.");
    auto& sidechain =
        kit.add<zub_bool>(w, h, false, "Show SC", &settings.showSc, [redraw](bool) { redraw(); });
    setHelp(sidechain, help, "Show sidechain signal.");
    auto& sum = kit.add<zub_bool>(w, h, false, "Show Summing", &settings.showSum,
                                  [redraw](bool) { redraw(); });
    setHelp(sum, help, "Show summing of main+sc.");

    // One undo step per gesture, recorded as it starts.
    for (int i = 1; i < kit.numItems(); ++i)
        kit.item(i).onMouseDown = [d] { d->pgm.storeUndoStep(KIND_SCOPE); };
    return kit;
}

void SCOPE_OVERLAY::showOptionsMenu()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (data == nullptr)
        return;
    // The menu is held by a shared pointer and handed to show together with itself.
    auto kit = std::make_shared<KIT_MENU>(buildOptionsMenu());
    auto options =
        juce::PopupMenu::Options()
            .withTargetScreenArea(localAreaToGlobal(menuBox).toNearestInt())
            .withPreferredPopupDirection(juce::PopupMenu::Options::PopupDirection::downwards)
            .withParentComponent(editorWindowOf(*this));
    // Tracks whether this overlay still exists when the menu's callback runs.
    juce::Component::SafePointer<SCOPE_OVERLAY> alive(this);
    kit->show(options, kit,
              [alive](int)
              {
                  // The editor may have closed while the menu was open.
                  if (alive == nullptr)
                      return;
                  // The menu took the release; the scale may have changed under the mouse.
                  alive->pressed = false;
                  alive->updateReadout();
                  alive->repaint();
              });
}
