// The program-slot switcher: store, load and clear by mouse button, the Ctrl press that only
// selects, "Midi" and what the host hears of it, "Luts", the cell mapping, and the rename and
// colour dialog built and applied without showing it.

#include "support/editor_fixture.h"
#include "support/menu_driver.h"

#include <juce_gui_extra/juce_gui_extra.h>
#include <cmath>
#include <vector>

namespace
{
// What the host sees of a parameter, 0..1.
float hostValue(juce::AudioProcessorParameter* parameter)
{
    return parameter->getValue();
}

using namespace gui_events;
const auto leftButton = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
const auto rightButton = juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier);
const auto middleButton = juce::ModifierKeys(juce::ModifierKeys::middleButtonModifier);
const auto ctrlLeft =
    juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
} // namespace

class Switcher : public EditorTest
{
  protected:
    SWITCHER& panel() { return editor().switcher; }
    SWITCHER_STATE& slots() { return data().switcher; }
    juce::Point<float> cell(int i) { return panel().cells.cells[(size_t)i].area.getCentre(); }
    void press(int i, juce::ModifierKeys mods) { click(panel(), cell(i), mods); }
};

TEST_F(Switcher, RightStoresLeftLoadsMiddleClears)
{
    auto& d = data();
    d.masterGain.volume = 0.4f;
    press(2, rightButton);
    EXPECT_TRUE(slots().isSlotFilled(2));
    EXPECT_EQ(slots().selectedId.load(), 2);
    // A store into a slot without name or colour leaves it without them.
    EXPECT_FALSE(slots().slots[2].hasProperty(KEYS::SLOT_NAME));
    EXPECT_FALSE(slots().slots[2].hasProperty(KEYS::SLOT_COLOR));

    d.masterGain.volume = 1.3f;
    press(2, leftButton);
    EXPECT_FLOAT_EQ(d.masterGain.volume.load(), 0.4f);

    press(2, rightButton);
    ASSERT_TRUE(slots().isSlotFilled(2));
    press(2, middleButton);
    EXPECT_FALSE(slots().isSlotFilled(2));
    EXPECT_EQ(slots().slots[2].getNumProperties(), 0);
}

TEST_F(Switcher, StoringKeepsAnExistingNameAndColour)
{
    data().pgm.setSlotNameAndColour(5, "Chorus", 0xff20a040u);
    press(5, rightButton);
    EXPECT_EQ(slots().getSlotName(5), "Chorus");
    EXPECT_EQ(slots().slots[5].getProperty(KEYS::SLOT_COLOR).toString(), "ff20a040");
    // A slot loaded before lends its name to "main": storing elsewhere does not copy it.
    press(5, leftButton);
    press(6, rightButton);
    EXPECT_FALSE(slots().slots[6].hasProperty(KEYS::SLOT_NAME));
    EXPECT_FALSE(slots().slots[6].hasProperty(KEYS::SLOT_COLOR));
}

TEST_F(Switcher, CtrlPressOnlySelectsAndAClickEndsMidiSelectionTellingTheHost)
{
    auto& d = data();
    auto& p = *harness.processor;
    d.masterGain.volume = 0.25f;
    press(4, rightButton);
    d.masterGain.volume = 1.0f;
    press(4, ctrlLeft);
    EXPECT_EQ(slots().selectedId.load(), 4);
    EXPECT_FLOAT_EQ(d.masterGain.volume.load(), 1.0f) << "a Ctrl press loads nothing";

    click(panel(), panel().midiBox.getCentre());
    EXPECT_TRUE(slots().useMidiIn.load());
    EXPECT_EQ(hostValue(p.switcherMidiParam), 1.0f);
    press(0, leftButton);
    EXPECT_FALSE(slots().useMidiIn.load());
    EXPECT_EQ(hostValue(p.switcherMidiParam), 0.0f);
}

TEST_F(Switcher, CellMappingAndLuts)
{
    const auto& row = panel().cells;
    EXPECT_EQ(row.cellAt(row.area.getRight()), 11);
    EXPECT_EQ(row.cellAt(row.area.getX()), 0);
    move(panel(), cell(7));
    EXPECT_EQ(panel().cells.hovered, 7);
    EXPECT_EQ(editor().getStatusText(), SWITCHER::cellHelp);

    auto& d = data();
    press(3, rightButton);
    d.slotTablesValid[3] = true;
    click(panel(), panel().lutsBox.getCentre());
    for (auto& valid : d.slotTablesValid)
        EXPECT_FALSE(valid.load());
    EXPECT_FALSE(d.tablesFromSlot.load())
        << "the release rebuilt the magnitude table without a slot";
}

// The dialog is a window: these run on a display.
class SwitcherDisplay : public Switcher
{
};

TEST_F(SwitcherDisplay, CellDialogStartsFromTheSlotAndApplyStoresNameAndOpaqueColour)
{
    struct Row
    {
        const char* name;
        const char* storedColour; // nullptr: none
        juce::uint32 expected;
    };
    const Row rows[] = {
        {"no colour starts at grey", nullptr, 0xff808080u},
        {"a stored colour", "ff2080c0", 0xff2080c0u},
        {"alpha is forced opaque", "102080c0", 0xff2080c0u},
        {"not hexadecimal starts at grey", "zz80c0", 0xff808080u},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto& slot = slots().slots[1];
        slot.removeAllProperties(nullptr);
        slot.setProperty(KEYS::SLOT_NAME, "Verse", nullptr);
        if (row.storedColour != nullptr)
            slot.setProperty(KEYS::SLOT_COLOR, row.storedColour, nullptr);
        auto dialog = panel().makeCellDialog(1);
        const auto values = SWITCHER::readCellDialog(*dialog);
        EXPECT_EQ(values.name, "Verse");
        EXPECT_EQ(values.argb, row.expected);
        // "Apply" without changes.
        panel().applyCellDialog(1, values);
        EXPECT_EQ(slots().slots[1].getProperty(KEYS::SLOT_COLOR).toString(),
                  juce::String::toHexString(row.expected));
    }
    // The name field takes 16 legal characters at most.
    auto dialog = panel().makeCellDialog(1);
    auto* field = dialog->getTextEditor("text");
    ASSERT_NE(field, nullptr);
    field->insertTextAtCaret("A very long name with <illegal> characters");
    EXPECT_LE(field->getText().length(), SWITCHER_STATE::maxNameLength);
    EXPECT_FALSE(field->getText().containsAnyOf("<>"));
}

TEST_F(Switcher, PaintsNamedColouredSlotsOfAnyScript)
{
    data().pgm.setSlotNameAndColour(0, juce::String::fromUTF8("Légère"), 0xffc02020u);
    slots().slots[1].setProperty(KEYS::SLOT_NAME, juce::String::repeatedString("W", 500), nullptr);
    slots().slots[2].setProperty(KEYS::SLOT_COLOR, "not a colour", nullptr);
    const auto image = panel().createComponentSnapshot(panel().getLocalBounds(), true, 1.0f);
    // The colour band of slot 0 is reddish.
    const auto c = panel().cells.cells[0].area;
    const auto pixel =
        image.getPixelAt((int)c.getCentreX(), (int)(c.getY() + 0.9f * c.getHeight()));
    EXPECT_GT(pixel.getRed(), pixel.getGreen());
}

namespace
{
float luminance(juce::Colour c)
{
    return 0.2126f * c.getFloatRed() + 0.7152f * c.getFloatGreen() + 0.0722f * c.getFloatBlue();
}
} // namespace

// A slot's colour fills the lower three quarters of its cell, where most of the note label lies:
// the label keeps its contrast there on any colour.
TEST_F(Switcher, NoteLabelsStayLegibleOnEverySlotColour)
{
    struct ROW
    {
        const char* name;
        int cell;
        juce::uint32 argb;
    };
    const ROW rows[] = {
        {"grey", 0, 0xff808080u},
        {"black", 2, 0xff000000u},
        {"white", 4, 0xffffffffu},
        {"the cell's own grey", 5, 0xff404040u},
        {"the label's grey", 7, 0xff606060u},
        {"light grey", 9, 0xffc0c0c0u},
        {"yellow", 11, 0xffffff00u},
        {"blue, on a sharp's cell", 1, 0xff2060ffu},
    };
    auto snapshot = [this]
    { return panel().createComponentSnapshot(panel().getLocalBounds(), true, 2.0f); };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        data().pgm.setSlotNameAndColour(row.cell, {}, row.argb);
        // What the label adds: the cell painted with and without it.
        auto& cell = panel().cells.cells[(size_t)row.cell];
        const auto labelled = snapshot();
        const auto label = cell.label;
        cell.label = {};
        const auto bare = snapshot();
        cell.label = label;

        // The band, in the snapshot's pixels (twice the panel's).
        const auto a = cell.area;
        const float bandTop = a.getY() + 2.0f + 0.25f * a.getHeight();
        float contrast = 0.0f;
        for (int y = (int)std::ceil(2.0f * bandTop) + 1; y < (int)(2.0f * a.getBottom()); ++y)
            for (int x = (int)(2.0f * a.getX()) + 2; x < (int)(2.0f * a.getRight()) - 2; ++x)
                contrast = juce::jmax(contrast, std::abs(luminance(labelled.getPixelAt(x, y)) -
                                                         luminance(bare.getPixelAt(x, y))));
        EXPECT_GT(contrast, 0.35f);
    }
}

TEST_F(SwitcherDisplay, CtrlDoubleClickOpensTheDialogAndApplyRenamesWithoutLoading)
{
    auto& d = data();
    d.masterGain.volume = 0.25f;
    press(9, rightButton);
    d.masterGain.volume = 1.0f;
    juce::MessageManager::callAsync(
        []
        {
            auto* dialog = dynamic_cast<juce::AlertWindow*>(
                juce::ModalComponentManager::getInstance()->getModalComponent(0));
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->getName(), "Enter new cell name:");
            dialog->getTextEditor("text")->setText("Bridge");
            dialog->exitModalState(1);
        });
    gui_events::doubleClick(panel(), cell(9), ctrlLeft);
    EXPECT_TRUE(menu_driver::waitForDialogsToClose());
    EXPECT_EQ(slots().getSlotName(9), "Bridge");
    EXPECT_EQ(slots().slots[9].getProperty(KEYS::SLOT_COLOR).toString(), "ff808080");
    EXPECT_FLOAT_EQ(d.masterGain.volume.load(), 1.0f) << "the double click loaded nothing";
}

// The whole picker takes the mouse, its darkest row and the end of its hue strip too: the buttons
// lie clear of it inside the window.
TEST_F(SwitcherDisplay, TheCellDialogsButtonsLeaveTheColourPickerFree)
{
    slots().slots[3].setProperty(KEYS::SLOT_COLOR, "ff2080c0", nullptr);
    panel().showCellDialog(3);
    auto* dialog = menu_driver::dialogOnDesktop();
    ASSERT_NE(dialog, nullptr);
    juce::ColourSelector* picker = nullptr;
    std::vector<juce::Button*> buttons;
    for (auto* child : dialog->getChildren())
    {
        if (auto* p = dynamic_cast<juce::ColourSelector*>(child))
            picker = p;
        if (auto* b = dynamic_cast<juce::Button*>(child))
            buttons.push_back(b);
    }
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_TRUE(dialog->getLocalBounds().contains(picker->getBounds()));
    for (auto* b : buttons)
    {
        SCOPED_TRACE(b->getButtonText());
        EXPECT_FALSE(b->getBounds().intersects(picker->getBounds()));
        EXPECT_TRUE(dialog->getLocalBounds().contains(b->getBounds()));
    }

    // The colour space on the left, the hue strip on the right: clicked 3 px above their bottom
    // edges, the end of the hue strip, then the darkest row.
    ASSERT_EQ(picker->getNumChildComponents(), 2);
    auto* space = picker->getChildComponent(0);
    auto* hues = picker->getChildComponent(1);
    if (space->getX() > hues->getX())
        std::swap(space, hues);
    const auto nearBottom = [](juce::Component* c)
    { return juce::Point<float>((float)c->getWidth() / 2.0f, (float)c->getHeight() - 3.0f); };
    gui_events::peerClick(*hues, nearBottom(hues));
    ASSERT_EQ(menu_driver::dialogOnDesktop(), dialog) << "a click on the picker keeps it open";
    EXPECT_GT(picker->getCurrentColour().getHue(), 0.9f);
    gui_events::peerClick(*space, nearBottom(space));
    ASSERT_EQ(menu_driver::dialogOnDesktop(), dialog);
    EXPECT_LT(picker->getCurrentColour().getBrightness(), 0.05f);

    dialog->exitModalState(0);
    EXPECT_TRUE(menu_driver::waitForDialogsToClose());
}
