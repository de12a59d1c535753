/*
 * Paints a parent's background only where no visible opaque child covers it, by clipping each such
 * child's bounds out before a single fill.
 */
#include "kit/panel_gaps.h"

void fillGapsBetweenOpaqueChildren(juce::Graphics& g, const juce::Component& parent,
                                   juce::Colour colour)
{
    const juce::Graphics::ScopedSaveState gapsOnly(g);
    for (auto* child : parent.getChildren())
        if (child->isOpaque() && child->isVisible())
            g.excludeClipRegion(child->getBounds());
    g.setColour(colour);
    g.fillRect(parent.getLocalBounds());
}
