// Where a frame differs from what a window was last sent; no window
// system.

#include "x11/copy/frame_changes.h"

#include <algorithm>
#include <cstring>

namespace {

// Nothing yet: joining anything to it gives that thing.
constexpr Area NO_AREA = {1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};

// Whether one row of a whole tile is as it was: compared in wide words,
// with no call.
bool sameTile(const std::uint16_t* a, const std::uint16_t* b)
{
    static_assert(Shadow::TILE * sizeof(std::uint16_t) == 4 * sizeof(std::uint64_t), "a tile's row is four words");
    std::uint64_t x[4];
    std::uint64_t y[4];
    std::memcpy(x, a, sizeof x);
    std::memcpy(y, b, sizeof y);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) == 0;
}

}  // namespace

Area Area::clippedTo(int width, int height) const
{
    return intersectedWith(Area{0, 0, width, height});
}

std::vector<Area> spriteChanges(const std::vector<Placement>& before, const std::vector<Placement>& after, int width,
                                int height)
{
    std::vector<Area> areas;
    const auto add = [&](const Area& area) {
        const Area inside = area.clippedTo(width, height);
        if (!inside.empty()) {
            areas.push_back(inside);
        }
    };
    const size_t count = std::max(before.size(), after.size());
    for (size_t i = 0; i < count; ++i) {
        const Placement* was = i < before.size() ? &before[i] : nullptr;
        const Placement* is = i < after.size() ? &after[i] : nullptr;
        if (was && is && *was == *is) {
            continue;
        }
        // A ball that moved a little: one area over both places.
        if (was && is && was->area.overlaps(is->area)) {
            add(was->area.joinedWith(is->area));
            continue;
        }
        if (was) {
            add(was->area);
        }
        if (is) {
            add(is->area);
        }
    }
    // Areas that overlap are drawn once as one, where that covers no more
    // than the two do apart: every sprite in the overlap is then drawn
    // once, not once for each.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < areas.size(); ++i) {
            for (size_t j = i + 1; j < areas.size(); ++j) {
                if (!areas[i].overlaps(areas[j])) {
                    continue;
                }
                const Area join = areas[i].joinedWith(areas[j]);
                if (static_cast<long>(join.width()) * join.height() <=
                        static_cast<long>(areas[i].width()) * areas[i].height() +
                            static_cast<long>(areas[j].width()) * areas[j].height()) {
                    areas[i] = join;
                    areas.erase(areas.begin() + static_cast<long>(j));
                    merged = true;
                    --j;
                }
            }
        }
    }
    return areas;
}

std::vector<RowExtent> rowExtents(const std::uint16_t* pixels, int width, int height, std::uint16_t transparent)
{
    std::vector<RowExtent> rows(static_cast<size_t>(height), RowExtent{0, 0});
    for (int y = 0; y < height; ++y) {
        const std::uint16_t* row = pixels + static_cast<size_t>(y) * width;
        int left = 0;
        while (left < width && row[left] == transparent) {
            ++left;
        }
        int right = width;
        while (right > left && row[right - 1] == transparent) {
            --right;
        }
        rows[static_cast<size_t>(y)] = RowExtent{left, right};
    }
    return rows;
}

Area coveredWithin(const Placement& placement, const Area& area)
{
    const Area part = placement.area.intersectedWith(area);
    // Extents that are not the area's rows tell nothing: all of it, then.
    if (part.empty() || !placement.rows || placement.rows->size() != static_cast<size_t>(placement.area.height())) {
        return part;
    }
    const std::vector<RowExtent>& rows = *placement.rows;
    // In the placement's own columns, then moved.
    const int from = part.left - placement.area.left;
    const int to = part.right - placement.area.left;
    int left = to;
    int right = from;
    int top = part.bottom;
    int bottom = part.top;
    for (int y = part.top; y < part.bottom; ++y) {
        const RowExtent& row = rows[static_cast<size_t>(y - placement.area.top)];
        const int rowLeft = std::max(from, row.left);
        const int rowRight = std::min(to, row.right);
        if (rowLeft < rowRight) {
            left = std::min(left, rowLeft);
            right = std::max(right, rowRight);
            top = std::min(top, y);
            bottom = y + 1;
        }
    }
    if (top >= bottom) {
        return Area{part.left, part.top, part.left, part.top};
    }
    return Area{placement.area.left + left, top, placement.area.left + right, bottom};
}

void PlacementIndex::reset(const std::vector<Placement>& frame)
{
    frame_ = &frame;
    byLeft_.clear();
    widest_ = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
        if (!frame[i].area.empty()) {
            byLeft_.emplace_back(frame[i].area.left, i);
            widest_ = std::max(widest_, frame[i].area.width());
        }
    }
    std::sort(byLeft_.begin(), byLeft_.end());
}

void PlacementIndex::meeting(const Area& area, std::vector<size_t>& found) const
{
    found.clear();
    if (!frame_ || area.empty()) {
        return;
    }
    // A placement that starts widest_ or more to the left of the area ends
    // before it.
    auto it = std::upper_bound(byLeft_.begin(), byLeft_.end(), std::make_pair(area.left - widest_, frame_->size()));
    for (; it != byLeft_.end() && it->first < area.right; ++it) {
        if ((*frame_)[it->second].area.overlaps(area)) {
            found.push_back(it->second);
        }
    }
    std::sort(found.begin(), found.end());
}

void Shadow::reset(int width, int height)
{
    width_ = 0;
    height_ = 0;
    const int tilesAcross = (width + TILE - 1) / TILE;
    pixels_.assign(static_cast<size_t>(width) * height, 0);
    candidates_.assign(tilesAcross, 0);
    extents_.assign(tilesAcross, NO_AREA);
    width_ = width;
    height_ = height;
}

void Shadow::compareBand(const std::uint16_t* const* rows, int top, int bottom, bool everyRow)
{
    // Only from the first candidate tile to the last.
    const auto firstCandidate = std::find(candidates_.begin(), candidates_.end(), 1);
    const int firstTile = static_cast<int>(firstCandidate - candidates_.begin());
    const int tilesAcross =
        static_cast<int>(candidates_.rend() - std::find(candidates_.rbegin(), candidates_.rend(), 1));
    const size_t rowBytes = sizeof(std::uint16_t) * width_;
    for (int row = top; row < bottom; ++row) {
        const std::uint16_t* source = rows[row];
        const std::uint16_t* held = pixels_.data() + static_cast<size_t>(row) * width_;
        // Most rows of a frame are as they were: one wide comparison
        // passes them.
        if (everyRow && std::memcmp(source, held, rowBytes) == 0) {
            continue;
        }
        for (int tile = firstTile; tile < tilesAcross; ++tile) {
            if (!candidates_[tile]) {
                continue;
            }
            const int begin = tile * TILE;
            const int end = std::min(begin + TILE, width_);
            if (end - begin == TILE ? sameTile(source + begin, held + begin)
                                    : std::memcmp(source + begin, held + begin, sizeof(std::uint16_t) * (end - begin)) == 0) {
                continue;
            }
            // Only where the tile's extent could still grow: once it spans
            // a tile, a row that differs costs no more than its compare.
            Area& extent = extents_[tile];
            const int leftLimit = std::min(extent.left, end);
            int first = begin;
            while (first < leftLimit && source[first] == held[first]) {
                ++first;
            }
            const int rightLimit = std::max(extent.right, begin);
            int last = end;
            while (last > rightLimit && source[last - 1] == held[last - 1]) {
                --last;
            }
            extent = extent.joinedWith(Area{first, row, last, row + 1});
        }
    }
}

std::vector<Area> Shadow::changes(const std::uint16_t* const* rows, const Damage& damage, bool everything)
{
    std::vector<Area> areas;
    const int tilesAcross = static_cast<int>(candidates_.size());
    for (int top = 0; top < height_; top += TILE) {
        const int bottom = std::min(top + TILE, height_);
        if (everything) {
            areas.push_back(Area{0, top, width_, bottom});
            continue;
        }
        // Which tiles of this band may differ from what the window holds.
        std::fill(candidates_.begin(), candidates_.end(), damage.everywhere ? 1 : 0);
        bool anyCandidate = damage.everywhere;
        for (int i = 0; !damage.everywhere && i < damage.count; ++i) {
            const DamageRect& r = damage.rects[i];
            if (r.y < bottom && r.y + r.height > top) {
                std::fill(candidates_.begin() + r.x / TILE, candidates_.begin() + (r.x + r.width - 1) / TILE + 1, 1);
                anyCandidate = true;
            }
        }
        if (!anyCandidate) {
            continue;
        }
        std::fill(extents_.begin(), extents_.end(), NO_AREA);
        compareBand(rows, top, bottom, damage.everywhere);
        // Each run of differing tiles: the area its differences span.
        for (int tile = 0; tile < tilesAcross;) {
            if (extents_[tile].empty()) {
                ++tile;
                continue;
            }
            Area run = NO_AREA;
            for (; tile < tilesAcross && !extents_[tile].empty(); ++tile) {
                run = run.joinedWith(extents_[tile]);
            }
            areas.push_back(run);
        }
    }
    return areas;
}

void Shadow::keep(const std::uint16_t* const* rows, const Area& area)
{
    for (int row = area.top; row < area.bottom; ++row) {
        std::memcpy(pixels_.data() + static_cast<size_t>(row) * width_ + area.left, rows[row] + area.left,
                    sizeof(std::uint16_t) * area.width());
    }
}
