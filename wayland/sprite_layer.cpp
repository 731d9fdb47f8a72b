// A frame of the back buffer as subsurfaces of the compositor's: see
// sprite_layer.h. Subsurfaces are in the default synchronised mode, so
// their state waits for the parent's commit and a frame shows whole.

#include "wayland/sprite_layer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include <allegro.h>
#include <wayland-client.h>

#include "frames/pixels.h"
#include "viewporter-client-protocol.h"
#include "wayland/globals.h"

namespace {

// Damage rectangles a buffer keeps before it counts as changed everywhere.
constexpr std::size_t MAX_PENDING = 1024;

bool sameGeometry(const SurfaceGeometry& a, const SurfaceGeometry& b)
{
    return a.width == b.width && a.height == b.height && a.logicalWidth == b.logicalWidth &&
           a.logicalHeight == b.logicalHeight && a.wholeScale == b.wholeScale;
}

const std::uint16_t* row(const BITMAP* bitmap, int y)
{
    return reinterpret_cast<const std::uint16_t*>(bitmap->line[y]);
}

}  // namespace

struct SpriteLayer::Sprite {
    // The sprite's own pixels when its image was made: a ball that reuses
    // a gone ball's bitmap gets an image of its own.
    std::vector<std::uint16_t> kept;
    int width = 0;
    int height = 0;
    ShmBuffer buffer;
    wl_surface* surface = nullptr;
    wl_subsurface* subsurface = nullptr;
    wp_viewport* viewport = nullptr;
    bool attached = false;
    // What the compositor was last given, in surface pixels: the corner,
    // and the part of the image shown (all of it: width -1).
    int x = INT_MIN;
    int y = INT_MIN;
    int cropX = 0;
    int cropY = 0;
    int cropWidth = -1;
    int cropHeight = -1;
    bool seen = false;

    ~Sprite()
    {
        if (viewport) {
            wp_viewport_destroy(viewport);
        }
        if (subsurface) {
            wl_subsurface_destroy(subsurface);
        }
        if (surface) {
            wl_surface_destroy(surface);
        }
    }

    bool same(const BITMAP* sprite) const
    {
        if (sprite->w != width || sprite->h != height) {
            return false;
        }
        for (int y0 = 0; y0 < height; ++y0) {
            if (std::memcmp(row(sprite, y0), &kept[static_cast<std::size_t>(y0) * width],
                            static_cast<std::size_t>(width) * 2) != 0) {
                return false;
            }
        }
        return true;
    }
};

struct SpriteLayer::Pixels {
    wl_surface* surface = nullptr;
    wl_subsurface* subsurface = nullptr;
    wp_viewport* viewport = nullptr;
    ShmBuffer buffers[2];
    // Where each buffer differs from the bitmap, since it was last written.
    std::vector<DamageRect> pending[2];
    bool everywhere[2] = {true, true};

    ~Pixels()
    {
        if (viewport) {
            wp_viewport_destroy(viewport);
        }
        if (subsurface) {
            wl_subsurface_destroy(subsurface);
        }
        if (surface) {
            wl_surface_destroy(surface);
        }
    }
};

SpriteLayer::SpriteLayer(WaylandGlobals& globals, wl_surface* parent) : globals_(globals), parent_(parent) {}

SpriteLayer::~SpriteLayer() = default;

void SpriteLayer::reset()
{
    sprites_.clear();
    order_.clear();
    pixels_.reset();
}

bool SpriteLayer::show(BITMAP* bitmap, int scale, const SurfaceGeometry& geometry, bool* failed)
{
    *failed = false;
    if (bitmap != source_ || bitmap->w != width_ || bitmap->h != height_ || scale != scale_ ||
        !sameGeometry(geometry, geometry_)) {
        reset();
        source_ = bitmap;
        width_ = bitmap->w;
        height_ = bitmap->h;
        scale_ = scale;
        geometry_ = geometry;
    }
    // Subsurfaces stand on whole surface pixels: exact only where each of
    // the bitmap's pixels is a whole number of them.
    const int whole = geometry.wholeScale;
    const bool spritesExact = whole > 0 && scale % whole == 0;
    if (!watchDrawing(bitmap)) {
        if (pixels_) {
            pixels_->everywhere[0] = pixels_->everywhere[1] = true;
        }
    }
    const Damage damage = takeDamage(bitmap);
    try {
        if (damage.spritesOnly && spritesExact) {
            pixels_.reset();
            return showSprites(damage, bitmap->w, bitmap->h, failed);
        }
        if (!sprites_.empty()) {
            sprites_.clear();
            order_.clear();
        }
        return showPixels(bitmap, damage, failed);
    } catch (const std::bad_alloc&) {
        *failed = true;
        return false;
    }
}

SpriteLayer::Sprite* SpriteLayer::spriteFor(const SpriteDrawn& drawn, bool* failed)
{
    auto found = sprites_.find(drawn.sprite);
    if (found != sprites_.end() && found->second->same(drawn.sprite)) {
        return found->second.get();
    }
    const BITMAP* image = drawn.sprite;
    auto sprite = std::make_unique<Sprite>();
    sprite->width = image->w;
    sprite->height = image->h;
    sprite->kept.resize(static_cast<std::size_t>(image->w) * image->h);
    for (int y = 0; y < image->h; ++y) {
        std::memcpy(&sprite->kept[static_cast<std::size_t>(y) * image->w], row(image, y),
                    static_cast<std::size_t>(image->w) * 2);
    }
    const int scale = scale_;
    if (!sprite->buffer.create(globals_.shm, image->w * scale, image->h * scale, WL_SHM_FORMAT_ARGB8888)) {
        *failed = true;
        return nullptr;
    }
    // The sprite's mask colour is transparent; the rest opaque, enlarged
    // in whole pixels.
    const std::uint32_t mask = static_cast<std::uint32_t>(bitmap_mask_color(const_cast<BITMAP*>(image)));
    std::uint32_t* pixels = sprite->buffer.pixels();
    const int stride = sprite->buffer.stride();
    for (int y = 0; y < image->h; ++y) {
        std::uint32_t* out = pixels + static_cast<std::size_t>(y) * scale * stride;
        const std::uint16_t* in = row(image, y);
        for (int x = 0; x < image->w; ++x) {
            const std::uint32_t value = in[x] == mask ? 0u : 0xff000000u | expand565(in[x]);
            std::fill_n(out + static_cast<std::size_t>(x) * scale, scale, value);
        }
        for (int k = 1; k < scale; ++k) {
            std::memcpy(out + static_cast<std::size_t>(k) * stride, out, static_cast<std::size_t>(image->w) * scale * 4);
        }
    }
    sprite->surface = wl_compositor_create_surface(globals_.compositor);
    sprite->subsurface = wl_subcompositor_get_subsurface(globals_.subcompositor, sprite->surface, parent_);
    sprite->viewport = wp_viewporter_get_viewport(globals_.viewporter, sprite->surface);
    wl_surface_set_buffer_scale(sprite->surface, geometry_.wholeScale);
    // It takes no input: the parent's surface gets all of it.
    wl_region* none = wl_compositor_create_region(globals_.compositor);
    wl_surface_set_input_region(sprite->surface, none);
    wl_region_destroy(none);
    Sprite* made = sprite.get();
    sprites_[drawn.sprite] = std::move(sprite);
    return made;
}

bool SpriteLayer::showSprites(const Damage& damage, int width, int height, bool* failed)
{
    bool changed = false;
    for (auto& entry : sprites_) {
        entry.second->seen = false;
    }
    std::vector<Sprite*> order;
    order.reserve(static_cast<std::size_t>(damage.spriteCount));
    const int scale = scale_;
    const int outputScale = geometry_.wholeScale;
    for (int i = 0; i < damage.spriteCount; ++i) {
        const SpriteDrawn& drawn = damage.sprites[i];
        Sprite* sprite = spriteFor(drawn, failed);
        if (!sprite) {
            return changed;
        }
        if (sprite->seen) {
            // The same image drawn twice: the upper one stands.
            order.erase(std::find(order.begin(), order.end(), sprite));
        }
        sprite->seen = true;
        order.push_back(sprite);
        // What of it lies within the bitmap, which clips it.
        const int left = std::max(0, drawn.x);
        const int top = std::max(0, drawn.y);
        const int right = std::min(width, drawn.x + sprite->width);
        const int bottom = std::min(height, drawn.y + sprite->height);
        if (left >= right || top >= bottom) {
            if (sprite->attached) {
                wl_surface_attach(sprite->surface, nullptr, 0, 0);
                wl_surface_commit(sprite->surface);
                sprite->attached = false;
                changed = true;
            }
            continue;
        }
        const int x = left * scale / outputScale;
        const int y = top * scale / outputScale;
        const bool whole = left == drawn.x && top == drawn.y && right == drawn.x + sprite->width &&
                           bottom == drawn.y + sprite->height;
        const int cropX = whole ? 0 : (left - drawn.x) * scale / outputScale;
        const int cropY = whole ? 0 : (top - drawn.y) * scale / outputScale;
        const int cropWidth = whole ? -1 : (right - left) * scale / outputScale;
        const int cropHeight = whole ? -1 : (bottom - top) * scale / outputScale;
        bool commit = false;
        if (cropX != sprite->cropX || cropY != sprite->cropY || cropWidth != sprite->cropWidth ||
            cropHeight != sprite->cropHeight) {
            if (whole) {
                wp_viewport_set_source(sprite->viewport, wl_fixed_from_int(-1), wl_fixed_from_int(-1),
                                       wl_fixed_from_int(-1), wl_fixed_from_int(-1));
                wp_viewport_set_destination(sprite->viewport, -1, -1);
            } else {
                wp_viewport_set_source(sprite->viewport, wl_fixed_from_int(cropX), wl_fixed_from_int(cropY),
                                       wl_fixed_from_int(cropWidth), wl_fixed_from_int(cropHeight));
                wp_viewport_set_destination(sprite->viewport, cropWidth, cropHeight);
            }
            sprite->cropX = cropX;
            sprite->cropY = cropY;
            sprite->cropWidth = cropWidth;
            sprite->cropHeight = cropHeight;
            // A new crop of the same buffer is new content where it shows:
            // without damage a compositor may keep the old crop's pixels.
            wl_surface_damage_buffer(sprite->surface, 0, 0, sprite->buffer.width(), sprite->buffer.height());
            commit = true;
        }
        if (!sprite->attached) {
            wl_surface_attach(sprite->surface, sprite->buffer.buffer(), 0, 0);
            wl_surface_damage_buffer(sprite->surface, 0, 0, sprite->buffer.width(), sprite->buffer.height());
            sprite->attached = true;
            commit = true;
        }
        if (commit) {
            wl_surface_commit(sprite->surface);
            changed = true;
        }
        if (x != sprite->x || y != sprite->y) {
            wl_subsurface_set_position(sprite->subsurface, x, y);
            sprite->x = x;
            sprite->y = y;
            changed = true;
        }
    }
    // Balls that are no more.
    for (auto it = sprites_.begin(); it != sprites_.end();) {
        if (!it->second->seen) {
            it = sprites_.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    // Later drawn, higher stacked: the oldest ball on top, as drawn.
    if (order != order_) {
        for (std::size_t i = 0; i < order.size(); ++i) {
            wl_subsurface_place_above(order[i]->subsurface, i == 0 ? parent_ : order[i - 1]->surface);
        }
        order_ = std::move(order);
        changed = true;
    }
    return changed;
}

bool SpriteLayer::showPixels(BITMAP* bitmap, const Damage& damage, bool* failed)
{
    // The whole surface in the output's pixels, shown at the surface's
    // size: 1:1 on the output at any scale.
    if (!pixels_) {
        pixels_ = std::make_unique<Pixels>();
        pixels_->surface = wl_compositor_create_surface(globals_.compositor);
        pixels_->subsurface = wl_subcompositor_get_subsurface(globals_.subcompositor, pixels_->surface, parent_);
        wl_subsurface_set_position(pixels_->subsurface, 0, 0);
        pixels_->viewport = wp_viewporter_get_viewport(globals_.viewporter, pixels_->surface);
        wp_viewport_set_destination(pixels_->viewport, geometry_.logicalWidth, geometry_.logicalHeight);
        wl_region* none = wl_compositor_create_region(globals_.compositor);
        wl_surface_set_input_region(pixels_->surface, none);
        wl_region_destroy(none);
    }
    Pixels& p = *pixels_;
    for (int b = 0; b < 2; ++b) {
        if (damage.everywhere || p.pending[b].size() + static_cast<std::size_t>(damage.count) > MAX_PENDING) {
            p.everywhere[b] = true;
            p.pending[b].clear();
        } else if (!p.everywhere[b]) {
            p.pending[b].insert(p.pending[b].end(), damage.rects, damage.rects + damage.count);
        }
    }
    int b = !p.buffers[0].busy() ? 0 : !p.buffers[1].busy() ? 1 : -1;
    // Both still with the compositor: the frame waits, its damage kept.
    if (b < 0) {
        return false;
    }
    const int scale = scale_;
    ShmBuffer& buffer = p.buffers[b];
    const int bufferWidth = geometry_.width;
    const int bufferHeight = geometry_.height;
    if (buffer.width() != bufferWidth || buffer.height() != bufferHeight) {
        if (!buffer.create(globals_.shm, bufferWidth, bufferHeight, WL_SHM_FORMAT_XRGB8888)) {
            *failed = true;
            return false;
        }
        p.everywhere[b] = true;
    }
    std::vector<DamageRect> whole;
    if (p.everywhere[b]) {
        whole.push_back(DamageRect{0, 0, bitmap->w, bitmap->h});
    }
    const std::vector<DamageRect>& rects = p.everywhere[b] ? whole : p.pending[b];
    std::uint32_t* pixels = buffer.pixels();
    const int stride = buffer.stride();
    // An area of one pixel on an output smaller than the scale: what fits.
    const int columns = std::min(bitmap->w, bufferWidth / scale);
    const int rows = std::min(bitmap->h, bufferHeight / scale);
    for (const DamageRect& rect : rects) {
        const int left = std::max(0, rect.x);
        const int top = std::max(0, rect.y);
        const int right = std::min(columns, rect.x + rect.width);
        const int bottom = std::min(rows, rect.y + rect.height);
        if (left >= right || top >= bottom) {
            continue;
        }
        for (int y = top; y < bottom; ++y) {
            const std::uint16_t* in = row(bitmap, y);
            std::uint32_t* out = pixels + static_cast<std::size_t>(y) * scale * stride;
            for (int x = left; x < right; ++x) {
                std::fill_n(out + static_cast<std::size_t>(x) * scale, scale, 0xff000000u | expand565(in[x]));
            }
            const std::size_t first = static_cast<std::size_t>(left) * scale;
            for (int k = 1; k < scale; ++k) {
                std::memcpy(out + static_cast<std::size_t>(k) * stride + first, out + first,
                            static_cast<std::size_t>(right - left) * scale * 4);
            }
        }
        wl_surface_damage_buffer(p.surface, left * scale, top * scale, (right - left) * scale, (bottom - top) * scale);
    }
    wl_surface_attach(p.surface, buffer.buffer(), 0, 0);
    wl_surface_commit(p.surface);
    buffer.attached();
    p.pending[b].clear();
    p.everywhere[b] = false;
    return true;
}
