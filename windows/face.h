#pragma once

// The Windows target's face for the shell: the system's own Win32,
// Allegro's Windows header with its DirectX drivers and device-context
// calls, and the host calls that both targets give.

#include <allegro.h>
#include <winalleg.h>

#include "platform/host.h"
