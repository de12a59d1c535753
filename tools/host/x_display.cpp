/*
 * Reads pixels from the X server for the host, loading libX11 (and libXcomposite, if present) at
 * run time through dlopen so nothing links against them. xlib() resolves the entry points once.
 * All reads share one connection that stays open for the program's life, so a Composite
 * redirection made by keepOffscreenCopy lasts. captureWindow and captureScreen turn XGetImage
 * results into opaque ARGB captures, and shownWindowsArea finds the screen area covered by shown
 * top-level windows. Around each request whose X errors matter, recordError is swapped in and
 * XSync is called, so the error code is known before the previous handler comes back.
 */
#include "x_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>
#include <string>
#include <type_traits>

namespace x_display
{
namespace
{
using ErrorHandler = int (*)(Display*, XErrorEvent*);

// The libX11 entry points used here, looked up once.
struct XLIB
{
    // Each pointer stays null when its symbol is missing; valid() then refuses the whole library.
    Display* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(Display*) = nullptr;
    Atom (*internAtom)(Display*, const char*, Bool) = nullptr;
    ErrorHandler (*setErrorHandler)(ErrorHandler) = nullptr;
    Status (*getWindowAttributes)(Display*, Window, XWindowAttributes*) = nullptr;
    XImage* (*getImage)(Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long,
                        int) = nullptr;
    int (*sync)(Display*, Bool) = nullptr;
    int (*queryColor)(Display*, Colormap, XColor*) = nullptr;
    Window (*defaultRootWindow)(Display*) = nullptr;
    Status (*queryTree)(Display*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
    int (*free)(void*) = nullptr;
    // libXcomposite, when present: a window's contents kept off screen.
    Bool (*compositeQuery)(Display*, int*, int*) = nullptr;
    void (*compositeRedirect)(Display*, Window, int) = nullptr;

    bool hasComposite() const { return compositeQuery != nullptr && compositeRedirect != nullptr; }

    bool valid() const
    {
        return openDisplay != nullptr && closeDisplay != nullptr && internAtom != nullptr &&
               setErrorHandler != nullptr && getWindowAttributes != nullptr &&
               getImage != nullptr && sync != nullptr && queryColor != nullptr &&
               defaultRootWindow != nullptr && queryTree != nullptr && free != nullptr;
    }
};

const XLIB& xlib()
{
    // Built once by a function-local static, so the lookup runs only on the first call and is
    // thread-safe.
    static const XLIB lib = []
    {
        XLIB l;
        // Neither handle is ever closed, so the resolved pointers stay usable for the program's
        // life. If the library is missing, every pointer stays null.
        void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        if (x11 == nullptr)
            return l;
        auto find = [x11](auto& fn, const char* name)
        { fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(x11, name)); };
        find(l.openDisplay, "XOpenDisplay");
        find(l.closeDisplay, "XCloseDisplay");
        find(l.internAtom, "XInternAtom");
        find(l.setErrorHandler, "XSetErrorHandler");
        find(l.getWindowAttributes, "XGetWindowAttributes");
        find(l.getImage, "XGetImage");
        find(l.sync, "XSync");
        find(l.queryColor, "XQueryColor");
        find(l.defaultRootWindow, "XDefaultRootWindow");
        find(l.queryTree, "XQueryTree");
        find(l.free, "XFree");
        if (void* composite = dlopen("libXcomposite.so.1", RTLD_NOW | RTLD_GLOBAL))
        {
            auto findIn = [composite](auto& fn, const char* name) {
                fn =
                    reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(composite, name));
            };
            findIn(l.compositeQuery, "XCompositeQueryExtension");
            findIn(l.compositeRedirect, "XCompositeRedirectWindow");
        }
        return l;
    }();
    return lib;
}

// Redirection lasts as long as the connection that asked for it: one connection for the
// program's life, opened on first use.
Display* lastingConnection()
{
    // Opened on the first call only; if that fails, every later call also gets null, with no
    // retry.
    static Display* display = xlib().valid() ? xlib().openDisplay(nullptr) : nullptr;
    return display;
}

std::vector<unsigned long>& redirectedWindows()
{
    // Windows redirected on the lasting connection; captureWindow checks this list to word its
    // error.
    static std::vector<unsigned long> windows;
    return windows;
}

int ignoreError(Display*, XErrorEvent*)
{
    // Xlib ignores the handler's return value; what matters is that the default handler, which
    // exits the program, is not called.
    return 0;
}

// Written by recordError from inside Xlib's error callback; each user resets it to 0 before the
// requests it checks.
int lastCaptureError = 0;
int recordError(Display*, XErrorEvent* event)
{
    lastCaptureError = event != nullptr ? event->error_code : -1;
    return 0;
}

// The position and width of a colour channel inside a pixel value.
struct CHANNEL
{
    int shift = 0;
    unsigned long max = 0;

    explicit CHANNEL(unsigned long mask)
    {
        // A zero mask leaves max at 0, and eightBits then yields 0 for that channel.
        if (mask == 0)
            return;
        while ((mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        max = mask;
    }

    uint32_t eightBits(unsigned long pixel) const
    {
        if (max == 0)
            return 0;
        // Scales the field to 0..255: mask 0xf800 gives shift 11 and max 31, so 31 becomes 255 and
        // 16 becomes 131.
        return (uint32_t)(((pixel >> shift) & max) * 255 / max);
    }
};

// Copies an image's pixels into a capture as opaque ARGB, and frees the image.
void readPixels(XImage* image, CAPTURE& capture)
{
    const CHANNEL red(image->red_mask), green(image->green_mask), blue(image->blue_mask);
    capture.width = image->width;
    capture.height = image->height;
    capture.pixels.resize((size_t)image->width * (size_t)image->height);
    for (int py = 0; py < image->height; ++py)
        for (int px = 0; px < image->width; ++px)
        {
            // XGetPixel and XDestroyImage are Xlib macros that call through the image's own
            // function pointers, so they need no dlsym lookup.
            const unsigned long pixel = XGetPixel(image, px, py);
            capture.pixels[(size_t)py * (size_t)image->width + (size_t)px] =
                0xff000000u | (red.eightBits(pixel) << 16) | (green.eightBits(pixel) << 8) |
                blue.eightBits(pixel);
        }
    XDestroyImage(image);
}
} // namespace

void prepare()
{
    // Without $DISPLAY there is nothing to prepare, and nothing is opened.
    if (std::getenv("DISPLAY") == nullptr)
        return;
    const auto& x = xlib();
    if (!x.valid())
        return;

    // Left installed for good, so later X errors anywhere in the process are ignored instead of
    // ending it.
    x.setErrorHandler(ignoreError);
    if (auto* display = x.openDisplay(nullptr))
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
            x.internAtom(display, name, False);
        // Only this short-lived connection is closed; the atoms outlive it on the server.
        x.closeDisplay(display);
    }
}

bool available()
{
    if (std::getenv("DISPLAY") == nullptr || !xlib().valid())
        return false;
    // A real open proves the server answers, not just that $DISPLAY is set.
    auto* display = xlib().openDisplay(nullptr);
    if (display == nullptr)
        return false;
    xlib().closeDisplay(display);
    return true;
}

bool keepOffscreenCopy(unsigned long window)
{
    const auto& x = xlib();
    Display* display = std::getenv("DISPLAY") != nullptr ? lastingConnection() : nullptr;
    int eventBase = 0, errorBase = 0;
    // Needs the lasting connection and the Composite extension on both sides, library and server.
    if (display == nullptr || !x.hasComposite() ||
        !x.compositeQuery(display, &eventBase, &errorBase))
        return false;
    const auto previous = x.setErrorHandler(recordError);
    lastCaptureError = 0;
    x.compositeRedirect(display, (Window)window, 0 /* CompositeRedirectAutomatic */);
    // The sync makes any error from the redirect request reach recordError before the previous
    // handler is restored.
    x.sync(display, False);
    x.setErrorHandler(previous);
    if (lastCaptureError != 0)
        return false;
    // Recorded only after the server accepted the redirect.
    redirectedWindows().push_back(window);
    return true;
}

CAPTURE captureWindow(unsigned long window)
{
    CAPTURE capture;
    const auto& x = xlib();
    if (std::getenv("DISPLAY") == nullptr)
    {
        capture.error = "no X display: $DISPLAY is not set";
        return capture;
    }
    if (!x.valid())
    {
        capture.error = "cannot use libX11.so.6 (missing or incomplete)";
        return capture;
    }
    Display* display = lastingConnection();
    if (display == nullptr)
    {
        // getenv is non-null here, checked above.
        capture.error = std::string("cannot open the X display ") + std::getenv("DISPLAY");
        return capture;
    }

    const auto previous = x.setErrorHandler(recordError);
    lastCaptureError = 0;
    XWindowAttributes attributes{};
    XImage* image = nullptr;
    const auto& redirected = redirectedWindows();
    const bool offscreen =
        std::find(redirected.begin(), redirected.end(), window) != redirected.end();
    // Zero means the request failed, for example because the window ID is not known to the server.
    if (x.getWindowAttributes(display, (Window)window, &attributes) == 0)
        capture.error = "the X server knows no window " + std::to_string(window);
    else if (attributes.map_state != IsViewable)
        capture.error = "window " + std::to_string(window) + " is not shown on the X display";
    else
    {
        // A redirected window is read from the server's off-screen copy, whole; any other
        // window only where it lies on the screen.
        image = x.getImage(display, (Window)window, 0, 0, (unsigned)attributes.width,
                           (unsigned)attributes.height, AllPlanes, ZPixmap);
        // Flushes so any error from the read is recorded while recordError is still installed.
        x.sync(display, False);
        if (image == nullptr)
            capture.error = "the X server refused to read window " + std::to_string(window) +
                            " (X error " + std::to_string(lastCaptureError) + ")" +
                            (offscreen ? "" : "; is all of it on the screen?");
    }

    if (image != nullptr)
        readPixels(image, capture);

    // Restored only after readPixels, on every path.
    x.setErrorHandler(previous);
    return capture;
}
unsigned long windowColormap(unsigned long window)
{
    const auto& x = xlib();
    // Returns 0 for no display or an unknown window; 0 also serves as "no colormap".
    Display* display = std::getenv("DISPLAY") != nullptr ? lastingConnection() : nullptr;
    if (display == nullptr)
        return 0;
    const auto previous = x.setErrorHandler(recordError);
    XWindowAttributes attributes{};
    const bool known = x.getWindowAttributes(display, (Window)window, &attributes) != 0;
    x.setErrorHandler(previous);
    return known ? (unsigned long)attributes.colormap : 0;
}

bool colormapExists(unsigned long colormap)
{
    const auto& x = xlib();
    Display* display = std::getenv("DISPLAY") != nullptr ? lastingConnection() : nullptr;
    if (display == nullptr || colormap == 0)
        return false;
    const auto previous = x.setErrorHandler(recordError);
    lastCaptureError = 0;
    XColor colour{};
    // A missing colormap makes the server report an error, which the sync below delivers to
    // recordError; the colour read itself is unused.
    x.queryColor(display, (Colormap)colormap, &colour);
    x.sync(display, False);
    x.setErrorHandler(previous);
    return lastCaptureError == 0;
}
AREA shownWindowsArea()
{
    const auto& x = xlib();
    Display* display = std::getenv("DISPLAY") != nullptr ? lastingConnection() : nullptr;
    if (display == nullptr)
        return {};
    // Only direct children of the root are scanned: top-level windows, whose positions are already
    // screen coordinates.
    const Window root = x.defaultRootWindow(display);
    XWindowAttributes screen{};
    if (x.getWindowAttributes(display, root, &screen) == 0)
        return {};
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (x.queryTree(display, root, &rootReturn, &parent, &children, &count) == 0)
        return {};
    // Installed for the loop so a window that vanishes between the tree query and its attribute
    // read is only recorded.
    const auto previous = x.setErrorHandler(recordError);
    // Starts as an empty box (left at the screen's right edge), so with no shown window right <=
    // left and an empty area comes back.
    int left = screen.width, top = screen.height, right = 0, bottom = 0;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes a{};
        if (x.getWindowAttributes(display, children[i], &a) == 0 || a.map_state != IsViewable)
            continue;
        // Each window is clipped to the screen: windows at (1, 1, 400, 300) and (350, 200, 150,
        // 120) on 1024x768 give (1, 1, 499, 319).
        left = std::min(left, std::max(0, a.x));
        top = std::min(top, std::max(0, a.y));
        right = std::max(right, std::min(screen.width, a.x + a.width));
        bottom = std::max(bottom, std::min(screen.height, a.y + a.height));
    }
    x.setErrorHandler(previous);
    if (children != nullptr)
        x.free(children);
    if (right <= left || bottom <= top)
        return {};
    return {left, top, right - left, bottom - top};
}

CAPTURE captureScreen(const AREA& area)
{
    CAPTURE capture;
    const auto& x = xlib();
    Display* display = std::getenv("DISPLAY") != nullptr ? lastingConnection() : nullptr;
    if (display == nullptr)
    {
        capture.error = "no X display to read";
        return capture;
    }
    // An empty area, as shownWindowsArea returns when nothing is shown, is refused before any
    // request is made.
    if (area.width <= 0 || area.height <= 0)
    {
        capture.error = "nothing is shown on the screen";
        return capture;
    }
    const auto previous = x.setErrorHandler(recordError);
    lastCaptureError = 0;
    // Read from the root window, so everything shown in the area is included, whatever window it
    // belongs to.
    XImage* image = x.getImage(display, x.defaultRootWindow(display), area.x, area.y,
                               (unsigned)area.width, (unsigned)area.height, AllPlanes, ZPixmap);
    x.sync(display, False);
    x.setErrorHandler(previous);
    if (image == nullptr)
        capture.error = "the X server refused to read the screen (X error " +
                        std::to_string(lastCaptureError) + ")";
    else
        readPixels(image, capture);
    return capture;
}
} // namespace x_display
