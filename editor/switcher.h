#pragma once
// The program-slot switcher: twelve cells named after the notes that select them by MIDI. A right
// click stores the program into a cell, a left click loads it, a middle click empties it, Ctrl
// with a double click names and colours it. "Midi" switches slot selection by MIDI notes; "Luts"
// shows whether the live curve tables came from a slot's cache, and a click drops every cache.
// Hidden in compact view. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <atomic>
#include <optional>

class DATA_MANAGER;
class SWITCHER_STATE;

struct SWITCHER_CELL
{
    juce::Rectangle<float> area;
    juce::Colour fillColour;
    juce::Colour textColour;
    juce::Colour outlineColour;
    juce::String label{"test"};
};

struct CELL_ROW
{
    static constexpr int numCells = 12;

    // The cell under x, clamped to 0..11 (the area's right edge maps to the last cell).
    int cellAt(float x) const;

    int hovered = -1;
    std::atomic<int>* selected = nullptr;
    std::array<SWITCHER_CELL, numCells> cells;
    juce::Rectangle<float> area;
    bool pressed = false;
    bool storing = false;
    static constexpr std::array<bool, numCells> sharpNote{false, true,  false, true,  false, false,
                                                          true,  false, true,  false, true,  false};
};

// What the rename-and-colour dialog edits: a slot's name and colour.
struct CELL_DIALOG_VALUES
{
    juce::String name;
    juce::uint32 argb = 0;
};

class SWITCHER : public juce::Component
{
  public:
    static constexpr const char* cellHelp =
        " Rclic: save current state to slot. Lclic: load slot state. Mclic: clears slot memory. "
        "ctrl + DblC: rename/color.";
    static constexpr const char* midiHelp =
        " If on, input midi notes on channel 1 will trigger slot of corresponding note.";
    static constexpr const char* lutsHelp =
        " When loading a slot cuves will be stored to luts for optimization.";

    SWITCHER();
    ~SWITCHER() override;

    // Binds the engine's data and the slots' state, whose selected slot the cells mark.
    void attach(DATA_MANAGER& dm);

    void resized() override;
    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;

    // The rename and colour dialog for cell i; returns at once, and "Apply" stores what it
    // holds once the dialog has closed.
    void showCellDialog(int cell);
    // The dialog, built and centred but not shown; its colour selector is its custom component.
    std::unique_ptr<juce::AlertWindow> makeCellDialog(int cell);
    // What an open dialog holds (the colour always opaque).
    static CELL_DIALOG_VALUES readCellDialog(juce::AlertWindow& dialog);
    // "Apply": the slot takes the name and colour.
    void applyCellDialog(int cell, const CELL_DIALOG_VALUES& values);

    // A slot's colour, when it has a usable one ("SLOT_COLOR" as hexadecimal ARGB).
    std::optional<juce::Colour> slotColour(int slot) const;

    DATA_MANAGER* data = nullptr;
    SWITCHER_STATE* state = nullptr;
    juce::Rectangle<float> midiBox, lutsBox;
    const juce::StringArray labels{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    CELL_ROW cells;

  private:
    void showStatus(const juce::String& text) const;
    void setMidiFromPanel(bool on);
    // The names and colours of the slots as painted, rebuilt when a slot's tree changed.
    void updateSlotView();

    struct SLOT_VIEW
    {
        bool filled = false;
        juce::String name;
        std::optional<juce::Colour> colour;
        // The note label's colour: the cell's text colour, or one that stands out on the slot's
        // colour.
        juce::Colour labelColour;
    };
    std::array<SLOT_VIEW, CELL_ROW::numCells> slotView;
};
