/*
 * Shows a prefix followed by the name at a bound index, and changes that index through a popup
 * sub-menu or the mouse wheel. Both paths end in choose, which writes the binding, rebuilds the
 * text, calls onChoice with the new index and repaints. The menu is shown asynchronously, so its
 * result comes back later through applyChoice, guarded by a SafePointer.
 */
#include "kit/zub_combobox.h"
#include "kit/kit_window.h"

zub_combobox::zub_combobox(const juce::String& prefixToUse, zub_binding<int> indexToUse,
                           juce::StringArray itemsToUse, std::function<void(int)> onChoiceToUse)
    : index(std::move(indexToUse)), items(std::move(itemsToUse)),
      onChoice(std::move(onChoiceToUse)), prefix(prefixToUse)
{
    setLabelTitle(prefix);
    rebuildText();
}

void zub_combobox::rebuildText()
{
    // An index outside the names shows the prefix alone.
    text = prefix + items[index.get()];
}

void zub_combobox::refresh()
{
    rebuildText();
    repaint();
}

void zub_combobox::choose(int newIndex)
{
    index.set(newIndex);
    rebuildText();
    if (onChoice)
        onChoice(newIndex);
    refresh();
}

juce::PopupMenu zub_combobox::buildChoiceMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader(prefix);
    menu.addSeparator();
    const int current = index.get();
    // Ids are index + 1 because 0 is the framework's result for a dismissed menu; a negative
    // firstIndex is treated as 0.
    for (int i = juce::jmax(firstIndex, 0); i < items.size(); ++i)
        menu.addItem(i + 1, " " + items[i], true, i == current);
    return menu;
}

void zub_combobox::applyChoice(int menuResult)
{
    // Maps a menu id back to an index: result 3 picks index 2; 0 or an id past the count is
    // ignored.
    if (menuResult <= 0 || menuResult > items.size())
        return;
    choose(menuResult - 1);
}

void zub_combobox::mouseDown(const juce::MouseEvent&)
{
    // Runs before the menu opens, so the onMouseDown hook sees the value as it was before any
    // choice.
    notifyMouseDown();
    const auto options =
        juce::PopupMenu::Options().withMousePosition().withParentComponent(editorWindowOf(*this));
    juce::Component::SafePointer<zub_combobox> alive(this);
    buildChoiceMenu().showMenuAsync(options,
                                    [alive](int result)
                                    {
                                        // The menu that holds this item may have closed, and
                                        // the item gone, meanwhile.
                                        if (alive != nullptr)
                                            alive->applyChoice(result);
                                    });
}

void zub_combobox::step(float deltaY)
{
    const int last = items.size() - 1;
    const int first = juce::jmax(firstIndex, 0);
    if (last < first)
        return;
    // Wheel up subtracts one: with five names, firstIndex 1 and index 3, an upward notch chooses
    // 2, and an index below firstIndex is clamped up to it.
    const int direction = deltaY > 0.0f ? 1 : (deltaY < 0.0f ? -1 : 0);
    choose(juce::jlimit(first, last, index.get() - direction));
}

void zub_combobox::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (!wheelLocked)
        step(wheel.deltaY);
}

void zub_combobox::paint(juce::Graphics& g)
{
    paintStandardFrame(g, text, kitComboTextColour, juce::Justification::centredLeft,
                       kitBackColour);
}
