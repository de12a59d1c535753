/*
 * Lays out, draws and handles the program toolbar. resized places the boxes, the six-button row
 * and the pots as fractions of the width and height. paint draws them from DATA_MANAGER's atomics
 * and the program manager. The mouse handlers act on whichever rectangle holds the pointer.
 * Presses, drags, wheel events and painting beyond the background do nothing until attach sets
 * data. Bypass, mono and dry/wet changes are stored in DATA_MANAGER, reported to the host through
 * the processor's parameters, and repainted in the views that show them. Messages go to the status
 * line through the editor's installed setter.
 */
#include "editor/pgm_toolbar.h"
#include "core/processor.h"
#include "editor/about.h"
#include "editor/cv_selector.h"
#include "editor/editor.h"
#include "editor/editor_colours.h"
#include "editor/library_menu.h"
#include "kit/fitted_label.h"
#include "kit/kit_fonts.h"
#include "kit/kit_dialog.h"
#include "kit/seg_editor.h"
#include "kit/zoom_h.h"

#include <cmath>

namespace
{
// Shared by the four boxes, the name box and the button cells.
constexpr float cornerRadius = 5.0f;
constexpr float bypassOutlineWidth = 1.5f;
// The name box's text starts this far right of the box.
constexpr int nameTextIndent = 30;
constexpr int nameFont = font_role::plain, boxFont = font_role::bold;

constexpr const char* bypassHelp = "Lclic to bypass, DragY to set global dry/wet.";
constexpr const char* monoHelp = "Process mono single channel to save CPU.";
constexpr const char* aboutHelp = "Shows the about section: version, build and update check.";
constexpr const char* setupHelp = "Shows setup menu with global settings.";
constexpr const char* nameHelp = "Shows programs list.";

// Skips a null parameter or a non-finite value, and clamps the rest to 0..1 before handing it to
// the host.
template <typename PARAM> void tellHost(PARAM* parameter, float normalised)
{
    if (parameter != nullptr && std::isfinite(normalised))
        parameter->setFromEditor(juce::jlimit(0.0f, 1.0f, normalised));
}

// The smallest whole-pixel rectangle holding r, so a repaint covers fractional edges.
juce::Rectangle<int> snapped(juce::Rectangle<float> r)
{
    return r.getSmallestIntegerContainer();
}
} // namespace

// With the row at x 100 and 300 wide, x = 225 gives 6 × 125 / 300 = 2.5, so cell 2. The right edge
// itself gives 6, which is clamped to 5. A zero-width row yields -1.
int BUTTON_ROW::cellAt(float x) const
{
    if (area.getWidth() <= 0.0f || x < area.getX())
        return -1;
    return juce::jmin(numButtons - 1,
                      (int)((float)numButtons * (x - area.getX()) / area.getWidth()));
}

void BUTTON_ROW::paint(juce::Graphics& g, const juce::Font& font) const
{
    // Each cell is filled inset by 1 px, labelled, then outlined. The hovered cell gets a
    // highlight outline, and while pressed it is also filled with the highlight colour over its
    // label.
    for (size_t i = 0; i < cells.size(); ++i)
    {
        const auto& cell = cells[i];
        g.setColour(cell.fillColour);
        g.fillRoundedRectangle(cell.area.reduced(1.0f), cornerRadius);
        g.setColour(cell.textColour);
        drawFittedLabel(g, cell.label, cell.area.reduced(labelMargin, 0.0f), font,
                        juce::Justification::centred);
        g.setColour(cell.outlineColour);
        g.drawRoundedRectangle(cell.area, cornerRadius, 1.0f);
        if ((int)i == hovered)
        {
            g.setColour(juce::Colour(toolbarColours::buttonHighlight));
            g.drawRoundedRectangle(cell.area, cornerRadius, 1.0f);
            if (pressed)
                g.fillRoundedRectangle(cell.area, cornerRadius);
        }
    }
}

PGM_TOOLBAR::PGM_TOOLBAR()
{
    setOpaque(true);
    setTitle("Program toolbar");
    setMouseClickGrabsKeyboardFocus(false);
    addAndMakeVisible(outputPot);
    addAndMakeVisible(inputPot);
    inputPot.undoKind = inputUndoKind;
    outputPot.undoKind = outputUndoKind;
    inputPot.setTitle("Input volume");
    outputPot.setTitle("Output volume");
    inputPot.setComponentID("input_pot");
    outputPot.setComponentID("output_pot");
    // Labels follow the BUTTON enum's order: cell 0 is "<", cell 5 is "redo".
    for (size_t i = 0; i < buttons.cells.size(); ++i)
    {
        buttons.cells[i].label = labels[(int)i];
        buttons.cells[i].textColour = juce::Colour(toolbarColours::buttonLabel);
    }
}

void PGM_TOOLBAR::attach(DATA_MANAGER& dm, POT_HOST_REPORTS reports)
{
    data = &dm;
    outputPot.attach(dm, dm.masterGain);
    inputPot.attach(dm, dm.inputGain);
    // The reports move into the pots' callbacks, so the pots report their own mute, volume and
    // gesture changes.
    inputPot.onMuteChange = std::move(reports.inputMute);
    inputPot.onValueChange = std::move(reports.inputVolume);
    outputPot.onMuteChange = std::move(reports.outputMute);
    outputPot.onValueChange = std::move(reports.outputVolume);
    inputPot.onGesture = std::move(reports.inputGesture);
    outputPot.onGesture = std::move(reports.outputGesture);
}

PGM_TOOLBAR::~PGM_TOOLBAR() = default;

KestrunAudioProcessor* PGM_TOOLBAR::processor() const
{
    // Null before attach, or when the processor is of another type.
    return data != nullptr ? dynamic_cast<KestrunAudioProcessor*>(data->processor) : nullptr;
}

void PGM_TOOLBAR::showStatus(const juce::String& text) const
{
    if (data != nullptr && data->statusLineSetter)
        data->statusLineSetter(text);
}

void PGM_TOOLBAR::showFailure(const juce::Result& result) const
{
    // A successful result shows nothing.
    if (result.failed())
        showStatus(result.getErrorMessage());
}

void PGM_TOOLBAR::resized()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    const int w = getWidth(), h = getHeight();
    const float W = (float)w, H = (float)h;

    // Horizontally centred, 0.2 W wide, with 4 px margins top and bottom. With w = 1000 and h = 40
    // it is {400, 4, 200, 32}.
    nameBox = {(float)(w / 2) - 0.1f * W, (float)(h / 2) - 0.5f * H + 4.0f, 0.2f * W,
               (float)juce::jmax(h - 8, 0)};

    // The boxes are spaced 1.05 box widths apart. With w = 1000 they are 82 wide at x 52, 138.1,
    // 224.2 and 310.3, so About ends near 392, just left of the name box.
    const float boxWidth = 0.082f * W;
    bypassBox = {0.05f * W + 2.0f, 0.125f * H, boxWidth, 0.75f * H};
    setupBox = bypassBox.translated(1.05f * boxWidth, 0.0f);
    monoBox = setupBox.translated(1.05f * boxWidth, 0.0f);
    aboutBox = monoBox.translated(1.05f * boxWidth, 0.0f);

    const int rowLeft = (int)(nameBox.getRight() + 2.0f);
    // The row starts 4 px right of the name box and leaves 0.05 W for the output pot. With w =
    // 1000: rowLeft 602, x 604, width 1000 - 602 - 4 - 50 = 344, so each cell is about 57.3 wide.
    buttons.area = {(float)(rowLeft + 2), 4.0f,
                    juce::jmax((float)juce::jmax(w - rowLeft, 0) - 4.0f - 0.05f * W, 0.0f),
                    (float)juce::jmax(h - 8, 0)};
    const float cellWidth = buttons.area.getWidth() / (float)BUTTON_ROW::numButtons;
    for (size_t i = 0; i < buttons.cells.size(); ++i)
    {
        auto& cell = buttons.cells[i];
        cell.area = {buttons.area.getX() + (float)i * cellWidth, buttons.area.getY(), cellWidth,
                     buttons.area.getHeight()};
        cell.textColour = juce::Colour(toolbarColours::buttonLabel);
    }

    // The pots take the outer 5 %: with w = 1000, 50 px each, the input at x 2 and the output at
    // 948.
    const int potWidth = juce::jmax(0, w - (int)(0.95f * W));
    inputPot.setBounds(2, 0, potWidth, h);
    outputPot.setBounds((int)(0.95f * W) - 2, 0, potWidth, h);

    // Built whatever the setting: "Use gradients" may be turned on without a resize.
    gradient = juce::ColourGradient::vertical(juce::Colour(toolbarColours::gradientTop), 0.0f,
                                              juce::Colour(toolbarColours::gradientBottom), H);

    // A centred strip 0.26 W wide. With h = 40 it starts at y 6 and is h - 38 = 2 px tall.
    const int bandX = (int)(0.37f * W);
    band = {bandX, (int)(0.15f * H), juce::jmax(w - 2 * bandX, 0),
            juce::jmax(h - (int)(0.96f * H), 0)};
}

juce::String PGM_TOOLBAR::nameBoxText() const
{
    if (data == nullptr)
        return {};
    // paddedLeft sets a minimum length: 7 becomes "007", while 1234 stays "1234".
    return juce::String(data->pgm.presetIndex).paddedLeft('0', 3) + " | " + data->pgm.presetName;
}

void PGM_TOOLBAR::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(editorColours::windowBackground));
    if (data == nullptr)
        return;
    // The gradient is filled both before and after the content, so the second fill lies over every
    // box, label and button.
    const bool gradients = data->useGradients.load(std::memory_order_relaxed);
    if (gradients)
    {
        g.setGradientFill(gradient);
        g.fillAll();
    }

    // The name changes only through loads and writes, which repaint: rebuilt then, not per frame.
    const auto& pgm = data->pgm;
    // Rebuilt only when the index or name differs from the cached pair; shownIndex starting at -1
    // makes the first paint build it.
    if (shownIndex != pgm.presetIndex || shownPresetName != pgm.presetName)
    {
        shownIndex = pgm.presetIndex;
        shownPresetName = pgm.presetName;
        shownName = nameBoxText();
    }
    g.setColour(juce::Colour(toolbarColours::nameBoxFill));
    g.fillRoundedRectangle(nameBox, cornerRadius);
    g.setColour(juce::Colour(toolbarColours::nameText));
    // Shortened within the box, not under the buttons beside it.
    drawShortenedText(g, shownName, nameBox.withTrimmedLeft((float)nameTextIndent),
                      kitFont(data, nameFont), juce::Justification::centredLeft);

    g.setColour(juce::Colour(toolbarColours::band));
    g.fillRect(band);

    // Relaxed loads suffice here: the values are only displayed.
    const bool bypassed = data->bypass.load(std::memory_order_relaxed);
    const bool mono = data->mono.load(std::memory_order_relaxed);
    const juce::Colour text(toolbarColours::boxText), engaged(toolbarColours::engaged);
    const auto boxes = kitFont(data, boxFont);
    for (auto* box : {&bypassBox, &setupBox, &monoBox, &aboutBox})
    {
        g.setColour(juce::Colour(toolbarColours::boxFill));
        g.fillRoundedRectangle(*box, cornerRadius);
    }
    g.setColour(text);
    auto label = [&](const char* name, const juce::Rectangle<float>& box) {
        drawFittedLabel(g, name, box.reduced(labelMargin, 0.0f), boxes,
                        juce::Justification::centred);
    };
    label("Setup", setupBox);
    label("About", aboutBox);
    // Bypass shows its label in the engaged colour and gains a thicker outline while bypassed.
    g.setColour(bypassed ? engaged : text);
    label("Bypass", bypassBox);
    if (bypassed)
        g.drawRoundedRectangle(bypassBox, cornerRadius, bypassOutlineWidth);
    g.setColour(mono ? engaged : text);
    label(mono ? "Mono" : "Stereo", monoBox);

    // The global dry/wet amount as a bar in the lower part of the Bypass box.
    const float H = (float)getHeight();
    // The Bypass box spans 0.125 H to 0.875 H. With H = 40 the bar starts at y 30 and is 4 px
    // tall, inset 4 px at each side.
    const float barTop = bypassBox.getY() + 0.6f * H;
    const juce::Rectangle<float> bar{
        bypassBox.getX() + 4.0f, barTop + 1.0f, juce::jmax(bypassBox.getWidth() - 8.0f, 0.0f),
        juce::jmax(juce::jmax(bypassBox.getBottom() - barTop, 0.0f) - 2.0f, 0.0f)};
    g.setColour(juce::Colour(toolbarColours::dryWetBack));
    g.fillRect(bar);
    // Clamped so the filled part never exceeds the bar.
    const float amount =
        juce::jlimit(0.0f, 1.0f, data->dryWetGlobal.load(std::memory_order_relaxed));
    g.setColour(juce::Colour(toolbarColours::dryWetFill));
    g.fillRect(bar.withWidth(bar.getWidth() * amount));

    buttons.paint(g, boxes);

    if (gradients)
    {
        g.setGradientFill(gradient);
        g.fillAll();
    }
}

void PGM_TOOLBAR::mouseMove(const juce::MouseEvent& e)
{
    // Hit tests use whole-pixel coordinates, as in mouseDown.
    const auto at = e.position.toInt().toFloat();
    // While the pointer is over the row, the hovered cell follows it and the status line shows
    // that button's tooltip.
    if (buttons.area.contains(at))
    {
        buttons.hovered = buttons.cellAt(at.x);
        repaint(snapped(buttons.area));
        if (buttons.hovered >= 0)
            showStatus(tooltips[buttons.hovered]);
        return;
    }
    // Leaving the row only clears the hover; this move shows no box help.
    if (buttons.hovered != -1)
    {
        buttons.hovered = -1;
        repaint(snapped(buttons.area));
        return;
    }
    if (bypassBox.contains(at))
        showStatus(bypassHelp);
    else if (monoBox.contains(at))
        showStatus(monoHelp);
    else if (aboutBox.contains(at))
        showStatus(aboutHelp);
    else if (setupBox.contains(at))
        showStatus(setupHelp);
    else if (nameBox.contains(at))
        showStatus(nameHelp);
}

void PGM_TOOLBAR::mouseExit(const juce::MouseEvent&)
{
    if (buttons.hovered != -1)
    {
        buttons.hovered = -1;
        repaint(snapped(buttons.area));
    }
}

void PGM_TOOLBAR::mouseDown(const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (data == nullptr)
        return;
    const auto at = e.position.toInt().toFloat();
    // Stored on every press, so the first drag step is measured from the press point.
    lastDragY = e.position.y;
    if (aboutBox.contains(at))
    {
        toggleAbout();
        return;
    }
    if (monoBox.contains(at))
    {
        toggleMono();
        return;
    }
    // A press does not toggle bypass. mouseUp toggles it only if no drag step cleared clickPending
    // and the release lies inside the box.
    if (bypassBox.contains(at))
    {
        pressed = true;
        clickPending = true;
        repaint();
        return;
    }
    if (setupBox.contains(at))
    {
        showSetupMenu();
        return;
    }
    // Buttons act on press; buttons.pressed keeps the pressed fill until mouseUp.
    if (buttons.area.contains(at))
    {
        buttons.pressed = true;
        buttons.hovered = buttons.cellAt(at.x);
        runButton(buttons.hovered);
    }
    // The name box lies inside the row's reach on no layout, but a press there always opens
    // the library.
    if (nameBox.contains(at) && data->gui.editor != nullptr)
        showLibraryMenu(*data, *this, data->gui.editor->presetChooser);
}

void PGM_TOOLBAR::mouseDrag(const juce::MouseEvent& e)
{
    if (data == nullptr || !pressed)
        return;
    // The step since the previous event of this drag: the window's mouse tracker sees the event
    // only after this handler, so its last step would lag one event behind.
    const float dy = e.position.y - lastDragY;
    lastDragY = e.position.y;
    // A drag event with no vertical movement leaves the click pending and opens no gesture.
    if (dy == 0.0f)
        return;
    // The press is no bypass click any more: a dry/wet drag from here to the release.
    clickPending = false;
    dryWetGesture(true);
    // Dragging up lowers y, so the amount rises. 10 px up adds 0.1, or 0.01 with Ctrl.
    const float k = e.mods.isCtrlDown() ? dryWetDragStep * fineFactor : dryWetDragStep;
    setDryWet(data->dryWetGlobal.load(std::memory_order_relaxed) - k * dy, true);
}

void PGM_TOOLBAR::mouseUp(const juce::MouseEvent& e)
{
    dryWetGesture(false);
    if (data == nullptr)
        return;
    // A release outside the box or after a drag step leaves bypass unchanged.
    if (clickPending && bypassBox.contains(e.position.toInt().toFloat()))
        toggleBypass();
    pressed = false;
    clickPending = false;
    buttons.pressed = false;
    repaint();
}

void PGM_TOOLBAR::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    if (data == nullptr || !std::isfinite(w.deltaY) || w.deltaY == 0.0f)
        return;
    const auto at = e.position;
    if (nameBox.contains(at))
    {
        // A negative deltaY (wheel down) loads the next preset and a positive one the previous; a
        // failure goes to the status line.
        showFailure(w.deltaY < 0.0f ? data->pgm.loadNextPreset() : data->pgm.loadPreviousPreset());
        repaint();
    }
    else if (bypassBox.contains(at))
    {
        const float step = e.mods.isCtrlDown() ? dryWetWheelStep * fineFactor : dryWetWheelStep;
        // Only the sign of deltaY counts: each event moves the amount by 0.1, or by 0.01 with
        // Ctrl.
        const float direction = w.deltaY > 0.0f ? 1.0f : -1.0f;
        setDryWet(data->dryWetGlobal.load(std::memory_order_relaxed) + step * direction, true);
    }
}

void PGM_TOOLBAR::setDryWet(float amount, bool notifyHost)
{
    // NaN becomes 1 and other values are clamped: 1.05 becomes 1, -0.2 becomes 0.
    const float clamped = std::isnan(amount) ? 1.0f : juce::jlimit(0.0f, 1.0f, amount);
    data->dryWetGlobal.store(clamped, std::memory_order_relaxed);
    // Recomputes the applied value from bypass and the global dry/wet, which the module faders
    // show.
    data->updateDryWetApplied();
    if (notifyHost)
        if (auto* p = processor())
            tellHost(p->globalDwParam, p->globalDwParam->convertTo0to1(clamped));
    repaintBypassBox();
    repaintModuleFaders();
}

void PGM_TOOLBAR::repaintModuleFaders() const
{
    if (auto* selector = data->gui.cvSelector)
        selector->repaintFaders();
}

void PGM_TOOLBAR::dryWetGesture(bool starting)
{
    auto* p = processor();
    if (p == nullptr || p->globalDwParam == nullptr)
        return;
    if (starting)
        p->globalDwParam->beginEditorGesture();
    else
        p->globalDwParam->endEditorGesture();
}

void PGM_TOOLBAR::repaintBypassBox()
{
    // Expanded by 2 px so the 1.5 px bypass outline drawn on the box edge is repainted; clipped to
    // the toolbar.
    repaint(snapped(bypassBox.expanded(2.0f)).getIntersection(getLocalBounds()));
}

void PGM_TOOLBAR::toggleBypass()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    const bool bypassed = !data->bypass.load(std::memory_order_relaxed);
    data->bypass.store(bypassed, std::memory_order_relaxed);
    data->updateDryWetApplied();
    if (auto* p = processor())
        tellHost(p->globalBypassParam, bypassed ? 1.0f : 0.0f);
    repaint();
    repaintModuleFaders();
}

void PGM_TOOLBAR::toggleMono()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    const bool mono = !data->mono.load(std::memory_order_relaxed);
    data->mono.store(mono, std::memory_order_relaxed);
    // The shaper's oversampling is changed only when its mono flag differs from the new setting.
    if (data->shaper.mono.load(std::memory_order_relaxed) != mono)
    {
        data->shaper.mono.store(mono, std::memory_order_relaxed);
        data->shaper.setOversampling(mono);
    }
    // Reported on every toggle: the host would otherwise write its stale value back.
    if (auto* p = processor())
        tellHost(p->monoParam, mono ? 1.0f : 0.0f);
    repaint();
    // The correlation view says when mono processing bypasses it, its curve on or off.
    if (auto* curveEditor = data->gui.cvEditor)
        curveEditor->repaint();
}

void PGM_TOOLBAR::toggleAbout()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (auto* about = data->gui.about)
    {
        // Toggles the About panel; toFront(false) brings it forward without taking keyboard focus.
        about->setVisible(!about->isVisible());
        if (about->isVisible())
            about->toFront(false);
    }
}

void PGM_TOOLBAR::runButton(int i)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    auto& pgm = data->pgm;
    // An index outside 0..5, such as -1 from cellAt, returns without resetting the zoom.
    switch (i)
    {
    case previousButton:
        showFailure(pgm.loadPreviousPreset());
        break;
    case nextButton:
        showFailure(pgm.loadNextPreset());
        break;
    case writeButton:
        askAndWriteProgram();
        // Returns here because the dialog runs after this call; its callbacks reset the zoom and
        // repaint.
        return;
    case initButton:
        pgm.initProgram();
        break;
    case undoButton:
    case redoButton:
        // Undo and redo also repaint the module selector.
        if (i == undoButton)
            pgm.undo();
        else
            pgm.redo();
        if (auto* selector = data->gui.cvSelector)
            selector->repaint();
        break;
    default:
        return;
    }
    resetZoomAndRepaint();
}

void PGM_TOOLBAR::resetZoomAndRepaint()
{
    if (auto* segEditor = data->gui.segEditor)
        segEditor->repaint();
    if (auto* zoom = data->gui.zoom2)
        zoom->showWholeCurve();
    repaint();
}

std::unique_ptr<juce::AlertWindow> PGM_TOOLBAR::makeWriteDialog() const
{
    auto* centreOn = getTopLevelComponent();
    auto window = std::make_unique<juce::AlertWindow>(
        "Write program",
        "The program is written to the current preset folder as:", juce::MessageBoxIconType::NoIcon,
        centreOn);
    // Prefilled with the current preset name; empty before attach.
    window->addTextEditor("name", data != nullptr ? data->pgm.presetName : juce::String(), "Name:");
    // Return code 1 means Write and 0 means Cancel; askAndWriteProgram's callback checks for 1.
    window->addButton("Write", 1, juce::KeyPress(juce::KeyPress::returnKey));
    window->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    window->centreAroundComponent(centreOn, 350, 200);
    return window;
}

bool PGM_TOOLBAR::writeWouldReplace(const juce::String& name) const
{
    // False before attach.
    return data != nullptr && data->pgm.presetFileForName(name).existsAsFile();
}

juce::Result PGM_TOOLBAR::writeProgram(const juce::String& name)
{
    const auto result = data->pgm.writePresetFile(name);
    if (result.failed())
        showFailure(result);
    else
        showStatus("Program written: " + data->pgm.presetName);
    repaint();
    return result;
}

void PGM_TOOLBAR::askAndWriteProgram()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    juce::Component::SafePointer<PGM_TOOLBAR> alive(this);
    showDialog(
        *this, makeWriteDialog(),
        [alive](int result, juce::AlertWindow& window)
        {
            if (alive == nullptr)
                return;
            if (result == 1)
                alive->writeUnlessDeclined(window.getTextEditorContents("name"));
            else
                alive->resetZoomAndRepaint();
        },
        "name");
}

void PGM_TOOLBAR::writeUnlessDeclined(const juce::String& name)
{
    // With no file of that name, the program is written at once without a second dialog.
    if (!writeWouldReplace(name))
    {
        writeProgram(name);
        resetZoomAndRepaint();
        return;
    }
    const auto file = data->pgm.presetFileForName(name).getFileName();
    auto confirm = std::make_unique<juce::AlertWindow>(
        "Write program", "\"" + file + "\" exists. Replace it?",
        juce::MessageBoxIconType::QuestionIcon, getTopLevelComponent());
    confirm->addButton("Replace", 1, juce::KeyPress(juce::KeyPress::returnKey));
    confirm->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    juce::Component::SafePointer<PGM_TOOLBAR> alive(this);
    showDialog(*this, std::move(confirm),
               [alive, name](int result, juce::AlertWindow&)
               {
                   if (alive == nullptr)
                       return;
                   if (result == 1)
                       alive->writeProgram(name);
                   // The zoom is reset whether the file was replaced or the dialog cancelled.
                   alive->resetZoomAndRepaint();
               });
}
