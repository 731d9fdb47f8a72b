#pragma once

// Inside the layer only: Allegro's 16-bit pixels as pixels of an X
// visual, for the copy into a window and for the full-screen mode's image.

#include <X11/Xlib.h>

#include <cstdint>

// expand565
#include "x11/copy/frame_changes.h"

// The window system's 5-6-5 layout onto an 8-8-8 visual, which takes
// shifts only and no table.
bool isDirectLayout(const Visual* visual);

// Every 16-bit pixel of Allegro's current layout as a pixel of the
// visual, each channel widened or narrowed to the visual's; null when
// there is no memory for the table.
const std::uint32_t* pixelTableFor(const Visual* visual);
