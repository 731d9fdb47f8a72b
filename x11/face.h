#pragma once

// The X11 target's face for the shell: the Win32 subset on Xlib,
// Allegro's Windows-only facilities in their X11 form, and the POSIX
// host's own calls beside those of host.h.

#include "posix/posix_host.h"
#include "posix/win32.h"
#include "x11/allegro_windows.h"
#include "x11/x11_host.h"
