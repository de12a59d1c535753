#pragma once
// Help texts and the panels' messages reach the status line through the setter that the editor
// installs in DATA_MANAGER; while no editor has installed one they go nowhere.

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

class DATA_MANAGER;

using HELP_FORWARDER = std::function<void(const juce::String&)>;

// Shows text in the status line; data may be null. [message]
void showStatus(const DATA_MANAGER* data, const juce::String& text);
// Shows a failed result's message; a success shows nothing. [message]
void showFailure(const DATA_MANAGER* data, const juce::Result& result);

// A forwarder bound to the component that hands it out, so a text sent after that component is
// gone goes nowhere. [message]
HELP_FORWARDER forwardHelpText(juce::Component& owner, DATA_MANAGER& data);
// A forwarder for a menu built without a panel (the preset library): it lives as long as data.
// [message]
HELP_FORWARDER forwardHelpText(DATA_MANAGER& data);
