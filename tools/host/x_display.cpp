#include "x_display.h"

#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>

namespace x_display
{
namespace
{
using Display = void;
using ErrorHandler = int (*)(Display*, void*);

int ignoreError(Display*, void*)
{
    return 0;
}
} // namespace

void prepare()
{
    if (std::getenv("DISPLAY") == nullptr)
        return;
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (x11 == nullptr)
        return;
    auto openDisplay = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
    auto internAtom =
        reinterpret_cast<unsigned long (*)(Display*, const char*, int)>(dlsym(x11, "XInternAtom"));
    auto setErrorHandler =
        reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(dlsym(x11, "XSetErrorHandler"));
    auto closeDisplay = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
    if (openDisplay == nullptr || internAtom == nullptr || setErrorHandler == nullptr ||
        closeDisplay == nullptr)
        return;

    setErrorHandler(ignoreError);
    if (auto* display = openDisplay(nullptr))
    {
        // Created here so JUCE's look-ups find them (atoms live as long as the server).
        for (const char* name : {"WM_PROTOCOLS",
                                 "WM_TAKE_FOCUS",
                                 "WM_DELETE_WINDOW",
                                 "_NET_WM_PING",
                                 "WM_CHANGE_STATE",
                                 "WM_STATE",
                                 "_NET_WM_WINDOW_TYPE",
                                 "_NET_WM_STATE",
                                 "_NET_WM_STATE_HIDDEN",
                                 "_NET_WM_STATE_FULLSCREEN",
                                 "_NET_FRAME_EXTENTS",
                                 "_NET_WORKAREA",
                                 "_MOTIF_WM_HINTS",
                                 "_NET_WM_WINDOW_TYPE_NORMAL",
                                 "_NET_WM_WINDOW_TYPE_DIALOG",
                                 "_NET_WM_WINDOW_TYPE_MENU",
                                 "_NET_WM_WINDOW_TYPE_TOOLTIP",
                                 "_NET_WM_STATE_SKIP_TASKBAR",
                                 "_NET_WM_STATE_ABOVE",
                                 "_NET_ACTIVE_WINDOW",
                                 "_NET_WM_PID",
                                 "_NET_WM_ICON",
                                 "_NET_WM_NAME",
                                 "UTF8_STRING",
                                 "XdndAware"})
            internAtom(display, name, 0);
        closeDisplay(display);
    }
}
} // namespace x_display
