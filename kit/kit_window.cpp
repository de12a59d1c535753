/*
 * Finds the plug-in editor that a component is, or else the nearest editor that holds it.
 */
#include "kit/kit_window.h"

#include <juce_audio_processors/juce_audio_processors.h>

juce::Component* editorWindowOf(juce::Component& from)
{
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*>(&from))
        return editor;
    return from.findParentComponentOfClass<juce::AudioProcessorEditor>();
}
