/*
 * Converts between a linear gain and the decibel text the user edits, and runs the entry dialog
 * built on it. askDecibelValue builds the window with makeDecibelWindow, whose field starts with
 * decibelEntryText, and passes it to showDialog. When the dialog closes, the field is parsed
 * through gainForDecibelEntry. Only "Ok" with a usable entry reports stored; "Cancel" or an
 * unusable entry reports the starting gain.
 */
#include "kit/decibel_entry.h"
#include "kit/kit_dialog.h"

#include <cmath>
#include <limits>

namespace
{
// The one text field's name, shared by the field's creation, the close callback that reads it and
// showDialog's focus.
const char* const entryName = "text";
}

juce::String decibelEntryText(float gain)
{
    // Example: a gain of 0.5 gives about -6.0206. The float cast drops digits beyond float
    // precision, so the text stays short.
    return juce::String((double)(float)(20.0 * std::log10((double)gain)));
}

std::optional<float> gainForDecibelEntry(const juce::String& typed)
{
    const double decibels = typed.trim().getDoubleValue();
    if (!std::isfinite(decibels))
        return std::nullopt;
    // Example: "-6" gives 10^-0.3, about 0.501, and "20" gives 10.
    const double gain = std::pow(10.0, decibels / 20.0);
    // A gain beyond the float range is no usable entry either.
    if (!std::isfinite(gain) || gain > (double)std::numeric_limits<float>::max())
        return std::nullopt;
    return (float)gain;
}

float gainFromDecibelEntry(const juce::String& typed, float currentGain)
{
    return gainForDecibelEntry(typed).value_or(currentGain);
}

std::unique_ptr<juce::AlertWindow> makeDecibelWindow(const juce::String& title,
                                                     const juce::String& message, float gain,
                                                     juce::Component* centreOn)
{
    auto window = std::make_unique<juce::AlertWindow>(title, message,
                                                      juce::MessageBoxIconType::NoIcon, centreOn);
    window->addTextEditor(entryName, decibelEntryText(gain), message);
    window->addButton("Ok", 1, juce::KeyPress(juce::KeyPress::returnKey));
    window->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    window->centreAroundComponent(centreOn, 350, 250);
    return window;
}

void askDecibelValue(const juce::String& title, const juce::String& message, float gain,
                     juce::Component& owner, juce::Component* centreOn,
                     std::function<void(bool stored, float gain)> onClosed)
{
    showDialog(
        owner, makeDecibelWindow(title, message, gain, centreOn),
        [gain, onClosed = std::move(onClosed)](int result, juce::AlertWindow& window)
        {
            // The result is the closing button's id: 1 for "Ok", 0 for "Cancel". So only "Ok"
            // reads the field at all.
            const auto entered = result > 0
                                     ? gainForDecibelEntry(window.getTextEditorContents(entryName))
                                     : std::nullopt;
            if (onClosed)
                onClosed(entered.has_value(), entered.value_or(gain));
        },
        entryName);
}
