// A sprite known again by its pixels: see sprite_pixels.h.

#include "frames/sprite_pixels.h"

#include <cstring>

#include "frames/pixels.h"

void SpritePixels::keep(const BITMAP* sprite)
{
    // The size is zero until the resize has succeeded: if it throws, same() then matches no sprite
    // that has pixels.
    width_ = 0;
    height_ = 0;
    pixels_.resize(static_cast<std::size_t>(sprite->w) * sprite->h);
    width_ = sprite->w;
    height_ = sprite->h;
    const std::size_t rowBytes = sizeof(std::uint16_t) * width_;
    for (int y = 0; y < height_; ++y) {
        std::memcpy(pixels_.data() + static_cast<std::size_t>(y) * width_, row565(sprite, y), rowBytes);
    }
}

bool SpritePixels::same(const BITMAP* sprite) const
{
    // The size must match before any row is compared: the loop reads width_ pixels from each of
    // height_ rows, which a smaller sprite does not have.
    if (sprite->w != width_ || sprite->h != height_) {
        return false;
    }
    const std::size_t rowBytes = sizeof(std::uint16_t) * width_;
    for (int y = 0; y < height_; ++y) {
        if (std::memcmp(row(y), row565(sprite, y), rowBytes) != 0) {
            return false;
        }
    }
    return true;
}
