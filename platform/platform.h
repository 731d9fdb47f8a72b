#pragma once

// The face of the platform layer, for the shell: the Win32 subset, the
// library's Windows-only facilities and the POSIX host's own calls, each in
// a header of its own. Nothing else of the window system reaches the shell.

#include "platform/allegro_windows.h"
#include "platform/posix_host.h"
#include "platform/win32.h"
