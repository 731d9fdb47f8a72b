// A frame of the back buffer as subsurfaces of the compositor's: see
// sprite_layer.h. Subsurfaces are in the default synchronised mode, so
// their state waits for the parent's commit and a frame shows whole.

#include "wayland/sprite_layer.h"

#include <algorithm>
#include <climits>
#include <new>

#include <allegro.h>
#include <wayland-client.h>

#include "frames/pixels.h"
#include "frames/sprite_pixels.h"
#include "viewporter-client-protocol.h"
#include "wayland/globals.h"
#include "wayland/pixel_layer.h"

namespace {

// The image's pixels from column dx and row dy on, enlarged in whole
// pixels; its mask colour transparent, the rest opaque.
void fillImage(ShmBuffer& buffer, const SpritePixels& kept, int dx, int dy, int scale, std::uint16_t mask)
{
    const Widening widening = {nullptr, 0xff000000u, true, mask};
    const auto stride = static_cast<std::size_t>(buffer.stride());
    for (int y = dy; y < kept.height(); ++y) {
        std::uint32_t* out = buffer.pixels() + static_cast<std::size_t>(y - dy) * scale * stride;
        enlargeRowBlock32(widening, kept.row(y) + dx, kept.width() - dx, scale, out, stride);
    }
}

// Cut images a sprite keeps: a ball at an edge passes through a few.
constexpr std::size_t MAX_CUTS = 4;
}  // namespace

struct SpriteLayer::Sprite {
    // The sprite's own pixels when its image was made: a ball that reuses
    // a gone ball's bitmap gets an image of its own.
    SpritePixels kept;
    std::uint16_t mask = 0;
    ShmBuffer buffer;
    // The image without its first dx columns and dy rows, for a ball that
    // the left or top edge cuts: a crop that starts inside a buffer is
    // drawn from the buffer's corner by some compositors (sway 1.7), so
    // only crops from the corner are asked for. The latest used last.
    struct Cut {
        int dx;
        int dy;
        ShmBuffer buffer;
    };
    std::vector<std::unique_ptr<Cut>> cuts;
    wl_surface* surface = nullptr;
    wl_subsurface* subsurface = nullptr;
    wp_viewport* viewport = nullptr;
    // What the compositor was last given, in surface pixels: the buffer
    // (none: nothing of it shows), the corner, and the part of the buffer
    // shown from its corner (all of it: width -1).
    wl_buffer* shown = nullptr;
    int x = INT_MIN;
    int y = INT_MIN;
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
        geometry != geometry_) {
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
    // Watched from the run's start (watchHostedFrames); a bitmap whose watch
    // starts here counts as changed everywhere.
    watchDrawing(bitmap);
    if (!spritesExact) {
        // The pixel path reads the rows: a frame of sprites is drawn into
        // them first.
        settleDrawing(bitmap);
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
        if (!pixels_) {
            pixels_ = std::make_unique<PixelLayer>(globals_, parent_, geometry_);
        }
        return pixels_->show(bitmap, damage, scale_, failed);
    } catch (const std::bad_alloc&) {
        *failed = true;
        return false;
    }
}

SpriteLayer::Sprite* SpriteLayer::spriteFor(const SpriteDrawn& drawn, bool* failed)
{
    auto found = sprites_.find(drawn.sprite);
    if (found != sprites_.end() && found->second->kept.same(drawn.sprite)) {
        return found->second.get();
    }
    const BITMAP* image = drawn.sprite;
    auto sprite = std::make_unique<Sprite>();
    sprite->kept.keep(image);
    const int scale = scale_;
    sprite->mask = static_cast<std::uint16_t>(bitmap_mask_color(const_cast<BITMAP*>(image)));
    if (!sprite->buffer.create(globals_, image->w * scale, image->h * scale, WL_SHM_FORMAT_ARGB8888)) {
        *failed = true;
        return nullptr;
    }
    fillImage(sprite->buffer, sprite->kept, 0, 0, scale, sprite->mask);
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

ShmBuffer* SpriteLayer::cutOf(Sprite& sprite, int dx, int dy)
{
    auto& cuts = sprite.cuts;
    for (auto it = cuts.begin(); it != cuts.end(); ++it) {
        if ((*it)->dx == dx && (*it)->dy == dy) {
            std::rotate(it, it + 1, cuts.end());
            return &cuts.back()->buffer;
        }
    }
    auto cut = std::make_unique<Sprite::Cut>();
    cut->dx = dx;
    cut->dy = dy;
    if (!cut->buffer.create(globals_, (sprite.kept.width() - dx) * scale_, (sprite.kept.height() - dy) * scale_,
                            WL_SHM_FORMAT_ARGB8888)) {
        return nullptr;
    }
    fillImage(cut->buffer, sprite.kept, dx, dy, scale_, sprite.mask);
    cuts.push_back(std::move(cut));
    // The oldest goes, unless it is the one shown.
    if (cuts.size() > MAX_CUTS) {
        const auto old = cuts.front()->buffer.buffer() == sprite.shown ? cuts.begin() + 1 : cuts.begin();
        cuts.erase(old);
    }
    return &cuts.back()->buffer;
}

// Where a sprite shows on the parent surface, which the bitmap's edges
// clip, in surface pixels: its corner, the columns and rows of its image
// that the left and top edges cut (in bitmap pixels), and the part of the
// image shown from its corner (all of it: -1).
struct SpriteLayer::Place {
    bool shows;
    int x;
    int y;
    int dx;
    int dy;
    int cropWidth;
    int cropHeight;
};

SpriteLayer::Place SpriteLayer::placeOf(const SpriteDrawn& drawn, const Sprite& sprite, int width, int height) const
{
    const int spriteWidth = sprite.kept.width();
    const int spriteHeight = sprite.kept.height();
    const int left = std::max(0, drawn.x);
    const int top = std::max(0, drawn.y);
    const int right = std::min(width, drawn.x + spriteWidth);
    const int bottom = std::min(height, drawn.y + spriteHeight);
    if (left >= right || top >= bottom) {
        return Place{false, 0, 0, 0, 0, -1, -1};
    }
    // Each bitmap pixel is scale / outputScale surface pixels, a whole
    // number of them on the sprite path.
    const int scale = scale_;
    const int outputScale = geometry_.wholeScale;
    // Cut at the left or top: an image that starts where it shows.
    const int dx = left - drawn.x;
    const int dy = top - drawn.y;
    // Cut at the right or bottom: the part from the corner.
    const bool whole = right - left == spriteWidth - dx && bottom - top == spriteHeight - dy;
    return Place{true,
                 left * scale / outputScale,
                 top * scale / outputScale,
                 dx,
                 dy,
                 whole ? -1 : (right - left) * scale / outputScale,
                 whole ? -1 : (bottom - top) * scale / outputScale};
}

bool SpriteLayer::apply(Sprite& sprite, const Place& place, bool* failed)
{
    if (!place.shows) {
        if (!sprite.shown) {
            return false;
        }
        wl_surface_attach(sprite.surface, nullptr, 0, 0);
        wl_surface_commit(sprite.surface);
        sprite.shown = nullptr;
        return true;
    }
    ShmBuffer* buffer = place.dx == 0 && place.dy == 0 ? &sprite.buffer : cutOf(sprite, place.dx, place.dy);
    if (!buffer) {
        *failed = true;
        return false;
    }
    bool commit = false;
    if (buffer->buffer() != sprite.shown) {
        wl_surface_attach(sprite.surface, buffer->buffer(), 0, 0);
        wl_surface_damage_buffer(sprite.surface, 0, 0, buffer->width(), buffer->height());
        sprite.shown = buffer->buffer();
        commit = true;
    }
    if (place.cropWidth != sprite.cropWidth || place.cropHeight != sprite.cropHeight) {
        if (place.cropWidth < 0) {
            wp_viewport_set_source(sprite.viewport, wl_fixed_from_int(-1), wl_fixed_from_int(-1),
                                   wl_fixed_from_int(-1), wl_fixed_from_int(-1));
            wp_viewport_set_destination(sprite.viewport, -1, -1);
        } else {
            wp_viewport_set_source(sprite.viewport, 0, 0, wl_fixed_from_int(place.cropWidth),
                                   wl_fixed_from_int(place.cropHeight));
            wp_viewport_set_destination(sprite.viewport, place.cropWidth, place.cropHeight);
        }
        sprite.cropWidth = place.cropWidth;
        sprite.cropHeight = place.cropHeight;
        // A new crop of the same buffer is new content where it shows:
        // without damage a compositor may keep the old crop's pixels.
        wl_surface_damage_buffer(sprite.surface, 0, 0, buffer->width(), buffer->height());
        commit = true;
    }
    if (commit) {
        wl_surface_commit(sprite.surface);
    }
    if (place.x == sprite.x && place.y == sprite.y) {
        return commit;
    }
    wl_subsurface_set_position(sprite.subsurface, place.x, place.y);
    sprite.x = place.x;
    sprite.y = place.y;
    return true;
}

bool SpriteLayer::dropUnseen()
{
    bool dropped = false;
    for (auto it = sprites_.begin(); it != sprites_.end();) {
        if (!it->second->seen) {
            it = sprites_.erase(it);
            dropped = true;
        } else {
            ++it;
        }
    }
    return dropped;
}

bool SpriteLayer::restack(std::vector<Sprite*> order)
{
    if (order == order_) {
        return false;
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
        wl_subsurface_place_above(order[i]->subsurface, i == 0 ? parent_ : order[i - 1]->surface);
    }
    order_ = std::move(order);
    return true;
}

bool SpriteLayer::showSprites(const Damage& damage, int width, int height, bool* failed)
{
    for (auto& entry : sprites_) {
        entry.second->seen = false;
    }
    // Later drawn, higher stacked: the oldest ball on top, as drawn.
    std::vector<Sprite*> order;
    order.reserve(static_cast<std::size_t>(damage.spriteCount));
    bool changed = false;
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
        changed = apply(*sprite, placeOf(drawn, *sprite, width, height), failed) || changed;
        if (*failed) {
            return changed;
        }
    }
    // Balls that are no more.
    changed = dropUnseen() || changed;
    return restack(std::move(order)) || changed;
}
