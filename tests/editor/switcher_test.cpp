// The program-slot switcher: store, load and clear by mouse button, the Ctrl press that only
// selects, "Midi" and what the host hears of it, "Luts", the cell mapping, and the rename and
// colour dialog built and applied without showing it.

#include "support/editor_fixture.h"
#include "support/menu_driver.h"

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
