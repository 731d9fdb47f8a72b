#pragma once

// What a cache of sprites keyed by their bitmaps' addresses keeps of each
// sprite to know it again: Allegro may make a new sprite at the address of
// one destroyed (a ball gone, another made), and only its pixels tell the
// two apart. Both Linux targets' copies keep their sprites so.

#include <cstddef>
#include <cstdint>
#include <vector>

struct BITMAP;

class SpritePixels {
public:
    // Keeps the pixels of a 16-bit memory bitmap; throws std::bad_alloc
    // when there is no memory for them.
    void keep(const BITMAP* sprite);
    // Whether the bitmap is of the size kept and holds the pixels kept.
    bool same(const BITMAP* sprite) const;

    int width() const { return width_; }
    int height() const { return height_; }
    // Row y of the pixels kept; the rows follow each other.
    const std::uint16_t* row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }

private:
    std::vector<std::uint16_t> pixels_;
    int width_ = 0;
    int height_ = 0;
};
