#pragma once
// Dialogs without a modal loop: every alert window of the kit and the editor's panels is shown
// here, modal among the plug-in's windows, and the call returns at once, so the host's own loop
// keeps running while the dialog waits. Each open dialog is kept with the component it was
// shown for, so the editor can close the ones of its panels when it goes. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

// Gets the result of the button that closed the dialog, and the dialog (deleted right after).
using DIALOG_CLOSED = std::function<void(int result, juce::AlertWindow& dialog)>;

// Shows the window for owner and returns at once. The text field named focusedField, when
// there is one, gets the keyboard focus with its text selected. When a button closes the window,
// onClosed runs; a dialog closed by closeDialogsOf calls nothing.
void showDialog(juce::Component& owner, std::unique_ptr<juce::AlertWindow> window,
                DIALOG_CLOSED onClosed, const juce::String& focusedField = {});

// Closes at once the open dialogs shown for within or for any component inside it, and those
// whose owner has gone. Returns how many it closed.
int closeDialogsOf(const juce::Component& within);
