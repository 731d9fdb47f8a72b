#pragma once

// Inside the layer only: X errors as results rather than the end of the
// process, which is what Xlib's default handler makes of them, and a
// connection whose server has gone.

#include <X11/Xlib.h>

#include <chrono>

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

// Reads what the server has sent, if anything, into Xlib's queue. False
// when the server has hung up: poll says so, or a readable socket has
// nothing to read. Asked before Xlib reads, whose own answer to a lost
// connection is to end the process.
bool readFromServer(Display* display);

// Sleeps until the server sends something, a request to end comes, or
// the deadline passes (no deadline: until one of the other two). True
// when the server's connection has something to read (or has hung up).
bool waitForServer(Display* display, const std::chrono::steady_clock::time_point* deadline);
