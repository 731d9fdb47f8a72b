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
// the enlargement: their positions are whole surface pixels), is the
// enlarged bitmap in a subsurface of its own of the output's size, written
// into one of two buffers that the compositor has let go, only where the
// bitmap was drawn into since that buffer was last shown.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "frames/drawing_track.h"
#include "wayland/shm_buffer.h"

struct BITMAP;
struct WaylandGlobals;
struct wl_subsurface;
struct wl_surface;
struct wp_viewport;

// The surface's size, as the layer's configure gives it and in the
// output's own pixels.
struct SurfaceGeometry {
    // In the output's pixels: the buffers' size.
    int width = 0;
    int height = 0;
    // In the surface's own pixels.
    int logicalWidth = 0;
    int logicalHeight = 0;
    // The output's pixels to one of the surface's, where that is a whole
    // number; 0 where it is not.
    int wholeScale = 0;
};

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
    struct Pixels;

    bool showSprites(const Damage& damage, int width, int height, bool* failed);
    bool showPixels(BITMAP* bitmap, const Damage& damage, bool* failed);
    Sprite* spriteFor(const SpriteDrawn& drawn, bool* failed);
    // The sprite's image without its first dx columns and dy rows; null
    // when memory ran out.
    ShmBuffer* cutOf(Sprite& sprite, int dx, int dy);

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
    std::unique_ptr<Pixels> pixels_;
};
