#pragma once
// The program toolbar under the curve area, left to right: the input pot, four boxes (Bypass
// with the global dry/wet bar, Setup, Mono/Stereo, About), the program-name box (which opens
// the Library menu), six program buttons ("<", ">", "W", "init", "undo", "redo") and the
// output pot. Hidden in compact view. Message thread only.

#include "editor/toolbar_colours.h"
#include "kit/kit_menu.h"
#include "kit/volume_pot.h"

#include <array>
#include <functional>
#include <memory>

class DATA_MANAGER;
class KestrunAudioProcessor;

struct TOOLBAR_BUTTON
{
    juce::Rectangle<float> area;
    juce::Colour fillColour{toolbarColours::buttonFill};
    juce::Colour textColour{toolbarColours::buttonText};
    juce::Colour outlineColour{toolbarColours::buttonOutline};
    juce::String label{"test"};
};

// The Setup menu with its "Graphics" sub-menu; the items live here while either is shown.
struct SETUP_MENU
{
    KIT_MENU main;
    KIT_MENU graphics;
};

struct BUTTON_ROW
{
    static constexpr int numButtons = 6;

    // The cell under x (clamped to the last one); -1 left of the row.
    int cellAt(float x) const;
    void paint(juce::Graphics& g, const juce::Font& font) const;

    bool pressed = false;
    int hovered = -1;
    std::array<TOOLBAR_BUTTON, numButtons> cells;
    juce::Rectangle<float> area;
};

// What the pots' edits tell the host: a changed mute (1 or 0) or normalised volume, and a
// gesture's start (true) and end. The window installs them: it holds the host's parameters.
struct POT_HOST_REPORTS
{
    std::function<void(float)> inputMute, inputVolume, outputMute, outputVolume;
    std::function<void(bool)> inputGesture, outputGesture;
};

class PGM_TOOLBAR : public juce::Component
{
  public:
    // State kinds of the pots' undo steps: the input and the master gain stage.
    static constexpr int inputUndoKind = 16;
    static constexpr int outputUndoKind = 15;
    // The dry/wet change per pixel of drag and per wheel step; Ctrl makes both ten times finer.
    static constexpr float dryWetDragStep = 0.01f, dryWetWheelStep = 0.1f, fineFactor = 0.1f;
    enum BUTTON
    {
        previousButton = 0,
        nextButton,
        writeButton,
        initButton,
        undoButton,
        redoButton
    };

    PGM_TOOLBAR();
    ~PGM_TOOLBAR() override;

    // Binds the engine's data, each pot to its gain stage, and the pots' reports to the host.
    void attach(DATA_MANAGER& dm, POT_HOST_REPORTS reports);

    void resized() override;
    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& w) override;

    // The box actions, also for tests.
    void toggleBypass();
    void toggleMono();
    void toggleAbout();
    // Runs program button i, then resets the zoom to the whole curve and repaints ("W": once its
    // dialogs have closed).
    void runButton(int i);
    // The per-frame refresh's repaint of the Bypass box (the play state may have changed it).
    void repaintBypassBox();

    // The Setup menu: built apart from being shown; the show returns at once, and the toolbar
    // repaints once the menu has closed.
    SETUP_MENU buildSetupMenu();
    void showSetupMenu();
    void onFftSizeChosen(int choice);
    void onHopSizeChosen(int choice);
    void recordFftUndo();
    void onGradientsChanged();
    void onKeystrokesChanged();

    // "W": asks for the preset's name (prefilled with the current one) and whether to replace a
    // file of that name, then writes it; returns at once, the dialogs decide later. The dialog and
    // its outcome are split for tests.
    void askAndWriteProgram();
    std::unique_ptr<juce::AlertWindow> makeWriteDialog() const;
    // True when writing under this name would replace an existing file.
    bool writeWouldReplace(const juce::String& name) const;
    // Writes the program; a failure goes to the status line. Returns the outcome.
    juce::Result writeProgram(const juce::String& name);

    // The text of the name box: "007 | name".
    juce::String nameBoxText() const;

    juce::Rectangle<float> bypassBox, setupBox, monoBox, aboutBox, nameBox;

    DATA_MANAGER* data = nullptr;
    bool pressed = false, clickPending = false;
    Tzub_pot inputPot;
    Tzub_pot outputPot;
    juce::ColourGradient gradient;
    const juce::StringArray labels{"<", ">", "W", "init", "undo", "redo"};
    const juce::StringArray tooltips{"Previous list program",
                                     "Next list program",
                                     "Write program to disk",
                                     "Init program to default",
                                     "Undo",
                                     "Redo"};
    BUTTON_ROW buttons;
    // Bound to the Setup menu's "Close" item.
    bool setupMenuCloseFlag = false;

  private:
    KestrunAudioProcessor* processor() const;
    void showStatus(const juce::String& text) const;
    void showFailure(const juce::Result& result) const;
    void setDryWet(float amount, bool tellHost);
    // The module selector's faders show each tab's dry/wet times the applied global one, which
    // bypass and the global dry/wet set.
    void repaintModuleFaders() const;
    // Opens or ends the host's gesture of the global dry/wet, which a drag of the Bypass box
    // holds open from its first step to the release.
    void dryWetGesture(bool starting);
    void resetZoomAndRepaint();
    // The end of "W" once the name is given: asks before replacing a file, then writes.
    void writeUnlessDeclined(const juce::String& name);
    // The hop index of size, or -1.
    static int hopIndexOf(int size);

    // The name box's text and what it was built from.
    juce::String shownName, shownPresetName;
    int shownIndex = -1;
    juce::Rectangle<int> band;
    float lastDragY = 0.0f;
};
