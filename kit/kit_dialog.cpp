/*
 * Keeps a static list of open dialogs, each pairing SafePointers to its owner and its window.
 * showDialog adds an entry and enters modal state without blocking. closeDialogsOf deletes the
 * windows whose owner lies within a component or has gone. Both first drop entries whose window
 * has already been deleted, so stale entries never pile up.
 */
#include "kit/kit_dialog.h"

#include <algorithm>
#include <vector>

namespace
{
struct OPEN_DIALOG
{
    // Each SafePointer turns null once its component is deleted. That is how a gone owner or a
    // closed window is recognised.
    juce::Component::SafePointer<juce::Component> owner;
    juce::Component::SafePointer<juce::AlertWindow> window;
};

std::vector<OPEN_DIALOG>& openDialogs()
{
    static std::vector<OPEN_DIALOG> dialogs;
    return dialogs;
}

void forgetClosedDialogs()
{
    auto& dialogs = openDialogs();
    dialogs.erase(std::remove_if(dialogs.begin(), dialogs.end(),
                                 [](const OPEN_DIALOG& d) { return d.window == nullptr; }),
                  dialogs.end());
}
} // namespace

void showDialog(juce::Component& owner, std::unique_ptr<juce::AlertWindow> window,
                DIALOG_CLOSED onClosed, const juce::String& focusedField)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    forgetClosedDialogs();
    juce::Component::SafePointer<juce::AlertWindow> shown(window.get());
    // Registered before the window goes modal, so closeDialogsOf can find it right away.
    openDialogs().push_back({&owner, shown});
    // The framework deletes the window once the callback has run; a window deleted before
    // (closeDialogsOf) leaves the callback nothing to read.
    window.release()->enterModalState(true,
                                      juce::ModalCallbackFunction::create(
                                          [shown, onClosed = std::move(onClosed)](int result)
                                          {
                                              if (shown != nullptr && onClosed)
                                                  onClosed(result, *shown);
                                          }),
                                      true);
    // getTextEditor gives null when no field has that name, and then the focus step is skipped.
    if (focusedField.isNotEmpty())
        if (auto* field = shown->getTextEditor(focusedField))
        {
            field->selectAll();
            field->grabKeyboardFocus();
        }
}

int closeDialogsOf(const juce::Component& within)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    forgetClosedDialogs();
    // Deleting a window can run code that shows or closes others: collect first.
    std::vector<juce::Component::SafePointer<juce::AlertWindow>> closing;
    for (const auto& d : openDialogs())
        if (d.owner == nullptr || d.owner.getComponent() == &within ||
            within.isParentOf(d.owner.getComponent()))
            closing.push_back(d.window);
    int closed = 0;
    for (auto& window : closing)
        if (window != nullptr)
        {
            delete window.getComponent();
            ++closed;
        }
    // Drops the entries of the windows just deleted.
    forgetClosedDialogs();
    return closed;
}
