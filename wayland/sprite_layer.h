#pragma once

// Inside the Wayland target only: a frame of the back buffer on a surface
// of the compositor's, given as the compositor can compose it from what it
// already holds. A frame that is black with whole sprites drawn on it
// (frames/drawing_track.h) is a subsurface a sprite, each with its
// enlarged image sent once, moved where the sprite moved and stacked in
// drawing order over the black surface below: a frame costs a request for
// each sprite that moved and no pixels. Any other frame (the frame-rate
// text), and every frame where subsurfaces can't stand exactly on the
// output's pixels (a fractional scale, or a whole one that does not divide
// the enlargement: their positions are whole surface pixels), goes by the
// pixel path (pixel_layer.h).

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "frames/drawing_track.h"
#include "wayland/pixel_layer.h"
#include "wayland/shm_buffer.h"
#include "wayland/surface_geometry.h"

struct BITMAP;
struct WaylandGlobals;
struct wl_subsurface;
struct wl_surface;
struct wp_viewport;

class SpriteLayer {
public:
    SpriteLayer(WaylandGlobals& globals, wl_surface* parent);
    ~SpriteLayer();
    SpriteLayer(const SpriteLayer&) = delete;
    SpriteLayer& operator=(const SpriteLayer&) = delete;

    // Sets the parent surface's state for the bitmap's frame, enlarged
    // scale times into the output's pixels; the caller commits the parent.
    // Whether anything changed; *failed when memory ran out.
    bool show(BITMAP* bitmap, int scale, const SurfaceGeometry& geometry, bool* failed);
    // What was shown goes: the next frame is sent whole.
    void reset();

private:
    struct Sprite;
    struct Place;

    // A frame of sprites within a bitmap of width x height: each sprite
    // placed and its subsurface set so, those no longer drawn dropped, and
    // the rest stacked in drawing order. Whether anything changed.
    bool showSprites(const Damage& damage, int width, int height, bool* failed);
    Sprite* spriteFor(const SpriteDrawn& drawn, bool* failed);
    // Where the sprite drawn so shows on the parent surface.
    Place placeOf(const SpriteDrawn& drawn, const Sprite& sprite, int width, int height) const;
    // Sets the sprite's subsurface where it shows; whether that changed
    // anything.
    bool apply(Sprite& sprite, const Place& place, bool* failed);
    // The sprite's image without its first dx columns and dy rows; null
    // when memory ran out.
    ShmBuffer* cutOf(Sprite& sprite, int dx, int dy);
    // Drops the sprites not seen in this frame; whether there were any.
    bool dropUnseen();
    // Stacks the sprites in this order, bottom first, over the parent;
    // whether it was another.
    bool restack(std::vector<Sprite*> order);

    WaylandGlobals& globals_;
    wl_surface* parent_;
    const BITMAP* source_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int scale_ = 0;
    SurfaceGeometry geometry_;
    std::unordered_map<const BITMAP*, std::unique_ptr<Sprite>> sprites_;
    // The stacking last set, bottom first.
    std::vector<Sprite*> order_;
    std::unique_ptr<PixelLayer> pixels_;
};
