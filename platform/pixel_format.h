#pragma once

// Inside the layer only: the library's 16-bit pixels as pixels of an X
// visual, for the copy into a window and for the full-screen mode's image.

#include <X11/Xlib.h>

#include <cstdint>

// The window system's 5-6-5 layout onto an 8-8-8 visual, which takes
// shifts only and no table.
bool isDirectLayout(const Visual* visual);

// Every 16-bit pixel of the library's current layout as a pixel of the
// visual, each channel widened or narrowed to the visual's; null when
// there is no memory for the table.
const std::uint32_t* pixelTableFor(const Visual* visual);

// 5-6-5 to 8-8-8, each channel widened by repeating its top bits, the way
// the library scales channels to 8 bits (to within one step of 255).
inline std::uint32_t expand565(std::uint32_t c)
{
    const std::uint32_t red = c >> 11;
    const std::uint32_t green = (c >> 5) & 0x3f;
    const std::uint32_t blue = c & 0x1f;
    return (((red << 3) | (red >> 2)) << 16) | (((green << 2) | (green >> 4)) << 8) | ((blue << 3) | (blue >> 2));
}
