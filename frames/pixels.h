#pragma once

// The back buffer's 16-bit pixels (5-6-5, red in the high bits, as
// set_gdi_color_format lays them out) as 8-8-8 window pixels, the same on
// every Linux target's copy.

#include <cstdint>

#include <allegro.h>

// 5-6-5 to 8-8-8, each channel widened by repeating its top bits, the way
// Allegro scales channels to 8 bits (to within one step of 255).
inline std::uint32_t expand565(std::uint32_t c)
{
    const std::uint32_t red = c >> 11;
    const std::uint32_t green = (c >> 5) & 0x3f;
    const std::uint32_t blue = c & 0x1f;
    return (((red << 3) | (red >> 2)) << 16) | (((green << 2) | (green >> 4)) << 8) | ((blue << 3) | (blue >> 2));
}

// Row y of a 16-bit memory bitmap, its pixels as the copies read them.
inline const std::uint16_t* row565(const BITMAP* bitmap, int y)
{
    return reinterpret_cast<const std::uint16_t*>(bitmap->line[y]);
}
