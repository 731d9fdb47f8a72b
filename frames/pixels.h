#pragma once

// The back buffer's 16-bit pixels (5-6-5, red in the high bits, as
// set_gdi_color_format lays them out) as window pixels, each enlarged to
// a block of whole pixels: the one way every Linux target's copy makes
// them.

#include <cstddef>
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

// How a 16-bit pixel becomes a window pixel: through table (every 16-bit
// pixel's window pixel) where there is one, otherwise widened (expand565)
// with alpha's bits set over it; and, where masked, a pixel of the mask
// colour as 0 (transparent, for a sprite's image with an alpha channel).
struct Widening {
    const std::uint32_t* table = nullptr;
    std::uint32_t alpha = 0;
    bool masked = false;
    std::uint16_t mask = 0;
};

inline std::uint32_t widen(const Widening& widening, std::uint32_t pixel)
{
    if (widening.masked && pixel == widening.mask) {
        return 0;
    }
    return widening.table ? widening.table[pixel] : expand565(pixel) | widening.alpha;
}

// count pixels of source, each repeated scale times, as 32- or 16-bit
// window pixels at target (a 16-bit one is a table's entry cut short).
void enlargeRow32(const Widening& widening, const std::uint16_t* source, int count, int scale, std::uint32_t* target);
void enlargeRow16(const Widening& widening, const std::uint16_t* source, int count, int scale, std::uint16_t* target);

// The same row as scale rows of target, stride pixels apart: each pixel a
// block of scale x scale.
void enlargeRowBlock32(const Widening& widening, const std::uint16_t* source, int count, int scale,
                       std::uint32_t* target, std::size_t stride);
