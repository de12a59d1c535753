#pragma once
// The right-hand column: the master limiter's switch with its settings box and the held output
// peak along the top, then the recorder panel, the source strips and the modulation grid, laid
// out by fractions of the column's height. Message thread only.

#include "editor/bot_lfo_rates.h"
#include "editor/botmx.h"
#include "editor/recorder_panel.h"
#include "kit/kit_menu.h"

class DATA_MANAGER;

class RIGHT : public juce::Component
{
  public:
    RIGHT();
    // Binds the engine's data to the column and each of its panels.
    void attach(DATA_MANAGER& dm);

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // The limiter's settings: close, on/off, threshold, attack and release, each edit one undo
    // step of the master stage and taken by the limiter at its next block.
    KIT_MENU buildLimiterMenu();
    // Builds the menu and shows it below the "+" box; returns at once, and the panel repaints
    // once the menu has closed.
    void showLimiterMenu();

    // Takes the master stage's held peak into the readout's text and colour and repaints the
    // readout. Called by the per-frame refresh when the held peak changed.
    void refreshPeakReadout();

    // The readout for a held peak (linear): " peak: " and the level in dB with two decimals.
    static juce::String peakText(float peakHold);
    // Up to -3 dB the active cyan; above it the hue falls from 0.55 to red at 0 dB.
    static juce::Colour peakColour(float peakDb);

    const juce::String& getPeakReadoutText() const { return peakReadoutText; }
    juce::Colour getPeakReadoutColour() const { return peakReadoutColour; }

    DATA_MANAGER* data = nullptr;
    juce::Rectangle<int> bounds;
    int width = 0, height = 0;
    juce::Rectangle<int> peakArea;
    juce::Rectangle<int> limiterArea;
    // The "+" box at the right end of limiterArea.
    juce::Rectangle<int> limiterSettingsArea;
    // Where the limiter's label may go: centred in limiterArea, clear of the "+" box.
    juce::Rectangle<float> limiterLabelArea;
    // Raised by the menu's close button; cleared at every build.
    bool limiterMenuClosePressed = false;
    RECORDER recorder;
    BOT_LFO_RATES rates;
    BOTMX botmx;

  private:
    // Built outside paint: the readout as last taken from the engine.
    juce::String peakReadoutText;
    juce::Colour peakReadoutColour;
};
