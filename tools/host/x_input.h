#pragma once
// Real input on the X display, as a user gives it: the pointer moves, buttons and keys go down
// and up through the server's XTEST extension, so every client (a hosted plug-in's own X
// connection included) receives the same events a mouse and keyboard would give, with their
// enter/leave and focus rules. libX11 and libXtst are opened at run time, so nothing here needs
// them at link time. The events reach a plug-in only while its host runs the message loop.

#include <optional>
#include <string>

namespace x_input
{
// True when $DISPLAY answers and the server offers XTEST; otherwise `why` says what is missing.
bool available(std::string& why);

// Buttons as X numbers them: 1 left, 2 middle, 3 right, 4 and 5 the wheel up and down.
enum BUTTON
{
    left = 1,
    middle = 2,
    right = 3,
    wheelUp = 4,
    wheelDown = 5
};

// Each call sends its event at once (flushed). False when the display cannot be used.
bool moveTo(int screenX, int screenY);
bool button(int xButton, bool down);
// A key by its X keysym (XK_Escape, XK_Control_L, 'a', ...); false for one the keyboard map
// lacks.
bool key(unsigned long keysym, bool down);

struct POINT
{
    int x = 0, y = 0;
};

// Where a window's top-left corner lies on the screen; nullopt when the server knows no such
// window.
std::optional<POINT> screenPosition(unsigned long window);
} // namespace x_input
