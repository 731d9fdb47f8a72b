#pragma once

// Inside the layer only: the device context that painting hands out.

#include <X11/Xlib.h>

#include "platform/platform.h"

// A device context for drawing into the window; null when the window is gone.
HDC openDeviceContext(Display* display, Window window);
void closeDeviceContext(HDC dc);
// Lets the device contexts see an event that the loop took, such as the
// completion of a copy into a window.
void noteXEvent(Display* display, const XEvent& event);
// Drops what was kept for a window that no longer exists.
void forgetDeviceContext(Window window);
long deviceContextWidth(HDC dc);
long deviceContextHeight(HDC dc);

// SIGTERM and SIGINT as a request to destroy the layer's windows, from the
// first window on; whether one has come.
void watchForTermination();
bool terminationRequested();
