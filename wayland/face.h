#pragma once

// The Wayland target's face for the shell: only the hosted run is built
// here, on the POSIX host's calls and the Win32 subset's types; its view
// is this target's own.

#include "posix/posix_host.h"
#include "posix/win32.h"
