#pragma once
// The grid of sync rates in the LFO and recorder menus: " Sync: " over "1/16" to "4 bars", two
// columns of nine filled row by row; the faster rates are not offered.

#include "kit/zub_binding.h"

#include <functional>

class KIT_MENU;
class zub_mx;

// The first rate the grid offers ("1/16").
inline constexpr int syncGridFirstRate = 6;

// Adds the grid to kit at the caller's size; a choice writes the index to rate, then calls
// onChoice with it. [message]
zub_mx& addSyncGrid(KIT_MENU& kit, int width, int height, bool closesMenuOnClick,
                    zub_binding<int> rate, std::function<void(int)> onChoice);
