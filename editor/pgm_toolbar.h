#pragma once
// The program toolbar under the curve area, with the input pot at its left end and the output
// pot at its right end. Wired by the editor window; the boxes, buttons and Setup menu arrive
// with the toolbar's own work.

#include "kit/volume_pot.h"

class DATA_MANAGER;

class PGM_TOOLBAR : public juce::Component
{
  public:
    PGM_TOOLBAR();
    void resized() override;
    void paint(juce::Graphics& g) override;
    // Per-frame refresh hook (the play state changed): repaints the Bypass box grown by 2 px.
    // Empty until the toolbar's boxes exist.
    void repaintBypassBox() {}

    // State kinds of the pots' undo steps: the input and the master gain stage.
    static constexpr int inputUndoKind = 16;
    static constexpr int outputUndoKind = 15;

    DATA_MANAGER* data = nullptr;
    Tzub_pot inputPot;
    Tzub_pot outputPot;
};
