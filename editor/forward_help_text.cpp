/*
 * Returns a forwarder that sends help text to the status-line setter only while the owner lives
 * and a setter is set.
 */
#include "editor/forward_help_text.h"
#include "core/data_manager.h"

HELP_FORWARDER forwardHelpText(juce::Component& owner, DATA_MANAGER& data)
{
    return [safeOwner = juce::Component::SafePointer<juce::Component>(&owner),
            d = &data](const juce::String& text)
    {
        if (safeOwner != nullptr && d->statusLineSetter)
            d->statusLineSetter(text);
    };
}
