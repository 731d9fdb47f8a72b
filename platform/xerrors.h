#pragma once

// Inside the layer only: X errors as results rather than the end of the
// process, which is what Xlib's default handler makes of them.

#include <X11/Xlib.h>

// Installs the layer's handler, once for the process; it records the code
// of the last error instead of exiting.
void installXErrorHandler();

// Brackets requests that may fail, such as those naming a window that
// someone else owns: true when no error came back for them.
void beginXErrorTrap(Display* display);
bool endXErrorTrap(Display* display);
