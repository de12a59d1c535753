/*
 * Adds a two-column, nine-row chooser over the sync rate names to a kit menu, with its first cell
 * set to the first rate the grid offers.
 */
#include "editor/sync_grid.h"
#include "basics/keys.h"
#include "kit/kit_menu.h"
#include "kit/zub_choosers.h"

namespace
{
constexpr int syncColumns = 2, syncRows = 9;
} // namespace

zub_mx& addSyncGrid(KIT_MENU& kit, int width, int height, bool closesMenuOnClick,
                    zub_binding<int> rate, std::function<void(int)> onChoice)
{
    auto& grid = kit.add<zub_mx>(width, height, closesMenuOnClick, " Sync: ", std::move(rate),
                                 syncRateNames, syncColumns, syncRows, false, std::move(onChoice));
    // Starts the grid at syncGridFirstRate, so the rates before it get no cell.
    grid.firstIndex = syncGridFirstRate;
    return grid;
}
