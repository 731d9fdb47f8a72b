// 16-bit pixels as enlarged window pixels: see pixels.h. Every changed
// pixel of every frame goes through here, on both Linux targets.

#include "frames/pixels.h"

#include <cstring>

namespace {

// Each way of making a window pixel that the hot loops know, as a type of
// its own: each loop is then compiled for one, with nothing to choose
// inside it.
struct ThroughTable {
    const std::uint32_t* table;
    std::uint32_t operator()(std::uint32_t pixel) const { return table[pixel]; }
};
struct Widened {
    std::uint32_t operator()(std::uint32_t pixel) const { return expand565(pixel); }
};
struct WidenedWithAlpha {
    std::uint32_t alpha;
    std::uint32_t operator()(std::uint32_t pixel) const { return expand565(pixel) | alpha; }
};

// The common scales, each a loop the compiler can unroll (and at scale 1
// vectorise).
template <int Scale, typename Pixel>
void enlargeFixed(Pixel make, const std::uint16_t* source, int count, std::uint32_t* target)
{
    for (int i = 0; i < count; ++i) {
        const std::uint32_t pixel = make(source[i]);
        for (int k = 0; k < Scale; ++k) {
            target[i * Scale + k] = pixel;
        }
    }
}

template <typename Pixel>
void enlargeWith(Pixel make, const std::uint16_t* source, int count, int scale, std::uint32_t* target)
{
    switch (scale) {
    case 1:
        enlargeFixed<1>(make, source, count, target);
        return;
    case 2:
        enlargeFixed<2>(make, source, count, target);
        return;
    case 3:
        enlargeFixed<3>(make, source, count, target);
        return;
    case 4:
        enlargeFixed<4>(make, source, count, target);
        return;
    default:
        break;
    }
    for (int i = 0; i < count; ++i) {
        const std::uint32_t pixel = make(source[i]);
        for (int k = 0; k < scale; ++k) {
            *target++ = pixel;
        }
    }
}

}  // namespace

void enlargeRow32(const Widening& widening, const std::uint16_t* source, int count, int scale, std::uint32_t* target)
{
    if (widening.masked) {
        // A sprite's image, made once a sprite: the plain loop.
        for (int i = 0; i < count; ++i) {
            const std::uint32_t pixel = widen(widening, source[i]);
            for (int k = 0; k < scale; ++k) {
                *target++ = pixel;
            }
        }
    } else if (widening.table) {
        enlargeWith(ThroughTable{widening.table}, source, count, scale, target);
    } else if (widening.alpha) {
        enlargeWith(WidenedWithAlpha{widening.alpha}, source, count, scale, target);
    } else {
        enlargeWith(Widened{}, source, count, scale, target);
    }
}

void enlargeRow16(const Widening& widening, const std::uint16_t* source, int count, int scale, std::uint16_t* target)
{
    for (int i = 0; i < count; ++i) {
        const auto pixel = static_cast<std::uint16_t>(widen(widening, source[i]));
        for (int k = 0; k < scale; ++k) {
            *target++ = pixel;
        }
    }
}

void enlargeRowBlock32(const Widening& widening, const std::uint16_t* source, int count, int scale,
                       std::uint32_t* target, std::size_t stride)
{
    enlargeRow32(widening, source, count, scale, target);
    const std::size_t bytes = static_cast<std::size_t>(count) * scale * sizeof(std::uint32_t);
    for (int k = 1; k < scale; ++k) {
        std::memcpy(target + static_cast<std::size_t>(k) * stride, target, bytes);
    }
}
