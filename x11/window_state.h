#pragma once

// Inside the layer only: what its windows, its message loop and its
// painting share. One record a window of ours, the timers, and the
// connection that they all use.

#include <X11/Xlib.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "posix/win32.h"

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

extern WindowsState windowsState;

// The layer's connection, opened on first use; null when there is none or
// it was lost.
Display* windowsDisplay();
WindowRecord* findWindow(HWND window);

// The window system can't go on (a copy into a window could not be made,
// memory ran out): the message loop says why, once, and ends with -1.
void failWindowSystem(const char* reason);
