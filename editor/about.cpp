/*
 * Paints the about panel's notice, product line and build text, and offers a button that starts an
 * update check through checkForUpdates. The outcome goes to the data manager's status line when a
 * setter is present. Destruction closes any windows the check opened for this panel.
 */
#include "editor/about.h"
#include "core/data_manager.h"
#include "editor/toolbar_colours.h"
#include "editor/update_check.h"
#include "kit/fitted_label.h"

namespace
{
// "Build: 1.1.04 RC", then the day this file was compiled ("Aug 22 2026").
juce::String makeBuildText()
{
    // __DATE__ pads a one-digit day with a space, giving two spaces; the replace collapses them to
    // one.
    return juce::String("Build: ") + update_check::ownVersion + " RC\r\n" +
           juce::String(__DATE__).replace("  ", " ") + "\r\n\r\n";
}
} // namespace

ABOUT::ABOUT() : buildText(makeBuildText())
{
    setOpaque(true);
    setTitle("About");
    updateButton.setTitle("check for updates");
    updateButton.setTooltip("Asks " + update_check::serverBase() + " for the newest build.");
    // The button never takes keyboard focus, so clicking it leaves focus where it was.
    updateButton.setMouseClickGrabsKeyboardFocus(false);
    updateButton.setWantsKeyboardFocus(false);
    updateButton.onClick = [this] { onCheckForUpdates(); };
    addAndMakeVisible(updateButton);
}

ABOUT::~ABOUT()
{
    update_check::closeWindowsOf(*this);
}

void ABOUT::resized()
{
    updateButton.setBoundsRelative(0.02f, 0.8f, 0.2f, 0.1f);
}

void ABOUT::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll(juce::Colour(aboutColours::background));
    g.setColour(juce::Colour(aboutColours::text));
    // The notice area is inset 10 px top and bottom; jmax keeps its height from going negative on
    // a panel under 20 px.
    drawFittedLabel(g, vstNotice, juce::Rectangle<int>(0, 10, w, juce::jmax(h - 20, 0)), noticeFont,
                    juce::Justification::bottomLeft);
    const int lineWidth = (int)(0.5f * (float)w);
    drawWrappedText(g, productLine, 10, 25, lineWidth, titleFont, juce::Justification::left, true);
    drawWrappedText(g, buildText, 10, 60, lineWidth, buildFont, juce::Justification::left, true);
}

void ABOUT::onCheckForUpdates()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    const bool started = checkForUpdates(*this);
    // When no check is started because one is already running, the status line says so.
    if (data != nullptr && data->statusLineSetter)
        data->statusLineSetter(started ? "Checking for updates at " + update_check::serverBase() +
                                             " ..."
                                       : juce::String("An update check is already running."));
}
