#pragma once
// The curve editor's menu, built apart from being shown: the whole menu (editing toggles,
// clipboard, whole-curve processes, shape presets, the LFO grids, the spectrogram toggle) or the
// point menu of one main point (editing toggles and the shape of that point's segment). Every
// item acts by itself; the menu's result is not used.

#include "kit/kit_menu.h"

#include <memory>

class DATA_MANAGER;

// The menu and its sub-menus with the items they show; alive until the menu has closed.
struct CURVE_MENU
{
    // Raised by the close item.
    bool closePressed = false;
    KIT_MENU main, process, shapes, grid;
};

// Built on the current curve: the point menu of main point pointIndex, or the whole menu (full).
std::unique_ptr<CURVE_MENU> buildCurveMenu(DATA_MANAGER& data, int pointIndex, bool full);

// The grid counts the LFO grids offer, and their names.
inline constexpr int curveGridValues[] = {0, 2, 3, 4, 6, 8, 12, 16, 24, 32};
