// The hosted run's window: a child of the window that a Linux screensaver
// daemon hands over, covering it whole with its visual and depth, on a
// connection of its own. It follows the host's size, and says when the
// host goes, the display goes or the process is asked to end.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <new>

#include "frames/drawing_track.h"
#include "x11/copy/copy.h"
#include "posix/posix_host.h"
#include "x11/x11_host.h"
#include "posix/termination.h"
#include "x11/x_connection.h"

struct HostedView {
    Display* display;
    Window host;
    Window window;
    int width;
    int height;
    HDC dc;
};

namespace {

enum class Seen : std::uint8_t {
    Nothing,
    Resized,
    Ended,
};

// Turns the queued events into what the run must answer.
Seen takeHostedEvents(HostedView& view)
{
    Seen seen = Seen::Nothing;
    while (XEventsQueued(view.display, QueuedAlready) > 0) {
        XEvent event;
        XNextEvent(view.display, &event);
        switch (event.type) {
        case Expose:
            exposeDeviceContext(view.window);
            break;
        case ConfigureNotify:
            if (event.xconfigure.window == view.host &&
                (event.xconfigure.width != view.width || event.xconfigure.height != view.height)) {
                view.width = event.xconfigure.width;
                view.height = event.xconfigure.height;
                XResizeWindow(view.display, view.window, static_cast<unsigned>(view.width),
                              static_cast<unsigned>(view.height));
                // At once, not with the next frame's copy: a new area takes
                // a moment to start.
                XFlush(view.display);
                resizeDeviceContext(view.window, view.width, view.height);
                if (seen == Seen::Nothing) {
                    seen = Seen::Resized;
                }
            }
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == view.host || event.xdestroywindow.window == view.window) {
                seen = Seen::Ended;
            }
            break;
        default:
            break;
        }
    }
    return seen;
}

void release(HostedView* view)
{
    // The view's every field is set where it is made; clang-tidy 19's
    // analyzer loses one of an aggregate made by new (LLVM issue 116444).
    if (view->window) {  // NOLINT(clang-analyzer-core.uninitialized.Branch)
        forgetDeviceContext(view->window);
        beginXErrorTrap(view->display);
        XDestroyWindow(view->display, view->window);
        endXErrorTrap(view->display);
    }
    XCloseDisplay(view->display);
    delete view;
}

}  // namespace

HWND rootWindow()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return 0;
    }
    const Window root = DefaultRootWindow(display);
    XCloseDisplay(display);
    return root;
}

HostedView* openHostedView(HWND host, const char** whyNot)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        *whyNot = "cannot open the X display";
        return nullptr;
    }
    installXErrorHandler();
    HostedView* view = new (std::nothrow) HostedView{display, host, 0, 0, 0, nullptr};
    if (!view) {
        XCloseDisplay(display);
        *whyNot = "out of memory";
        return nullptr;
    }
    XWindowAttributes attributes;
    if (!readWindowAttributes(display, host, &attributes) || attributes.c_class != InputOutput) {
        release(view);
        *whyNot = "that window id names no window that can be drawn into";
        return nullptr;
    }
    view->width = attributes.width;
    view->height = attributes.height;

    beginXErrorTrap(display);
    // Its size changes and its end.
    XSelectInput(display, host, StructureNotifyMask);
    XSetWindowAttributes setting;
    // No background: every copy covers the whole window itself.
    setting.background_pixmap = None;
    setting.border_pixel = 0;
    setting.colormap = attributes.colormap != None
                           ? attributes.colormap
                           : XCreateColormap(display, host, attributes.visual, AllocNone);
    setting.event_mask = ExposureMask | StructureNotifyMask;
    view->window = XCreateWindow(display, host, 0, 0, static_cast<unsigned>(view->width),
                                 static_cast<unsigned>(view->height), 0, attributes.depth, InputOutput,
                                 attributes.visual, CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask,
                                 &setting);
    XMapWindow(display, view->window);
    if (!endXErrorTrap(display)) {
        release(view);
        *whyNot = "that window id names no window that can be drawn into";
        return nullptr;
    }
    view->dc = openDeviceContext(display, view->window);
    if (!view->dc) {
        release(view);
        *whyNot = "out of memory";
        return nullptr;
    }
    if (!deviceContextDrawable(view->dc)) {
        release(view);
        *whyNot = "the window's visual is not TrueColor at 16, 24 or 32 bits per pixel";
        return nullptr;
    }
    return view;
}

void closeHostedView(HostedView* view)
{
    if (view) {
        release(view);
    }
}

void abandonHostedView(HostedView* view)
{
    // The window's copy keeps its memory until the process's end gives it
    // back without a request; the connection and the window go with the
    // process, as the server sees its client gone.
    delete view;
}

void watchHostedFrames(HostedView*, BITMAP* bitmap)
{
    // The copy sends the first frame whole as pixels all the same: where
    // memory has run out, that is where the run says so.
    watchDrawing(bitmap);
}

void hostedViewSize(const HostedView* view, int* width, int* height)
{
    *width = view->width;
    *height = view->height;
}

HostedEvent waitForHostedView(HostedView* view, std::chrono::steady_clock::time_point deadline)
{
    // One sleep a frame: the connection is read when the sleep says it has
    // something, and what Xlib already queued is looked at every time.
    bool readable = false;
    for (;;) {
        if (terminationRequested()) {
            return HostedEvent::Ended;
        }
        if (readable && !readFromServer(view->display)) {
            reportFailure("lost the X display");
            return HostedEvent::Lost;
        }
        switch (takeHostedEvents(*view)) {
        case Seen::Ended:
            return HostedEvent::Ended;
        case Seen::Resized:
            return HostedEvent::Resized;
        case Seen::Nothing:
            break;
        }
        // Every copy has sent its requests, and Xlib's flush reads the
        // connection too: none is made here.
        if (std::chrono::steady_clock::now() >= deadline) {
            return HostedEvent::Due;
        }
        readable = waitForServer(view->display, &deadline);
    }
}

bool copyToHostedView(HostedView* view, BITMAP* bitmap, int scale)
{
    // A copy that ran out of memory sent nothing, and nothing more goes.
    if (!copyIntoWindow(view->dc, bitmap, 0, 0, scale, true)) {
        return false;
    }
    XFlush(view->display);
    return true;
}
