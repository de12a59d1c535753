#pragma once
// Adds the rows of a module's option menu: every item at the menu's width, with its help text
// (when it has one) and, unless the row is marked noUndo, the tab's undo recorder, which records
// one undo step of the tab's kind when the item is pressed.

#include "kit/kit_menu.h"
#include "kit/status_line.h"
#include "kit/zub_sliders.h"

class DATA_MANAGER;
class zub_mx;

namespace option_rows
{
// Row options, combined with |.
enum : unsigned
{
    none = 0,
    linear = 0,
    logarithmic = 1, // the slider's logarithmic mapping
    cubic = 2,       // the cubic mapping around the centre
    bipolar = 4,     // the bar fills from the centre
    noUndo = 8,      // a press records no undo step
    onRelease = 16   // a drag calls back at mouse release only
};
} // namespace option_rows

class OPTION_MENU_ROWS
{
  public:
    OPTION_MENU_ROWS(KIT_MENU& kit, DATA_MANAGER& data, int undoKind, HELP_FORWARDER help,
                     int width);

    template <typename ITEM, typename... ARGS>
    ITEM& add(int height, unsigned options, const juce::String& helpText, ARGS&&... args)
    {
        auto& item = kit.add<ITEM>(width, height, false, std::forward<ARGS>(args)...);
        equip(item, options, helpText);
        return item;
    }

    zub_slider& slider(const juce::String& label, zub_binding<float> value, float min, float max,
                       float defaultValue, unsigned options, int height,
                       const juce::String& helpText, std::function<void()> onChange = {});

    // The sync-rate grid (addSyncGrid) at the menu's width.
    zub_mx& syncGrid(int height, unsigned options, const juce::String& helpText,
                     zub_binding<int> rate, std::function<void(int)> onChoice);

    void separator() { kit.menu.addSeparator(); }
    void header(const juce::String& text) { kit.menu.addSectionHeader(text); }

    KIT_MENU& kit;
    DATA_MANAGER& data;

  private:
    void equip(zub_item_base& item, unsigned options, const juce::String& helpText);

    const int undoKind;
    HELP_FORWARDER help;
    const int width;
};
