#pragma once
// A parent whose opaque children paint their own areas fills only the gaps between them, so a
// repaint of the whole parent does not draw the area under every child first.

#include <juce_gui_basics/juce_gui_basics.h>

// Fills what the parent's visible opaque children leave uncovered with colour.
void fillGapsBetweenOpaqueChildren(juce::Graphics& g, const juce::Component& parent,
                                   juce::Colour colour);
