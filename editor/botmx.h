#pragma once
// The modulation grid: one cell per source and destination, bound to that route's range and
// switch. Wired by the editor window; the cells' drawing and gestures arrive with the grid's
// own work.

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
};

class BOTMX : public juce::Component
{
  public:
    static constexpr int numSources = 4;
    static constexpr int numDestinations = 10;

    BOTMX();
    void paint(juce::Graphics& g) override;
    // Gathers the areas that show live values and so repaint every frame.
    void collectActiveCells();

    DATA_MANAGER* data = nullptr;
    // Index = source x 10 + destination.
    std::array<MATRIX_CELL, numSources * numDestinations> cells;
    juce::Array<juce::Rectangle<int>> liveRects;
};
