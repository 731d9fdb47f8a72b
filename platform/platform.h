#pragma once

// The face of the platform, for the shell, and the one place that picks a
// target's: on Windows the system's own headers; on Linux the X11 layer's
// Win32 subset, the library's Windows-only facilities and the POSIX host's
// own calls, each in a header of its own. Nothing else of the window
// system reaches the shell.

#if defined(_WIN32)
#include "windows/platform.h"
#else
#include "platform/allegro_windows.h"
#include "platform/posix_host.h"
#include "platform/win32.h"
#endif
