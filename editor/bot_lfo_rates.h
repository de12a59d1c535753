#pragma once
// The source strips: one column per modulation source (Lfo1, Lfo2, Rec, Env) with its on/off
// button, a settings button that shows its sync rate (or "+" for the envelope follower) and
// opens its menu, and a thumbnail of its recent output. Message thread only.

#include "kit/kit_menu.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>

class DATA_MANAGER;
struct MOD_HISTORY;

class BOT_LFO_RATES : public juce::Component
{
  public:
    static constexpr int numSources = 4;
    // The wheel never goes below this rate ("1/16"); the sync grids start there too.
    static constexpr int fastestRate = 6;

    BOT_LFO_RATES();

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // Switches source i on or off, rebuilds the matrix's lists, reports the new state to the
    // host and repaints the panels that show it. No undo step.
    void toggleSource(int i);
    // The sync grid of LFO n (0 or 1) or of the recorder: one undo step of its source per
    // gesture; a choice sets the rate and closes the menu.
    KIT_MENU buildLfoSyncMenu(int n);
    KIT_MENU buildRecorderSyncMenu();
    // The envelope follower's settings: source, pre-filter, listen, times, gain, inversion.
    KIT_MENU buildEnvFollowerMenu();
    // Each shows its menu below the column's settings box and returns at once; the strip
    // repaints once the menu has closed.
    void showLfoSyncMenu(int n);
    void showRecorderSyncMenu();
    void showEnvFollowerMenu();
    // Repaints the history thumbnails of the sources that are on (the per-frame refresh).
    void repaintHistories();

    DATA_MANAGER* data = nullptr;
    juce::Rectangle<int> area;
    int areaWidth = 0, areaHeight = 0;
    std::array<juce::Rectangle<float>, numSources> onOffArea, settingsArea, historyArea;
    juce::Rectangle<int> historyStrip;
    // Raised by the envelope menu's close button; cleared at every build.
    bool envMenuClosePressed = false;

  private:
    KIT_MENU buildSyncMenu(int source);
    void showMenuBelow(KIT_MENU built, int column);

    // The thumbnails share one path, reserved once.
    juce::Path historyPath;
};

// Draws a history of 64 averages, oldest on the left, as a thumbnail in r: a line with a filled
// band down to the middle and a dot at the newest value. Values are drawn from 0 at the bottom
// to 1 at the top; non-finite ones as 0. highlighted takes the hue of source `index` and a
// thicker line; otherwise the plain hue 0.55. path is the caller's working storage.
void paintLfoShape(MOD_HISTORY& history, juce::Graphics& g, juce::Rectangle<int> r, int index,
                   bool highlighted, juce::Path& path);
