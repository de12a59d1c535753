#pragma once
// The rotary volume control with mute, shown twice by the toolbar (input and output gain). It
// edits a gain stage's linear volume (0 .. 2, 1 = 0 dB) by vertical drag, wheel, right click
// (back to 0 dB) or typed decibels (double click), toggles mute by a plain click, records an
// undo step when a gesture starts, and draws the stage's meter as an outer ring. The editor
// window binds it; until then it ignores the mouse and draws nothing. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <functional>

class DATA_MANAGER;
class GAIN_STAGE;

class Tzub_pot : public juce::Component
{
  public:
    static constexpr float minValue = 0.0f, maxValue = 2.0f, defaultValue = 1.0f;
    // Degrees clockwise from twelve o'clock: where the arc starts and how far it runs.
    static constexpr float startAngle = 210.0f, arcSpan = 300.0f;
    static constexpr float radiusScale = 0.9f;
    // The meter ring's radius relative to the knob's.
    static constexpr float ringScale = 1.5f;
    // Gain per pixel of vertical drag and per unit of wheel movement; Ctrl makes both ten
    // times finer.
    static constexpr float dragStep = 0.01f, wheelStep = 0.2f, fineFactor = 0.1f;
    static constexpr const char* helpText =
        "Lclic: mute/unmute Rclic: reset 0db  DragY: set volume CTRL: fine";

    Tzub_pot();

    // Binds the engine's data and the gain stage the pot edits and meters.
    void attach(DATA_MANAGER& dm, GAIN_STAGE& stage);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& w) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // The pot is usable once the editor has bound its data and volume.
    bool isBound() const { return data != nullptr && value != nullptr; }
    // The bound volume as 0..1 of the pot's range (0 while unbound).
    float normalisedValue() const;
    // Stores a gain, held within the range (a value that is not a number gives 0 dB), notifies
    // and repaints.
    void setGain(float gain);
    // A gain typed into the decibel dialog: clamped, stored, notified.
    void takeEnteredGain(float gain) { setGain(gain); }
    // The per-frame feed: the meter position, and a repaint only when what the pot shows
    // (meter, volume, mute, clip dot) changed since the last paint.
    void feed(float meterPosition);

    // Held within the range; a value that is not a number gives the default.
    static float clampGain(float gain);

    DATA_MANAGER* data = nullptr;
    // The state kind of the undo step a gesture records.
    int undoKind = 0;
    // The bound gain stage: linear volume, held peak, mute.
    std::atomic<float>* value = nullptr;
    std::atomic<float>* clipLevel = nullptr;
    std::atomic<bool>* mute = nullptr;
    // 0..1, fed by the editor's refresh from the stage's meter.
    float meterLevel = 0.5f;
    // Called with the new mute state (1 or 0) and with the normalised volume.
    std::function<void(float)> onMuteChange;
    std::function<void(float)> onValueChange;
    // Called with true when a press starts changing the volume (a right-click reset at once, a
    // drag at its first step: until then the press may be a mute click) and with false at the
    // release: the host hears the whole press as one gesture.
    std::function<void(bool)> onGesture;

    // View state of the gesture.
    bool pressed = false, dragged = false;
    float lastY = 0.0f;

  private:
    void notifyValue();
    void beginGesture();
    void endGesture();
    // Stores the undo step a double click's second press put off, when it turned into a gesture
    // of its own.
    void storeDeferredUndoStep();
    // Rebuilds the value and meter arcs and the readout text from what the pot shows now.
    void updateShownState();
    juce::Path arcPath(float radiusFactor, float proportion) const;

    juce::Rectangle<int> knobArea;
    int side = 0;
    float radius = 0.0f;
    juce::Point<float> centre;
    juce::Path trackPath, ringPath, valuePath, meterPath;
    // What the paths and text were built for.
    float shownValue = -1.0f, shownMeter = -1.0f;
    bool shownMute = false, shownClip = false;
    juce::String decibelText;
    bool rightPress = false;
    // The host has heard this press begin a gesture.
    bool gestureOpen = false;
    // The press is a double click's second: its undo step waits (see mouseDown).
    bool undoDeferred = false;
    // The mute before the first press of the clicks.
    bool muteBeforeClicks = false;
    juce::Font muteFont{13.0f}, readoutFont{11.0f};
};
