// Windows and painting on the layer's own X connection: classes, windows
// made as children of a host's window or of the root, and the device
// context that a paint hands out. The message loop that serves them is in
// message_loop.cpp.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <new>

#include "x11/copy/copy.h"
#include "posix/posix_host.h"
#include "x11/window_state.h"
#include "x11/x_connection.h"

// Starts with no connection, classes or windows. A class must be registered here before
// CreateWindowExA can find it, and each window made gets a record that the painting calls look up.
WindowsState windowsState;

// A failed open leaves display null, so the next call tries again; once displayLost is set, the
// answer is null even if the pointer is still there.
Display* windowsDisplay()
{
    WindowsState& s = windowsState;
    if (!s.display && !s.displayLost) {
        s.display = XOpenDisplay(nullptr);
        if (s.display) {
            installXErrorHandler();
        }
    }
    return s.displayLost ? nullptr : s.display;
}

// The pointer stays good while other windows are added, since a map doesn't move its entries. A
// destroyed window's record can still be found, so check its flag where that matters.
WindowRecord* findWindow(HWND window)
{
    auto found = windowsState.windows.find(window);
    return found == windowsState.windows.end() ? nullptr : &found->second;
}

// Only the first reason is reported, as later failures often follow from it.
void failWindowSystem(const char* reason)
{
    if (!windowsState.windowSystemFailed) {
        reportFailure("%s", reason);
        windowsState.windowSystemFailed = true;
    }
}

HWND GetActiveWindow()
{
    return 0;
}

// The name itself serves as the handle; nothing is loaded, so there is nothing to free.
HICON LoadIconA(HINSTANCE, LPCSTR name)
{
    return const_cast<char*>(name);
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name)
{
    return const_cast<char*>(name);
}

// Registering a name again replaces the class, but windows already made keep the procedure copied
// into their record. The result is the number of classes, not a key for finding one.
unsigned short RegisterClassA(const WNDCLASSA* windowClass)
{
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) {
        return 0;
    }
    try {
        windowsState.classes[windowClass->lpszClassName] = *windowClass;
    } catch (const std::bad_alloc&) {
        failWindowSystem("out of memory for a window class");
        return 0;
    }
    return static_cast<unsigned short>(windowsState.classes.size());
}

// Reads the size from the server on each call, so a resize made by another client is seen.
BOOL GetClientRect(HWND window, RECT* rect)
{
    *rect = RECT{0, 0, 0, 0};
    Display* x = windowsDisplay();
    if (!x || window == 0) {
        return FALSE;
    }
    XWindowAttributes attributes;
    if (!readWindowAttributes(x, window, &attributes)) {
        return FALSE;
    }
    rect->right = attributes.width;
    rect->bottom = attributes.height;
    return TRUE;
}

HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU, HINSTANCE, LPVOID)
{
    std::map<std::string, WNDCLASSA>::iterator found;
    try {
        found = className ? windowsState.classes.find(className) : windowsState.classes.end();
    } catch (const std::bad_alloc&) {
        failWindowSystem("out of memory for a window");
        return 0;
    }
    Display* xd = windowsDisplay();
    // A child window needs a parent to live in.
    if (found == windowsState.classes.end() || !xd || ((style & WS_CHILD) && parent == 0) || width <= 0 ||
        height <= 0) {
        return 0;
    }
    const Window parentWindow = parent ? parent : DefaultRootWindow(xd);
    XSetWindowAttributes attributes;
    // No background: every paint covers the whole window itself.
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    // XCreateWindow returns an id without waiting for the server, so a bad parent shows up only as
    // a later error, which the trap turns into a result.
    beginXErrorTrap(xd);
    const Window window = XCreateWindow(xd, parentWindow, x, y, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
    if (windowName && windowName[0]) {
        XStoreName(xd, window, windowName);
    }
    if (!endXErrorTrap(xd)) {
        // The parent is gone or was never there.
        beginXErrorTrap(xd);
        // A second trap is needed because destroying an id that was never created is itself an
        // error.
        XDestroyWindow(xd, window);
        endXErrorTrap(xd);
        return 0;
    }
    try {
        // Recorded before WM_CREATE is sent, so the procedure can already call InvalidateRect or
        // ShowWindow on its own window.
        windowsState.windows[window] = WindowRecord{found->second.lpfnWndProc, false, false};
    } catch (const std::bad_alloc&) {
        XDestroyWindow(xd, window);
        failWindowSystem("out of memory for a window");
        return 0;
    }
    found->second.lpfnWndProc(window, WM_CREATE, 0, 0);
    return window;
}

// For our own windows the record decides without asking the server; any other id, such as a host's
// window, is looked up there.
BOOL IsWindow(HWND window)
{
    if (const WindowRecord* record = findWindow(window)) {
        return record->destroyed ? FALSE : TRUE;
    }
    Display* x = windowsDisplay();
    XWindowAttributes attributes;
    return x && window != 0 && readWindowAttributes(x, window, &attributes) ? TRUE : FALSE;
}

// The record is marked, not erased, so a second call returns TRUE without another request. The
// trap covers a window that went earlier, for example along with its parent.
BOOL DestroyWindow(HWND window)
{
    WindowRecord* record = findWindow(window);
    Display* x = windowsDisplay();
    if (!record || !x) {
        return FALSE;
    }
    if (!record->destroyed) {
        beginXErrorTrap(x);
        XDestroyWindow(x, window);
        endXErrorTrap(x);
        record->destroyed = true;
    }
    return TRUE;
}

BOOL ShowWindow(HWND window, int)
{
    WindowRecord* record = findWindow(window);
    Display* x = windowsDisplay();
    if (!record || !x) {
        return FALSE;
    }
    XMapWindow(x, window);
    // Sends the map request now instead of leaving it in Xlib's buffer until some later call.
    XFlush(x);
    record->needsPaint = true;
    return TRUE;
}

BOOL UpdateWindow(HWND window)
{
    WindowRecord* record = findWindow(window);
    if (!record) {
        return FALSE;
    }
    // Calls the procedure directly, before returning. The flag is cleared in BeginPaint, so a
    // procedure that handles WM_PAINT without it leaves the window marked.
    if (record->needsPaint) {
        record->procedure(window, WM_PAINT, 0, 0);
    }
    return TRUE;
}

// The rectangle is ignored: the whole window is marked, and several calls before a paint merge
// into one.
BOOL InvalidateRect(HWND window, const RECT*, BOOL)
{
    WindowRecord* record = findWindow(window);
    if (!record) {
        return FALSE;
    }
    record->needsPaint = true;
    return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint)
{
    WindowRecord* record = findWindow(window);
    Display* x = windowsDisplay();
    *paint = PAINTSTRUCT{nullptr, FALSE, RECT{0, 0, 0, 0}};
    if (!record || !x) {
        return nullptr;
    }
    // Cleared before the drawing starts, so an InvalidateRect made while painting still brings
    // another paint.
    record->needsPaint = false;
    paint->hdc = openDeviceContext(x, window);
    if (paint->hdc) {
        paint->rcPaint = RECT{0, 0, deviceContextWidth(paint->hdc), deviceContextHeight(paint->hdc)};
    }
    return paint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint)
{
    // hdc is null when BeginPaint could not open a context, and then there is nothing to close.
    if (paint->hdc) {
        closeDeviceContext(paint->hdc);
    }
    return TRUE;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM)
{
    // A paint nobody handles still counts as done.
    if (message == WM_PAINT) {
        // The empty pair clears needsPaint; without it the window would stay marked and be asked
        // to paint again.
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
    }
    return 0;
}
