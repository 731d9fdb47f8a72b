#pragma once

// Calls that only the X11 target gives, for its own entries.

#include "posix/win32.h"

// A lost X display ends the process with -1 (255) and a line on stderr,
// from this call on, whatever connection finds it and whoever made it.
void watchForLostDisplay();

// The root window of the display's default screen; 0 without a display.
HWND rootWindow();
