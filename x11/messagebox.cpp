// MessageBoxA: a small modal X11 dialog with the text and one OK button.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "posix/termination.h"
#include "posix/win32.h"
#include "x11/x_connection.h"

namespace {

// Pixels.
constexpr int PADDING = 24;
constexpr int BUTTON_WIDTH = 88;
constexpr int BUTTON_HEIGHT = 30;

// The first name that the server can load wins. A null result is still usable: layOut and paint
// then fall back to fixed estimates, such as 8 pixels a character. The caller frees the font.
XFontStruct* loadReadableFont(Display* display)
{
    // Largest first; the server's built-in "fixed" is always there.
    const char* names[] = {"-misc-fixed-medium-r-normal--18-*-*-*-c-90-iso8859-1", "9x15", "fixed"};
    for (const char* name : names) {
        if (XFontStruct* textFont = XLoadQueryFont(display, name)) {
            return textFont;
        }
    }
    return nullptr;
}

// Asks the server, not a table of our own, so a window made by another client counts too.
bool windowExists(Display* display, Window window)
{
    XWindowAttributes attributes;
    return readWindowAttributes(display, window, &attributes);
}

// Pixels from the window's top left corner, computed once and used for both drawing and hit
// testing, so the button that is drawn is the one that reacts. textY is a baseline, not the top of
// the text.
struct Layout {
    int width;
    int height;
    int textX;
    int textY;
    XRectangle button;
};

// Stacks the text line and the button with padding around each. Ten characters without a font give
// textWidth 80; the button's 88 is wider, so width is 88 + 48 = 136, height is 24 + 16 + 24 + 30 +
// 24 = 118, textX is 28 and the button starts at (24, 64).
Layout layOut(XFontStruct* textFont, const char* text)
{
    const int length = static_cast<int>(std::strlen(text));
    const int textWidth = textFont ? XTextWidth(textFont, text, length) : 8 * length;
    const int lineHeight = textFont ? textFont->ascent + textFont->descent : 16;
    Layout layout;
    layout.width = std::max(textWidth, BUTTON_WIDTH) + 2 * PADDING;
    layout.height = PADDING + lineHeight + PADDING + BUTTON_HEIGHT + PADDING;
    layout.textX = (layout.width - textWidth) / 2;
    layout.textY = PADDING + (textFont ? textFont->ascent : 12);
    layout.button.x = static_cast<short>((layout.width - BUTTON_WIDTH) / 2);
    layout.button.y = static_cast<short>(PADDING + lineHeight + PADDING);
    layout.button.width = BUTTON_WIDTH;
    layout.button.height = BUTTON_HEIGHT;
    return layout;
}

void paint(Display* display, Window window, GC gc, XFontStruct* textFont, const Layout& layout, const char* text)
{
    const int screenNumber = DefaultScreen(display);
    XClearWindow(display, window);
    XSetForeground(display, gc, BlackPixel(display, screenNumber));
    XDrawString(display, window, gc, layout.textX, layout.textY, text, static_cast<int>(std::strlen(text)));
    // XDrawRectangle covers one pixel more than the size it is given, so the 1 taken off keeps the
    // outline within the area that insideButton accepts.
    XDrawRectangle(display, window, gc, layout.button.x, layout.button.y, layout.button.width - 1,
                   layout.button.height - 1);
    const char* label = "OK";
    const int labelWidth = textFont ? XTextWidth(textFont, label, 2) : 16;
    // Centres the label by its baseline. With ascent 12 and descent 3 it lies (30 + 9) / 2 = 19
    // pixels below the button's top, so the text spans 7 to 22.
    const int labelY = layout.button.y + (layout.button.height + (textFont ? textFont->ascent - textFont->descent : 8)) / 2;
    XDrawString(display, window, gc, layout.button.x + (layout.button.width - labelWidth) / 2, labelY, label, 2);
}

// The right and bottom edges are exclusive: a button at x 24 takes 24 to 111, and 112 misses.
bool insideButton(const Layout& layout, int x, int y)
{
    return x >= layout.button.x && x < layout.button.x + layout.button.width && y >= layout.button.y &&
           y < layout.button.y + layout.button.height;
}

}  // namespace

// Blocks in an event loop on a connection of its own, apart from the one windowsDisplay gives.
// Each way out returns IDOK, so the caller can't tell how the box was closed.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT)
{
    const char* body = text ? text : "";
    const char* title = caption ? caption : "";
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "%s: %s\n", title, body);
        return IDOK;
    }
    installXErrorHandler();
    const int screenNumber = DefaultScreen(display);
    XFontStruct* textFont = loadReadableFont(display);
    const Layout layout = layOut(textFont, body);

    // A layout wider than the screen would start off its left edge, (1000 - 1200) / 2 = -100, so 0
    // is the least.
    const int x = std::max(0, (DisplayWidth(display, screenNumber) - layout.width) / 2);
    const int y = std::max(0, (DisplayHeight(display, screenNumber) - layout.height) / 2);
    const unsigned long grey = 0xd8d8d8;
    Window window = XCreateSimpleWindow(display, RootWindow(display, screenNumber), x, y, layout.width, layout.height, 1,
                                        BlackPixel(display, screenNumber), grey);
    XStoreName(display, window, title);
    char resName[] = "velmora";
    char resClass[] = "Velmora";
    XClassHint classHint = {resName, resClass};
    XSetClassHint(display, window, &classHint);
    XSizeHints* sizeHints = XAllocSizeHints();
    sizeHints->flags = PPosition | PMinSize | PMaxSize;
    sizeHints->x = x;
    sizeHints->y = y;
    // Equal minimum and maximum ask the window manager for a fixed size; the layout is not
    // recomputed on a resize.
    sizeHints->min_width = sizeHints->max_width = layout.width;
    sizeHints->min_height = sizeHints->max_height = layout.height;
    XSetWMNormalHints(display, window, sizeHints);
    XFree(sizeHints);

    // With this protocol set, closing the box from its frame arrives as a ClientMessage, instead
    // of the window manager cutting the connection.
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    Atom windowType = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    Atom dialogType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(display, window, windowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&dialogType), 1);
    // An owner that names no window is no owner.
    if (owner != 0 && windowExists(display, owner)) {
        XSetTransientForHint(display, window, owner);
    }

    // Selected before the window is mapped, or the first Expose could be missed and the box stay
    // blank.
    XSelectInput(display, window, ExposureMask | KeyPressMask | ButtonReleaseMask | StructureNotifyMask);
    GC gc = XCreateGC(display, window, 0, nullptr);
    if (textFont) {
        XSetFont(display, gc, textFont->fid);
    }
    XMapRaised(display, window);

    bool open = true;
    while (open) {
        // A request to end closes the box as the OK button would.
        if (terminationRequested()) {
            break;
        }
        // XPending also flushes the drawing requests. Sleep only when it finds nothing:
        // waitForServer watches the socket and can't see events that Xlib has already queued.
        if (XPending(display) == 0) {
            waitForServer(display, nullptr);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
        case Expose:
            // count is how many Expose events still follow, so a burst is painted once, at its
            // last.
            if (event.xexpose.count == 0) {
                paint(display, window, gc, textFont, layout, body);
            }
            break;
        case KeyPress: {
            const KeySym symbol = XLookupKeysym(&event.xkey, 0);
            open = !(symbol == XK_Return || symbol == XK_KP_Enter || symbol == XK_space || symbol == XK_Escape);
            break;
        }
        case ButtonRelease:
            open = !(event.xbutton.button == Button1 && insideButton(layout, event.xbutton.x, event.xbutton.y));
            break;
        case ClientMessage:
            open = !(static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow);
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == window) {
                // The server has already destroyed the window; clearing the id keeps the cleanup
                // from destroying it again.
                window = 0;
                open = false;
            }
            break;
        default:
            break;
        }
    }

    XFreeGC(display, gc);
    if (textFont) {
        XFreeFont(display, textFont);
    }
    if (window) {
        XDestroyWindow(display, window);
    }
    XCloseDisplay(display);
    return IDOK;
}
