#pragma once

// Inside the layer only: a connection whose server has gone, and waits on
// it. The error trap comes with it, from the copy's own header.

#include <X11/Xlib.h>

#include <chrono>

#include "x11/copy/x_errors.h"

// Reads what the server has sent, if anything, into Xlib's queue. False
// when the server has hung up: poll says so, or a readable socket has
// nothing to read. Asked before Xlib reads, whose own answer to a lost
// connection is to end the process.
bool readFromServer(Display* display);

// Sleeps until the server sends something, a request to end comes, or
// the deadline passes (no deadline: until one of the other two). True
// when the server's connection has something to read (or has hung up).
bool waitForServer(Display* display, const std::chrono::steady_clock::time_point* deadline);
