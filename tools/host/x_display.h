#pragma once
// A bare X server (Xvfb, no window manager) for console programs that show JUCE windows: the
// tests, and the hosting tool's snapshot. JUCE installs its forgiving X error handler only
// inside a JUCE application, and it looks up window-manager atoms that only a window manager
// creates. libX11 is opened at run time, so nothing here needs it at link time.

#include <cstdint>
#include <string>
#include <vector>

namespace x_display
{
// Installs a forgiving X error handler and creates the atoms. Call before the first window.
// Does nothing without $DISPLAY or libX11.
void prepare();

// True when $DISPLAY is set and the server answers.
bool available();

struct CAPTURE
{
    int width = 0, height = 0;
    // Opaque ARGB pixels, row by row.
    std::vector<uint32_t> pixels;
    // Empty on success; else one line saying what failed.
    std::string error;
};

// Asks the X server to keep the window's contents, its child windows' included, off screen
// (the Composite extension), so captureWindow reads all of it even where it lies beyond the
// screen's edge or under another window. False when the server or libXcomposite cannot.
bool keepOffscreenCopy(unsigned long window);

// Reads a window's pixels, its child windows included (a plug-in's editor embedded in a host
// window lives in such a child). The window must be shown; without an off-screen copy only a
// window wholly on the screen can be read. X errors are caught by a handler of the call's own.
CAPTURE captureWindow(unsigned long window);

struct AREA
{
    int x = 0, y = 0, width = 0, height = 0;
};

// The screen's area covered by the shown top-level windows (a host's window and the menus and
// dialogs a plug-in opens beside it), clipped to the screen; empty when none is shown.
AREA shownWindowsArea();
// Reads an area of the screen as shown, every window in it.
CAPTURE captureScreen(const AREA& area);

// The colormap a window uses; 0 for a window the server does not know.
unsigned long windowColormap(unsigned long window);
// Whether the server still holds a colormap (one freed or never made is gone).
bool colormapExists(unsigned long colormap);
} // namespace x_display
