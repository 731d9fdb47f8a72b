#pragma once

// Inside the layer only: X errors as results rather than the end of the
// process, which is what Xlib's default handler makes of them.

#include <X11/Xlib.h>

// Installs the layer's handler, once for the process: an error is recorded
// instead of ending the process, as Xlib's own handler would.
void installXErrorHandler();

// Brackets requests that may fail, such as those naming a window that
// someone else owns: true when no error came back for them.
void beginXErrorTrap(Display* display);
bool endXErrorTrap(Display* display);

// The window's attributes, read under the trap: false when the window does
// not exist (or is no longer there), as for an id from outside.
bool readWindowAttributes(Display* display, Window window, XWindowAttributes* attributes);
