#pragma once

// The copy of a 16-bit bitmap into an X window, for the X11 layer: the
// device contexts that its painting and its hosted view hand out, each of
// one window, and what a copy into that window sends.
//
// It calls Xlib, its shared-memory extension and Allegro's bitmaps,
// and nothing of the layer: the device context is its own type (the
// layer's HDC points to one), and a failure comes back as a result for
// the layer to report.

#include <X11/Xlib.h>

struct BITMAP;
struct DeviceContext;

// A device context for drawing into the window, made once per window and
// kept until the window is forgotten; null when the window is gone.
DeviceContext* openDeviceContext(Display* display, Window window);
// Sends what the copies asked for.
void closeDeviceContext(DeviceContext* dc);
// The window's contents were lost (an exposure) or its size changed: the
// next copy into it sends everything.
void exposeDeviceContext(Window window);
void resizeDeviceContext(Window window, long width, long height);
// Drops what was kept for a window that no longer exists.
void forgetDeviceContext(Window window);
long deviceContextWidth(DeviceContext* dc);
long deviceContextHeight(DeviceContext* dc);
// Whether the window's visual is one the copy can draw into: TrueColor,
// at 16 or 32 bits per pixel (or 24, the slow way).
bool deviceContextDrawable(DeviceContext* dc);

// Copies the whole of a 16-bit bitmap into the window, enlarged scale
// times by whole-pixel blocks, with its top-left corner at x, y. Only the
// parts that differ from what the window last received are converted and
// sent. With blackenRest, what the enlarged bitmap leaves of the window
// to its right and below it is painted black whenever everything is sent.
// False when there was no memory for it; nothing is sent then.
bool copyIntoWindow(DeviceContext* dc, BITMAP* bitmap, int x, int y, int scale, bool blackenRest);
