#include "core/gui_links.h"
#include <juce_events/juce_events.h>

void GUI_LINKS::repaintAll()
{
    // The thread is tested before any link is read: the message thread writes the links while
    // an editor opens or closes, and no other thread may read them.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || !mm->isThisTheMessageThread())
        return;
    if (cvEditor == nullptr || repaintLinked == nullptr)
        return;
    repaintLinked(*this);
}
