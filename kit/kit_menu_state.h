#pragma once
// Whether a menu of kit items is (or may still be) open. Set by every menu builder just before
// it shows its menu; read by the items' mouse confinement and by the editor's key handler.
// Message thread only.

inline bool kitMenuOpen = false;
