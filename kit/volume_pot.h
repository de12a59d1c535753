#pragma once
// The rotary volume control with mute, shown twice by the toolbar (input and output gain).
// The editor window binds it to a gain stage and installs the host callbacks; the knob's
// drawing and gestures arrive with the pot's own work.

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <functional>

class DATA_MANAGER;

class Tzub_pot : public juce::Component
{
  public:
    Tzub_pot() = default;
    void paint(juce::Graphics& g) override;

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
};
