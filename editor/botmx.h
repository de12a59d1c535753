#pragma once
// The modulation grid: ten destination rows by four source columns, each cell one route of one
// source (on/off, minimum in its lower half, maximum in its upper half), and a fifth column with
// the history of each destination's summed modulation. A click switches a route, a drag sets the
// half pressed, a middle drag shifts or scales the range, a right click sets the half to 0 and
// Ctrl + double click clears every route. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <atomic>

class DATA_MANAGER;

struct MATRIX_CELL
{
    juce::Rectangle<float> area;
    std::atomic<float>* vmin = nullptr;
    std::atomic<float>* vmax = nullptr;
    std::atomic<bool>* affects = nullptr;
    int destination = 0;
    int source = 0;
    int index = 0;

    bool isBound() const { return vmin != nullptr && vmax != nullptr && affects != nullptr; }
};

class BOTMX : public juce::Component
{
  public:
    static constexpr int numSources = 4;
    static constexpr int numDestinations = 10;
    // The undo kind of each source's section, in matrix order: Lfo1, Lfo2, Rec, Env.
    static constexpr std::array<int, numSources> sourceUndoKinds{6, 7, 13, 17};

    BOTMX();

    // Binds the engine's data and each cell to its source's route, then gathers the live cells.
    void attach(DATA_MANAGER& dm);

    // The cell under the event's mouse-down position; the history column counts as Env's.
    int cellAt(const juce::MouseEvent& e) const;
    // The cell at a position of the grid, by the same rule.
    int cellAtPosition(juce::Point<float> position) const;
    // Gathers the areas that show live values and so repaint every frame: the routed cells of
    // sources that are on, and the history box of each destination such a cell feeds.
    void collectActiveCells();
    // Repaints those areas (the per-frame refresh).
    void repaintLiveRects();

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

    // The edited route's range at the press, then the running (unclamped) values of a middle
    // drag, so dragging back past a clamp restores the range.
    float startMin = 0.0f, startMax = 0.0f;
    bool editsMin = false;
    bool middleDrag = false;
    DATA_MANAGER* data = nullptr;
    juce::Rectangle<int> bounds;
    int width = 0, height = 0;
    int selectedCell = 0;
    bool pressed = false, hovering = false;
    juce::Point<float> lastMouse;
    float pressX = 0.0f, pressY = 0.0f;
    // The release must not switch the route: the press switched it on, or the gesture dragged.
    bool suppressToggle = false;
    float dragDelta = 0.0f, lastY = 0.0f, prevY = 0.0f;
    // Index = source x 10 + destination.
    std::array<MATRIX_CELL, numSources * numDestinations> cells;
    std::array<juce::Rectangle<float>, numDestinations> boxes;
    juce::Array<juce::Rectangle<int>> liveRects;

  private:
    bool sourceIsOn(int source) const;
    // The first source that is on and routes to the destination, or -1.
    int firstLiveSource(int destination) const;
    std::atomic<float>* editedValue(const MATRIX_CELL& cell) const;
    void takeReadout(const MATRIX_CELL& cell);
    // What switching a route off leaves behind: the matrix's lists, every curve's modulation
    // factor back to 1, the live areas and the magnitude table.
    void routesSwitchedOff();
    void paintCell(juce::Graphics& g, const MATRIX_CELL& cell, juce::Rectangle<float>& hoverHalf,
                   juce::Rectangle<float>& hoverCell);
    // The routes as the first press of a double click found them, and putting them back.
    void keepRoutesBeforeClicks();
    void restoreRoutesBeforeClicks();
    // Stores the undo step a double click's second press put off, when it turned into a gesture
    // of its own.
    void storeDeferredUndoStep(const MATRIX_CELL& cell);

    // The button that started the gesture (a release event may not carry it).
    juce::ModifierKeys pressMods;
    // The press is a double click's second: its undo step waits (see mouseDown).
    bool undoDeferred = false;
    struct ROUTE_VALUES
    {
        bool affects = false;
        float vmin = -1.0f, vmax = 1.0f;
    };
    std::array<ROUTE_VALUES, numSources * numDestinations> routesBeforeClicks;
    // Built outside paint: the edited value's readout, the names' font for the window's scale.
    juce::String readoutText;
    juce::Font readoutFont{11.0f};
    juce::Font nameFont;
    float nameFontScale = -1.0f;
    // The destination history thumbnails share one path, reserved once.
    juce::Path historyPath;
};
