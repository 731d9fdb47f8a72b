// Windows, messages, timers and painting on the layer's own X connection.
//
// One message loop serves X events and the layer's timers. Messages come
// out in the window system's order of priority: the quit message, then the
// window's destruction, then a paint that is due, then an expired timer.
// Paint requests coalesce: however many invalidations come before the loop
// comes round, the window gets one WM_PAINT.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "platform/device_context.h"
#include "platform/posix_host.h"
#include "platform/termination.h"
#include "platform/win32.h"
#include "platform/x_connection.h"

namespace {

using Clock = std::chrono::steady_clock;

struct WindowRecord {
    WNDPROC procedure;
    bool needsPaint;
    bool destroyed;
};

struct Timer {
    HWND window;
    std::uintptr_t id;
    Clock::duration period;
    Clock::time_point due;
};

struct WindowsState {
    Display* display = nullptr;
    bool displayLost = false;
    std::map<std::string, WNDCLASSA> classes;
    std::map<HWND, WindowRecord> windows;
    std::vector<Timer> timers;
    bool quitPosted = false;
    int quitCode = 0;
    // A termination request has already destroyed the windows.
    bool terminationHandled = false;
    // Something the windows need failed; the loop can go no further.
    bool windowSystemFailed = false;
};

WindowsState state;

Display* display()
{
    WindowsState& s = state;
    if (!s.display && !s.displayLost) {
        s.display = XOpenDisplay(nullptr);
        if (s.display) {
            installXErrorHandler();
        }
    }
    return s.displayLost ? nullptr : s.display;
}

WindowRecord* findWindow(HWND window)
{
    auto found = state.windows.find(window);
    return found == state.windows.end() ? nullptr : &found->second;
}

void fill(MSG* message, HWND window, UINT type, WPARAM wParam)
{
    message->hwnd = window;
    message->message = type;
    message->wParam = wParam;
    message->lParam = 0;
    message->time = static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
    message->pt = POINT{0, 0};
}

// Reads what the server has sent and turns the events into window state.
// False when the server has hung up.
bool takeEvents(Display* x)
{
    if (!readFromServer(x)) {
        return false;
    }
    // Also what Xlib had read already, during some other request.
    while (XEventsQueued(x, QueuedAlready) > 0) {
        XEvent event;
        XNextEvent(x, &event);
        switch (event.type) {
        case Expose:
            if (WindowRecord* record = findWindow(event.xexpose.window)) {
                record->needsPaint = true;
                exposeDeviceContext(event.xexpose.window);
            }
            break;
        case DestroyNotify:
            if (WindowRecord* record = findWindow(event.xdestroywindow.window)) {
                record->destroyed = true;
            }
            break;
        default:
            break;
        }
    }
    return true;
}

std::vector<Timer>::iterator earliestTimer(std::vector<Timer>& timers)
{
    return std::min_element(timers.begin(), timers.end(), [](const Timer& a, const Timer& b) { return a.due < b.due; });
}

bool nextReadyMessage(MSG* message)
{
    WindowsState& s = state;
    if (s.quitPosted) {
        s.quitPosted = false;
        fill(message, 0, WM_QUIT, static_cast<WPARAM>(s.quitCode));
        return true;
    }
    for (auto& [id, record] : s.windows) {
        if (record.destroyed) {
            fill(message, id, WM_DESTROY, 0);
            return true;
        }
    }
    for (auto& [id, record] : s.windows) {
        if (record.needsPaint) {
            fill(message, id, WM_PAINT, 0);
            return true;
        }
    }
    const Clock::time_point now = Clock::now();
    auto due = earliestTimer(s.timers);
    if (due != s.timers.end() && due->due <= now) {
        fill(message, due->window, WM_TIMER, due->id);
        // One message however many periods were missed, as the window
        // system does; the next one a whole period later.
        due->due = std::max(due->due + due->period, now);
        if (due->due <= now) {
            due->due = now + due->period;
        }
        return true;
    }
    return false;
}

}  // namespace

HWND GetActiveWindow()
{
    return 0;
}

HICON LoadIconA(HINSTANCE, LPCSTR name)
{
    return const_cast<char*>(name);
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name)
{
    return const_cast<char*>(name);
}

unsigned short RegisterClassA(const WNDCLASSA* windowClass)
{
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) {
        return 0;
    }
    try {
        state.classes[windowClass->lpszClassName] = *windowClass;
    } catch (const std::bad_alloc&) {
        failWindowSystem("out of memory for a window class");
        return 0;
    }
    return static_cast<unsigned short>(state.classes.size());
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    *rect = RECT{0, 0, 0, 0};
    Display* x = display();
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
        found = className ? state.classes.find(className) : state.classes.end();
    } catch (const std::bad_alloc&) {
        failWindowSystem("out of memory for a window");
        return 0;
    }
    Display* xd = display();
    // A child window needs a parent to live in.
    if (found == state.classes.end() || !xd || ((style & WS_CHILD) && parent == 0) || width <= 0 ||
        height <= 0) {
        return 0;
    }
    const Window parentWindow = parent ? parent : DefaultRootWindow(xd);
    XSetWindowAttributes attributes;
    // No background: every paint covers the whole window itself.
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask | StructureNotifyMask;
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
        XDestroyWindow(xd, window);
        endXErrorTrap(xd);
        return 0;
    }
    try {
        state.windows[window] = WindowRecord{found->second.lpfnWndProc, false, false};
    } catch (const std::bad_alloc&) {
        XDestroyWindow(xd, window);
        failWindowSystem("out of memory for a window");
        return 0;
    }
    found->second.lpfnWndProc(window, WM_CREATE, 0, 0);
    return window;
}

BOOL ShowWindow(HWND window, int)
{
    WindowRecord* record = findWindow(window);
    Display* x = display();
    if (!record || !x) {
        return FALSE;
    }
    XMapWindow(x, window);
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
    if (record->needsPaint) {
        record->procedure(window, WM_PAINT, 0, 0);
    }
    return TRUE;
}

void failWindowSystem(const char* reason)
{
    if (!state.windowSystemFailed) {
        reportFailure("%s", reason);
        state.windowSystemFailed = true;
    }
}

BOOL GetMessageA(MSG* message, HWND, UINT, UINT)
{
    WindowsState& s = state;
    for (;;) {
        if (s.windowSystemFailed) {
            return -1;
        }
        Display* x = display();
        // Asked to end: the windows go, as if their owner had closed them,
        // and their WM_DESTROY ends the loop in the usual way.
        if (x && terminationRequested() && !s.terminationHandled) {
            s.terminationHandled = true;
            for (auto& [id, record] : s.windows) {
                beginXErrorTrap(x);
                XDestroyWindow(x, id);
                endXErrorTrap(x);
                record.destroyed = true;
            }
        }
        if (x && !takeEvents(x)) {
            reportFailure("lost the X display");
            s.displayLost = true;
            return -1;
        }
        if (nextReadyMessage(message)) {
            return message->message == WM_QUIT ? 0 : 1;
        }
        // Nothing could ever arrive: no window, no timer, no display.
        if (!x || (s.windows.empty() && s.timers.empty())) {
            return -1;
        }
        // A request to end cuts the wait short; so does anything from the
        // server.
        if (s.timers.empty()) {
            waitForServer(x, nullptr);
        } else {
            const Clock::time_point due = earliestTimer(s.timers)->due;
            waitForServer(x, &due);
        }
    }
}

BOOL TranslateMessage(const MSG*)
{
    return FALSE;
}

LRESULT DispatchMessageA(const MSG* message)
{
    WindowRecord* record = findWindow(message->hwnd);
    if (!record) {
        return 0;
    }
    const LRESULT result = record->procedure(message->hwnd, message->message, message->wParam, message->lParam);
    if (message->message == WM_DESTROY) {
        HWND gone = message->hwnd;
        state.windows.erase(gone);
        forgetDeviceContext(gone);
        auto& timers = state.timers;
        timers.erase(std::remove_if(timers.begin(), timers.end(), [gone](const Timer& t) { return t.window == gone; }),
                     timers.end());
    }
    return result;
}

std::uintptr_t SetTimer(HWND window, std::uintptr_t id, UINT milliseconds, TIMERPROC)
{
    if (!findWindow(window)) {
        return 0;
    }
    KillTimer(window, id);
    const auto period = std::chrono::milliseconds(std::max<UINT>(milliseconds, 1));
    try {
        state.timers.push_back(Timer{window, id, period, Clock::now() + period});
    } catch (const std::bad_alloc&) {
        failWindowSystem("out of memory for a timer");
        return 0;
    }
    return id;
}

BOOL KillTimer(HWND window, std::uintptr_t id)
{
    auto& timers = state.timers;
    const auto before = timers.size();
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](const Timer& t) { return t.window == window && t.id == id; }),
                 timers.end());
    return timers.size() != before ? TRUE : FALSE;
}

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
    Display* x = display();
    *paint = PAINTSTRUCT{nullptr, FALSE, RECT{0, 0, 0, 0}};
    if (!record || !x) {
        return nullptr;
    }
    record->needsPaint = false;
    paint->hdc = openDeviceContext(x, window);
    if (paint->hdc) {
        paint->rcPaint = RECT{0, 0, deviceContextWidth(paint->hdc), deviceContextHeight(paint->hdc)};
    }
    return paint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint)
{
    if (paint->hdc) {
        closeDeviceContext(paint->hdc);
    }
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    state.quitPosted = true;
    state.quitCode = exitCode;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM)
{
    // A paint nobody handles still counts as done.
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
    }
    return 0;
}
