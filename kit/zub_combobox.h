#pragma once
// The kit's combo box: shows its prefix and the current name, offers the names in a sub-menu,
// and steps through them with the wheel.

#include "kit/zub_item_base.h"

class zub_combobox : public zub_item_base
{
  public:
    zub_combobox(const juce::String& prefix, zub_binding<int> index, juce::StringArray items,
                 std::function<void(int)> onChoice);

    void mouseDown(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseDrag(const juce::MouseEvent& e) override { keepMouseInside(e); }
    void paint(juce::Graphics&) override;
    void resized() override { area = getLocalBounds(); }
    void refresh() override;

    // The sub-menu: a header with the prefix, then the names from firstIndex, each with result
    // id index + 1 and the current one ticked.
    juce::PopupMenu buildChoiceMenu() const;
    // Takes a result of that menu; 0 (dismissed) changes nothing.
    void applyChoice(int menuResult);
    // Steps the index by one name (up: the previous one) within firstIndex .. count - 1.
    void step(float deltaY);

    zub_binding<int> index;
    juce::StringArray items;
    std::function<void(int)> onChoice;
    juce::String prefix;
    bool wheelLocked = false;
    // Names below it are neither offered nor reached by the wheel.
    int firstIndex = 0;

  private:
    void choose(int newIndex);
    void rebuildText();
};
