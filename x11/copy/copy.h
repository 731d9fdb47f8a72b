#pragma once

// Inside the layer only: the device contexts that painting and the hosted
// view hand out, and the copy of a 16-bit bitmap into their window.

#include <X11/Xlib.h>

#include "platform/win32.h"

struct BITMAP;

// A device context for drawing into the window, made once per window and
// kept until the window is forgotten; null when the window is gone.
HDC openDeviceContext(Display* display, Window window);
// Sends what the copies asked for.
void closeDeviceContext(HDC dc);
// The window's contents were lost (an exposure) or its size changed: the
// next copy into it sends everything.
void exposeDeviceContext(Window window);
void resizeDeviceContext(Window window, long width, long height);
// Drops what was kept for a window that no longer exists.
void forgetDeviceContext(Window window);
long deviceContextWidth(HDC dc);
long deviceContextHeight(HDC dc);
// Whether the window's visual is one the copy can draw into: TrueColor,
// at 16 or 32 bits per pixel (or 24, the slow way).
bool deviceContextDrawable(HDC dc);

// The window system can't go on (a copy into a window could not be made,
// memory ran out): the message loop says why, once, and ends with -1.
void failWindowSystem(const char* reason);

// Copies the whole of a 16-bit bitmap into the window, enlarged scale
// times by whole-pixel blocks, with its top-left corner at x, y. Only the
// parts that differ from what the window last received are converted and
// sent. With blackenRest, what the enlarged bitmap leaves of the window
// to its right and below it is painted black whenever everything is sent.
// False when there was no memory for it; nothing is sent then.
bool copyIntoWindow(HDC dc, BITMAP* bitmap, int x, int y, int scale, bool blackenRest);
