// The layer's message loop: one loop serves X events and the layer's
// timers. Messages come out in the window system's order of priority: the
// quit message, then the window's destruction, then a paint that is due,
// then an expired timer. Paint requests coalesce: however many
// invalidations come before the loop comes round, the window gets one
// WM_PAINT.

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <new>

#include "x11/copy/copy.h"
#include "posix/posix_host.h"
#include "posix/termination.h"
#include "x11/window_state.h"
#include "x11/x_connection.h"

namespace {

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
    WindowsState& s = windowsState;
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

BOOL GetMessageA(MSG* message, HWND, UINT, UINT)
{
    WindowsState& s = windowsState;
    for (;;) {
        if (s.windowSystemFailed) {
            return -1;
        }
        Display* x = windowsDisplay();
        // Asked to end: the windows go, as if their owner had closed them,
        // and their WM_DESTROY ends the loop in the usual way.
        if (x && terminationRequested() && !s.terminationHandled) {
            s.terminationHandled = true;
            for (const auto& entry : s.windows) {
                DestroyWindow(entry.first);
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
        windowsState.windows.erase(gone);
        forgetDeviceContext(gone);
        auto& timers = windowsState.timers;
        timers.erase(std::remove_if(timers.begin(), timers.end(), [gone](const Timer& t) { return t.window == gone; }),
                     timers.end());
    }
    return result;
}

std::uintptr_t SetTimer(HWND window, std::uintptr_t id, UINT milliseconds, TIMERPROC)
{
    // Without a window, the thread's own timer: its WM_TIMER has no window
    // and a new id, as the window system gives.
    if (window == 0) {
        static std::uintptr_t lastThreadTimer = 0;
        id = ++lastThreadTimer;
    } else if (!findWindow(window)) {
        return 0;
    }
    KillTimer(window, id);
    const auto period = std::chrono::milliseconds(std::max<UINT>(milliseconds, 1));
    try {
        windowsState.timers.push_back(Timer{window, id, period, Clock::now() + period});
    } catch (const std::bad_alloc&) {
        failWindowSystem("out of memory for a timer");
        return 0;
    }
    return id;
}

BOOL KillTimer(HWND window, std::uintptr_t id)
{
    auto& timers = windowsState.timers;
    const auto before = timers.size();
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](const Timer& t) { return t.window == window && t.id == id; }),
                 timers.end());
    return timers.size() != before ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode)
{
    windowsState.quitPosted = true;
    windowsState.quitCode = exitCode;
}

