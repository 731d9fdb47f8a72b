#pragma once

// The face of the platform, for the shell, and the one place that picks a
// target's: each target's face.h gives the Win32 subset, Allegro's
// Windows-only facilities and the calls of host.h. Nothing else of the
// window system reaches the shell.

#if defined(_WIN32)
#include "windows/face.h"
#elif defined(VELMORA_TARGET_WAYLAND)
#include "wayland/face.h"
#else
#include "x11/face.h"
#endif
