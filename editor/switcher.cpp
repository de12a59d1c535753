/*
 * Draws a row of program slot cells next to a Midi box and a Luts box, and turns clicks on them
 * into program actions. Each paint first rebuilds the per-slot view (filled flag, name, optional
 * colour band, label colour) from the switcher state, then draws the cells, the hover and
 * selection outlines, and the two boxes. On a cell, a press selects the slot and then loads,
 * stores or clears it through the program; the release clears the press state and rebuilds the
 * curve tables under the program's lock. Ctrl + double click opens a dialog for the slot's name
 * and colour, and Apply writes both. paint and the mouse handlers that touch the program do
 * nothing until attach has bound the data.
 */
#include "editor/switcher.h"
#include "core/processor.h"
#include "editor/toolbar_colours.h"
#include "kit/fitted_label.h"
#include "kit/kit_fonts.h"
#include "kit/kit_dialog.h"

#include <juce_gui_extra/juce_gui_extra.h>
#include <cmath>

namespace
{
constexpr float cellCorner = 3.0f;
constexpr float midiCorner = 4.0f;
constexpr float filledLineWidth = 4.0f;
constexpr float labelFontScale = 0.9f;
// Font roles passed to kitFont; the label font is drawn at 0.9 of its height in the cells.
constexpr int labelFont = font_role::boldItalic, nameFont = font_role::plain;
// The name under which the dialog's text field is added, read back and passed to showDialog.
constexpr const char* nameField = "text";

// The cell dialog: the framework's alert window with the colour selector it shows.
class CELL_DIALOG : public juce::AlertWindow
{
  public:
    // The dialog is tied to the component passed in, the top-level editor.
    CELL_DIALOG(juce::Component* associated)
        : juce::AlertWindow("Enter new cell name:", {}, juce::MessageBoxIconType::NoIcon,
                            associated)
    {
    }

    // Editable colour with a colourspace and no alpha slider; the edge gap is 4 and the gap around
    // the colourspace is 0. As a member it lives exactly as long as the dialog, which holds it
    // only by pointer.
    juce::ColourSelector colours{
        juce::ColourSelector::editableColour | juce::ColourSelector::showColourspace, 4, 0};
};

// A cell's fill: the sharps' cells darker.
juce::Colour cellFill(const SWITCHER_CELL& cell, int index)
{
    // The sharp pattern is looked up by index modulo the cell count; sharps take 0.8 of the
    // brightness, so 0.5 becomes 0.4.
    if (!CELL_ROW::sharpNote[(size_t)(index % CELL_ROW::numCells)])
        return cell.fillColour;
    return cell.fillColour.withBrightness(juce::jmin(1.0f, cell.fillColour.getBrightness() * 0.8f));
}

bool isHexColourText(const juce::String& text)
{
    // Accepts one to eight hex digits in either case and nothing else, so a stored text with a
    // prefix or inner spaces gives no colour.
    return text.isNotEmpty() && text.length() <= 8 && text.containsOnly("0123456789abcdefABCDEF");
}
} // namespace

// Maps x to a cell in proportion across the row. The index is clamped, so a point left of the row
// gives cell 0 and one right of it the last cell; an empty row always gives 0.
int CELL_ROW::cellAt(float x) const
{
    if (area.getWidth() <= 0.0f)
        return 0;
    const int i = (int)((x - area.getX()) * (float)numCells / area.getWidth());
    return juce::jlimit(0, numCells - 1, i);
}

SWITCHER::SWITCHER()
{
    // Opaque because paint fills its whole area before anything else, even while unattached.
    setOpaque(true);
    setTitle("Program slots");
    setMouseClickGrabsKeyboardFocus(false);
    for (size_t i = 0; i < cells.cells.size(); ++i)
    {
        auto& cell = cells.cells[i];
        cell.label = labels[(int)i];
        cell.fillColour = juce::Colour(switcherColours::cellFill);
        cell.textColour = juce::Colour(switcherColours::cellText);
        cell.outlineColour = juce::Colour(switcherColours::cellOutline);
    }
}

void SWITCHER::attach(DATA_MANAGER& dm)
{
    data = &dm;
    state = &dm.switcher;
    // The row reads the state's atomic selection directly, so a selection made elsewhere shows at
    // the next paint.
    cells.selected = &dm.switcher.selectedId;
}

SWITCHER::~SWITCHER() = default;

void SWITCHER::showStatus(const juce::String& text) const
{
    // Silently dropped while unattached or while no status line setter is installed.
    if (data != nullptr && data->statusLineSetter)
        data->statusLineSetter(text);
}

void SWITCHER::resized()
{
    const float W = (float)getWidth(), H = (float)getHeight();
    // The cells fill the right 80% with 4 pixel margins. For a 1000 by 40 editor the row starts at
    // x 204 and is 792 by 32, the Midi box is 106 wide, and the Luts box follows it at x 112.
    cells.area = {0.2f * W + 4.0f, 4.0f, juce::jmax(0.8f * W - 8.0f, 0.0f),
                  juce::jmax(H - 8.0f, 0.0f)};
    const float cellWidth = cells.area.getWidth() / (float)CELL_ROW::numCells;
    for (size_t i = 0; i < cells.cells.size(); ++i)
        cells.cells[i].area = {cells.area.getX() + (float)i * cellWidth, cells.area.getY(),
                               cellWidth, cells.area.getHeight()};
    midiBox = {4.0f, 4.0f, (float)juce::jmax((int)(0.11f * W + 4.0f) - 8, 0),
               juce::jmax(H - 8.0f, 0.0f)};
    lutsBox = midiBox.translated(midiBox.getWidth() + 2.0f, 0.0f);
}

// Empty when unattached, when the slot is out of range, or when the stored text is not a hex
// colour.
std::optional<juce::Colour> SWITCHER::slotColour(int slot) const
{
    if (state == nullptr || slot < 0 || slot >= CELL_ROW::numCells)
        return std::nullopt;
    const auto text = state->slots[(size_t)slot].getProperty(KEYS::SLOT_COLOR).toString().trim();
    if (!isHexColourText(text))
        return std::nullopt;
    return juce::Colour((juce::uint32)text.getHexValue32());
}

void SWITCHER::updateSlotView()
{
    for (int i = 0; i < CELL_ROW::numCells; ++i)
    {
        auto& view = slotView[(size_t)i];
        const auto& slot = state->slots[(size_t)i];
        view.filled = state->isSlotFilled(i);
        const auto& name = slot.getProperty(KEYS::SLOT_NAME);
        // The name is assigned only when its text differs, so an unchanged name keeps its string.
        if (name.toString() != view.name)
            view.name = name.toString();
        view.colour = slotColour(i);
        const auto& cell = cells.cells[(size_t)i];
        view.labelColour = cell.textColour;
        if (view.colour)
        {
            // The label lies mostly on the colour band, drawn over the cell's fill.
            const auto band = cellFill(cell, i).overlaidWith(
                view.colour->withAlpha(switcherColours::slotColourAlpha));
            // The label's colour is chosen against the band blended over the cell's fill: the
            // light-background colour above 0.5 perceived brightness, the dark-background colour
            // otherwise.
            view.labelColour =
                juce::Colour(band.getPerceivedBrightness() > 0.5f ? switcherColours::labelOnLight
                                                                  : switcherColours::labelOnDark);
        }
    }
}

void SWITCHER::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(switcherColours::background));
    if (data == nullptr || state == nullptr)
        return;
    updateSlotView();

    auto labelFontScaled = kitFont(data, labelFont);
    labelFontScaled.setHeight(labelFontScaled.getHeight() * labelFontScale);
    const auto names = kitFont(data, nameFont);
    juce::Rectangle<float> selectedArea;
    // -1 while no selection is bound, which matches no cell, so no selection is drawn.
    const int selected = cells.selected != nullptr ? cells.selected->load() : -1;

    for (int i = 0; i < CELL_ROW::numCells; ++i)
    {
        const auto& cell = cells.cells[(size_t)i];
        const auto& view = slotView[(size_t)i];
        // Inset by one pixel on each side and moved two pixels down; the filled line is drawn
        // three pixels below this rectangle.
        const juce::Rectangle<float> r{cell.area.getX() + 1.0f, cell.area.getY() + 2.0f,
                                       cell.area.getWidth() - 2.0f, cell.area.getHeight()};
        g.setColour(cellFill(cell, i));
        g.fillRoundedRectangle(r, cellCorner);
        // The slot's colour under the label, which it would veil.
        if (view.colour)
        {
            g.setColour(view.colour->withAlpha(switcherColours::slotColourAlpha));
            g.fillRect(r.withTrimmedTop(0.25f * r.getHeight()));
        }
        g.setColour(view.labelColour);
        drawFittedLabel(g, cell.label, r.reduced(labelMargin, 0.0f), labelFontScaled,
                        juce::Justification::centredTop);
        g.setColour(cell.outlineColour);
        g.drawRoundedRectangle(r, cellCorner, 1.0f);
        if (view.filled)
        {
            g.setColour(juce::Colour(switcherColours::filledLine));
            g.drawLine(r.getX(), r.getBottom() + 3.0f, r.getRight() - 1.0f, r.getBottom() + 3.0f,
                       filledLineWidth);
        }
        if (view.name.isNotEmpty())
        {
            g.setColour(juce::Colour(switcherColours::slotName));
            drawWrappedText(g, view.name, (int)(r.getX() + 3.0f),
                            (int)(r.getY() + 0.5f * r.getHeight() + 3.0f),
                            (int)(0.9f * r.getWidth()), names, juce::Justification::centred, false);
        }
        if (i == selected)
            selectedArea = cell.area;
    }

    if (cells.hovered >= 0 && cells.hovered < CELL_ROW::numCells)
    {
        g.setColour(juce::Colour(switcherColours::hoverOutline));
        // The hover outline uses the cell's full area, outside the inset body.
        g.drawRoundedRectangle(cells.cells[(size_t)cells.hovered].area, cellCorner, 1.0f);
    }
    if (!selectedArea.isEmpty())
    {
        // While a cell is held, the selection is filled: in the storing colour for a right click,
        // otherwise in the loading colour; the outline keeps the storing colour until the release.
        if (cells.pressed)
        {
            g.setColour(juce::Colour(cells.storing ? switcherColours::storingFill
                                                   : switcherColours::loadingFill));
            g.fillRoundedRectangle(selectedArea, cellCorner);
        }
        g.setColour(juce::Colour(cells.storing ? switcherColours::storingOutline
                                               : switcherColours::selectedOutline));
        g.drawRoundedRectangle(selectedArea, cellCorner, 2.0f);
    }

    const auto boxFont = kitFont(data, labelFont);
    const auto midiColour =
        juce::Colour(state->useMidiIn.load(std::memory_order_relaxed) ? switcherColours::boxOn
                                                                      : switcherColours::boxOff);
    g.setColour(midiColour);
    g.drawRoundedRectangle(midiBox, midiCorner, 1.0f);
    drawFittedLabel(g, "Midi", midiBox.reduced(labelMargin, 0.0f), boxFont,
                    juce::Justification::centred);
    // The Luts box has no outline; only its text colour shows whether tables come from a slot.
    g.setColour(juce::Colour(data->tablesFromSlot.load(std::memory_order_relaxed)
                                 ? switcherColours::boxOn
                                 : switcherColours::boxOff));
    drawFittedLabel(g, "Luts", lutsBox.reduced(labelMargin, 0.0f), boxFont,
                    juce::Justification::centred);
}

void SWITCHER::mouseMove(const juce::MouseEvent& e)
{
    // Rounded to whole pixels, so hover and help change on the same pixel grid as the boxes.
    const auto at = e.position.toInt().toFloat();
    if (cells.area.contains(at))
    {
        // Inside the row the hover follows the mouse and only the row's area is repainted.
        cells.hovered = cells.cellAt(at.x);
        repaint(cells.area.getSmallestIntegerContainer());
        showStatus(cellHelp);
        return;
    }
    if (midiBox.contains(at))
        showStatus(midiHelp);
    else if (lutsBox.contains(at))
        showStatus(lutsHelp);
    if (cells.hovered != -1)
    {
        cells.hovered = -1;
        repaint(cells.area.getSmallestIntegerContainer());
    }
}

void SWITCHER::mouseExit(const juce::MouseEvent&)
{
    if (cells.hovered != -1)
    {
        cells.hovered = -1;
        repaint(cells.area.getSmallestIntegerContainer());
    }
}

// The panel's change is stored and then passed to the processor's parameter when the processor has
// one, so the host sees the new value.
void SWITCHER::setMidiFromPanel(bool on)
{
    state->useMidiIn.store(on, std::memory_order_relaxed);
    if (auto* p = dynamic_cast<KestrunAudioProcessor*>(data->processor))
        if (p->switcherMidiParam != nullptr)
            p->switcherMidiParam->setFromEditor(on ? 1.0f : 0.0f);
}

void SWITCHER::mouseDown(const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (data == nullptr || state == nullptr)
        return;
    const auto at = e.position;
    if (midiBox.contains(at))
        setMidiFromPanel(!state->useMidiIn.load(std::memory_order_relaxed));
    else if (lutsBox.contains(at))
    {
        // Every slot's table flag is cleared at once.
        for (auto& valid : data->slotTablesValid)
            valid.store(false, std::memory_order_relaxed);
    }
    else if (cells.area.contains(at))
    {
        const int s = cells.cellAt(at.x);
        cells.hovered = s;
        cells.pressed = true;
        cells.storing = false;
        auto& pgm = data->pgm;
        if (e.mods.isCtrlDown() && e.mods.isLeftButtonDown())
        {
            // Only a selection: the first press of a Ctrl + double click (rename) must not load
            // the slot over the program being edited.
            state->selectedId.store(s);
        }
        else
        {
            // A click on a cell ends MIDI slot selection; the host hears of it.
            if (state->useMidiIn.load(std::memory_order_relaxed))
                setMidiFromPanel(false);
            state->selectedId.store(s);
            // Middle click clears the slot, right click stores the program into it, and left click
            // loads it.
            if (e.mods.isMiddleButtonDown())
                pgm.clearSlot(s);
            else if (e.mods.isRightButtonDown())
            {
                cells.storing = true;
                pgm.storeSlot(s);
            }
            else
                pgm.loadSlot(s);
        }
    }
    // Repaints the whole component, since the boxes, the selection and the names may all have
    // changed.
    repaint();
}

void SWITCHER::mouseUp(const juce::MouseEvent&)
{
    if (data == nullptr)
        return;
    // Ends the press and storing looks that paint shows while a cell is held.
    cells.pressed = false;
    cells.storing = false;
    {
        // The magnitude table is rebuilt from the live curves, which a MIDI slot switch loads
        // on the audio thread under this lock (only trying it, so it never waits here).
        const juce::ScopedLock noSlotSwitch(data->pgm.stateLock);
        data->updateCurveTables(1, -1);
    }
    repaint();
}

// Only Ctrl + double click inside the row opens the dialog; the hovered cell becomes the one under
// the mouse.
void SWITCHER::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (data == nullptr || state == nullptr || !e.mods.isCtrlDown())
        return;
    const auto at = e.position;
    if (!cells.area.contains(at))
        return;
    cells.hovered = cells.cellAt(at.x);
    showCellDialog(cells.hovered);
}

// The name field is limited to maxNameLength characters from legalNameChars. The picker starts at
// the slot's colour, or the default one, with alpha forced to full.
std::unique_ptr<juce::AlertWindow> SWITCHER::makeCellDialog(int cell)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    auto* top = getTopLevelComponent();
    auto dialog = std::make_unique<CELL_DIALOG>(top);
    const auto name = state != nullptr ? state->getSlotName(cell) : juce::String();
    dialog->addTextEditor(nameField, name);
    if (auto* field = dialog->getTextEditor(nameField))
        field->setInputRestrictions(SWITCHER_STATE::maxNameLength, legalNameChars);

    auto& colours = dialog->colours;
    colours.setColour(juce::ColourSelector::backgroundColourId, juce::Colours::transparentBlack);
    colours.setSize(180, 150);
    const auto start = slotColour(cell).value_or(juce::Colour(switcherColours::defaultSlotColour));
    // The selector shows no alpha: the colour is always opaque.
    colours.setCurrentColour(start.withAlpha((juce::uint8)0xff), juce::dontSendNotification);
    dialog->addCustomComponent(&colours);

    // Apply returns 1 and is also bound to Return; Cancel returns 0 and is bound to Escape.
    dialog->addButton("Apply", 1, juce::KeyPress(juce::KeyPress::returnKey));
    dialog->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    // The window's own layout stacks the field, the picker and the buttons, and sizes itself to
    // hold them (350 wide): the buttons below the picker, never over it.
    return dialog;
}

CELL_DIALOG_VALUES SWITCHER::readCellDialog(juce::AlertWindow& dialog)
{
    CELL_DIALOG_VALUES values;
    values.name = dialog.getTextEditorContents(nameField);
    // Falls back to the default colour when the dialog is not a CELL_DIALOG, so a colour is always
    // returned.
    values.argb = juce::Colour(switcherColours::defaultSlotColour).getARGB();
    if (auto* cellDialog = dynamic_cast<CELL_DIALOG*>(&dialog))
        values.argb = cellDialog->colours.getCurrentColour().withAlpha((juce::uint8)0xff).getARGB();
    return values;
}

void SWITCHER::applyCellDialog(int cell, const CELL_DIALOG_VALUES& values)
{
    if (data == nullptr)
        return;
    // Alpha is forced to full once more, so a stored slot colour is always opaque.
    data->pgm.setSlotNameAndColour(cell, values.name, values.argb | 0xff000000u);
    repaint();
}

// Slots that fail isValidSlot are ignored. The callback applies the values only on Apply, and only
// if the switcher still exists when the dialog closes.
void SWITCHER::showCellDialog(int cell)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (data == nullptr || !SWITCHER_STATE::isValidSlot(cell))
        return;
    juce::Component::SafePointer<SWITCHER> alive(this);
    showDialog(
        *this, makeCellDialog(cell),
        [alive, cell](int result, juce::AlertWindow& dialog)
        {
            if (alive != nullptr && result == 1)
                alive->applyCellDialog(cell, readCellDialog(dialog));
        },
        nameField);
}
