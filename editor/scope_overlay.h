#pragma once
// The transparent layer over the scope: the level readout and crosshair under the mouse, zoom
// and scroll by wheel and drag, the reset by right click, compact view by double click, the box
// that opens the scope's options menu, and the note sync of Hz mode (the scope's loop follows
// the note that the spectrum display found). Message thread only.

#include "kit/kit_menu.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <climits>
#include <functional>

class DATA_MANAGER;
class ZOOM_H;

class SCOPE_OVERLAY : public juce::Component
{
  public:
    static constexpr int menuItemWidth = 150, menuItemHeight = 30;
    // The first sync rate the options menu offers ("1/16"): shorter loops show too little.
    static constexpr int firstSyncChoice = 6;
    static constexpr const char* helpText =
        "Scope: DragXY or wheel to zoom/pan. Rclic resets zoom. DbleClic: minimal mode.";

    SCOPE_OVERLAY();
    // Binds the engine's data and the curve editor's zoom bar, which follows the overlay's zoom.
    void attach(DATA_MANAGER& dm, ZOOM_H& curveZoomBar);

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // In Hz mode, tunes the Hz clock so that one beat, the scope's whole loop, lasts two periods
    // of the nearest note to the spectrum's peak, and names that note two octaves down in the
    // spectral settings' noteText. Does nothing without a finite, positive peak frequency.
    // Called at the start of every paint. [message]
    void syncToNote();
    // The options menu: Close, " Sync: ", " Chan: ", "Show Transport", "scale", "Show Main",
    // "Show SC", "Show Summing". Every gesture on an item but Close records one undo step of the
    // scope's settings. [message]
    KIT_MENU buildOptionsMenu();
    // Builds the menu and shows it below the menu box; returns at once. Once the menu has
    // closed the press ends, and the readout and the overlay are redrawn. [message]
    void showOptionsMenu();
    // The level readout again for the scale in force (a load may have brought another), redrawn
    // when it shows and its text changed. [message]
    void refreshReadout();

    DATA_MANAGER* data = nullptr;
    // The curve editor's zoom bar, which follows the scope's zoom while an LFO curve is shown.
    ZOOM_H* zoomBar = nullptr;

    juce::Rectangle<int> bounds;
    int width = 0, height = 0;
    int mouseX = 0, mouseY = 0;
    bool hovered = false;
    bool pressed = false;
    juce::Rectangle<float> menuBox{0.0f, 0.0f, 20.0f, 10.0f};
    juce::Rectangle<int> readoutBox;
    juce::Rectangle<int> zoomTextArea;
    juce::Rectangle<int> hLineArea;
    juce::Rectangle<int> vLineArea;
    juce::RectangleList<int> lastAreas;
    // Raised by the menu's Close item; cleared at every build.
    bool closePressed = false;
    // Texts built when their values change, so paint only draws them.
    juce::String readoutText;
    juce::String zoomText;

  private:
    void updateReadout();
    void updateZoomText();
    // The zoom bar takes the scope's range.
    void followZoomBar(double start, double end);
    void placeMenuBox();

    juce::Font readoutFont{12.0f};
    // The note noteText names, so the text is rebuilt only when the note changes.
    int syncedNote = INT_MIN;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SCOPE_OVERLAY)
};
