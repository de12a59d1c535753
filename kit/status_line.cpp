/*
 * Hands text to the status line through DATA_MANAGER's statusLineSetter, dropping it when data is
 * null or no setter is installed; the forwarders capture data by pointer.
 */
#include "kit/status_line.h"
#include "core/data_manager.h"

void showStatus(const DATA_MANAGER* data, const juce::String& text)
{
    if (data != nullptr && data->statusLineSetter)
        data->statusLineSetter(text);
}

void showFailure(const DATA_MANAGER* data, const juce::Result& result)
{
    if (result.failed())
        showStatus(data, result.getErrorMessage());
}

HELP_FORWARDER forwardHelpText(juce::Component& owner, DATA_MANAGER& data)
{
    // A SafePointer goes null once the owner is deleted, so later texts are dropped.
    return [safeOwner = juce::Component::SafePointer<juce::Component>(&owner),
            d = &data](const juce::String& text)
    {
        if (safeOwner != nullptr)
            showStatus(d, text);
    };
}

HELP_FORWARDER forwardHelpText(DATA_MANAGER& data)
{
    return [d = &data](const juce::String& text) { showStatus(d, text); };
}
