#pragma once
// Help texts reach the status line through the setter that the editor installs in
// DATA_MANAGER. A forwarder is bound to the panel (or editor) that hands it out, so a text sent
// after that panel is gone goes nowhere.

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

class DATA_MANAGER;

using HELP_FORWARDER = std::function<void(const juce::String&)>;

// [message]
HELP_FORWARDER forwardHelpText(juce::Component& owner, DATA_MANAGER& data);
