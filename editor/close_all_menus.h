#pragma once
// The action of every kit menu's "Close" item: no kit menu counts as open any more and every
// open popup menu is dismissed. Returns true when no menu was showing. Needs no editor.
// [message]

bool closeAllMenus();
