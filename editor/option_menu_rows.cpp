/*
 * Adds option-menu rows to a KIT_MENU. Each item is created at the menu's width and then equipped:
 * with its help text, and, unless noUndo is set, with a mouse-down handler that records an undo
 * step of the tab's kind in the program manager. Sliders take their mapping flags from the same
 * option bits.
 */
#include "editor/option_menu_rows.h"
#include "core/data_manager.h"
#include "editor/sync_grid.h"
#include "kit/zub_choosers.h"

OPTION_MENU_ROWS::OPTION_MENU_ROWS(KIT_MENU& kitMenu, DATA_MANAGER& engineData, int kind,
                                   HELP_FORWARDER forwarder, int itemWidth)
    : kit(kitMenu), data(engineData), undoKind(kind), help(std::move(forwarder)), width(itemWidth)
{
}

void OPTION_MENU_ROWS::equip(zub_item_base& item, unsigned options, const juce::String& helpText)
{
    // An empty help text installs no help.
    if (helpText.isNotEmpty())
        setHelp(item, help, helpText);
    if ((options & option_rows::noUndo) == 0)
        item.onMouseDown = [d = &data, kind = undoKind] { d->pgm.storeUndoStep(kind); };
}

zub_slider& OPTION_MENU_ROWS::slider(const juce::String& label, zub_binding<float> value, float min,
                                     float max, float defaultValue, unsigned options, int height,
                                     const juce::String& helpText, std::function<void()> onChange)
{
    auto& item =
        add<zub_slider>(height, options, helpText, label, std::move(value), min, max, defaultValue,
                        (options & option_rows::logarithmic) != 0, std::move(onChange));
    item.cubic = (options & option_rows::cubic) != 0;
    item.bipolar = (options & option_rows::bipolar) != 0;
    item.notifyOnRelease = (options & option_rows::onRelease) != 0;
    // The mapping and the bar follow the options set after construction.
    item.refresh();
    return item;
}

zub_mx& OPTION_MENU_ROWS::syncGrid(int height, unsigned options, const juce::String& helpText,
                                   zub_binding<int> rate, std::function<void(int)> onChoice)
{
    // Created through addSyncGrid rather than add, but equipped the same way.
    auto& grid = addSyncGrid(kit, width, height, false, std::move(rate), std::move(onChoice));
    equip(grid, options, helpText);
    return grid;
}
