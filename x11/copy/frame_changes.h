#pragma once

// Inside the layer only, and free of the window system: where a frame
// differs from what a window was last sent. The copy into a window
// (device_context.cpp) sends what these find, enlarged into the window's
// layout (frames/pixels.h).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "frames/drawing_track.h"

// A rectangle of bitmap pixels, right and bottom exclusive.
struct Area {
    int left;
    int top;
    int right;
    int bottom;

    bool empty() const { return left >= right || top >= bottom; }
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool overlaps(const Area& other) const
    {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
    Area clippedTo(int width, int height) const;
    Area joinedWith(const Area& other) const
    {
        return Area{std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
                    std::max(bottom, other.bottom)};
    }
    Area intersectedWith(const Area& other) const
    {
        return Area{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                    std::min(bottom, other.bottom)};
    }
    bool operator==(const Area& other) const
    {
        return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
    }
};

// For each row of a sprite, the columns from its first pixel that is not
// transparent to past its last; a row with none is empty (left >= right).
struct RowExtent {
    int left;
    int right;
};
std::vector<RowExtent> rowExtents(const std::uint16_t* pixels, int width, int height, std::uint16_t transparent);

// One sprite of a frame that is black with sprites drawn on it in order:
// which sprite, in which version of its pixels, and where; and the extent
// of each of its rows, or none for a sprite that covers all its area.
struct Placement {
    const void* sprite;
    unsigned version;
    Area area;
    std::shared_ptr<const std::vector<RowExtent>> rows = nullptr;

    bool operator==(const Placement& other) const
    {
        return sprite == other.sprite && version == other.version && area == other.area;
    }
};

// Where, within a bitmap of width x height, the frame of the placements
// after differs from the frame of those before: for every position in the
// two lists whose placement is not the same, the area it covered and the
// area it covers, joined into one where they overlap, and areas that
// overlap joined where the join covers no more than they do. Each area,
// drawn again whole (black, then every placement over it in order), makes
// the window show the new frame.
std::vector<Area> spriteChanges(const std::vector<Placement>& before, const std::vector<Placement>& after, int width,
                                int height);

// The smallest area that holds every pixel of the placement within the
// area given; empty where it shows none there.
Area coveredWithin(const Placement& placement, const Area& area);

// Finds the placements of a frame that meet an area without looking at
// every one: it keeps them sorted by their left edges, and the widest's
// width bounds how far left of the area one can start.
class PlacementIndex {
public:
    // The frame, which must outlive the index's use and stay unchanged.
    void reset(const std::vector<Placement>& frame);
    // The positions in the frame, in order, of the placements that
    // overlap the area; what is empty meets nothing.
    void meeting(const Area& area, std::vector<size_t>& found) const;

private:
    const std::vector<Placement>* frame_ = nullptr;
    std::vector<std::pair<int, size_t>> byLeft_;
    int widest_ = 0;
};

// The 16-bit pixels that a window was last sent, and where a bitmap of
// the same size differs from them, compared in tiles.
class Shadow {
public:
    // Side of a tile, in bitmap pixels: small enough that a moving ball's
    // tiles are mostly its own, large enough to keep the comparisons few.
    static constexpr int TILE = 16;

    // A shadow of width x height pixels that holds nothing yet; throws
    // std::bad_alloc when there is no memory for it.
    void reset(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    // Where the rows (height of them, width pixels each) differ from the
    // shadow, looking only at the tiles that the damage touches (or all of
    // them with damage.everywhere): in each band of tiles, the area that
    // the differences of each run of neighbouring tiles span. With
    // everything, the whole bitmap, one area a band.
    std::vector<Area> changes(const std::uint16_t* const* rows, const Damage& damage, bool everything);
    // The shadow now holds the rows' pixels within the area.
    void keep(const std::uint16_t* const* rows, const Area& area);

private:
    void compareBand(const std::uint16_t* const* rows, int top, int bottom, bool everyRow);

    std::vector<std::uint16_t> pixels_;
    int width_ = 0;
    int height_ = 0;
    // For the band being compared: which tiles may differ, and where they do.
    std::vector<char> candidates_;
    std::vector<Area> extents_;
};
