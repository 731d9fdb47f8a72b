#pragma once

// Inside the Wayland target only: the frames that subsurfaces can't give
// exactly (the frame-rate text, an output whose scale does not make each
// of the bitmap's pixels whole surface pixels) as the enlarged bitmap in
// a subsurface of its own, a buffer the output's size shown at the
// surface's size, 1:1 on the output at any scale. Written into one of two
// buffers that the compositor has let go, only where the bitmap was drawn
// into since that buffer was last shown, and only that damaged.

#include <vector>

#include "frames/drawing_track.h"
#include "wayland/shm_buffer.h"
#include "wayland/surface_geometry.h"

struct BITMAP;
struct WaylandGlobals;
struct wl_subsurface;
struct wl_surface;
struct wp_viewport;

class PixelLayer {
public:
    PixelLayer(WaylandGlobals& globals, wl_surface* parent, const SurfaceGeometry& geometry);
    ~PixelLayer();
    PixelLayer(const PixelLayer&) = delete;
    PixelLayer& operator=(const PixelLayer&) = delete;

    // Sets the subsurface's state for the bitmap's frame, enlarged scale
    // times, read from its rows (what waited to be drawn into them is
    // settled first: drawing_track.h); the caller commits the parent.
    // Whether anything changed (a frame waits while both buffers are with
    // the compositor); *failed when memory ran out.
    bool show(const BITMAP* bitmap, const Damage& damage, int scale, bool* failed);

private:
    WaylandGlobals& globals_;
    SurfaceGeometry geometry_;
    wl_surface* surface_ = nullptr;
    wl_subsurface* subsurface_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    ShmBuffer buffers_[2];
    // Where each buffer differs from the bitmap, since it was last written.
    std::vector<DamageRect> pending_[2];
    bool everywhere_[2] = {true, true};
};
