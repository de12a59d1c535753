#pragma once
// Whether a menu of kit items is (or may still be) open. Set when a kit menu is shown
// (KIT_MENU::show) and cleared once every kit menu shown has closed, or at once by
// closeAllMenus; read by the items' mouse confinement and by the editor's key handler.
// Message thread only.

inline bool kitMenuOpen = false;
