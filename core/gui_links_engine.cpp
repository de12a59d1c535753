#include "core/gui_links.h"
#include <juce_events/juce_events.h>

void GUI_LINKS::repaintAll()
{
    if (cvEditor == nullptr || repaintLinked == nullptr)
        return;
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || !mm->isThisTheMessageThread())
        return;
    repaintLinked(*this);
}
