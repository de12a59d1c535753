#pragma once
// The kit's decibel entry dialog: asks for a gain in decibels and stores it as a linear gain.

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <optional>

// The entry field's first text: 20 log10 (gain) in the framework's shortest double form.
juce::String decibelEntryText(float gain);
// The gain for a typed entry, or nothing when it gives no finite number of decibels (or a gain
// beyond the float range).
std::optional<float> gainForDecibelEntry(const juce::String& typed);
// The same, keeping the current gain when the entry is unusable.
float gainFromDecibelEntry(const juce::String& typed, float currentGain);

// The dialog, built and centred on the component (350 x 250) but not yet shown.
std::unique_ptr<juce::AlertWindow> makeDecibelWindow(const juce::String& title,
                                                     const juce::String& message, float gain,
                                                     juce::Component* centreOn);

// Shows the dialog for owner (centred on centreOn) and returns at once. Once it has closed,
// onClosed gets whether an entry was stored and the gain: the entered one (unclamped) on "Ok"
// with a usable entry, the given one otherwise. Not called when the dialog is closed with its
// owner's editor.
void askDecibelValue(const juce::String& title, const juce::String& message, float gain,
                     juce::Component& owner, juce::Component* centreOn,
                     std::function<void(bool stored, float gain)> onClosed);
