#pragma once
// Makes a bare X server (Xvfb, no window manager) usable by a console program that shows JUCE
// windows: JUCE installs its forgiving X error handler only inside a JUCE application, and it
// looks up window-manager atoms that only a window manager creates. Call before the first window.

namespace x_display
{
// Does nothing without $DISPLAY or libX11.
void prepare();
} // namespace x_display
