// The frames of the pixel path: see pixel_layer.h.

#include "wayland/pixel_layer.h"

#include <algorithm>
#include <cstdint>

#include <allegro.h>
#include <wayland-client.h>

#include "frames/pixels.h"
#include "viewporter-client-protocol.h"
#include "wayland/globals.h"

namespace {

// Damage rectangles a buffer keeps before it counts as changed everywhere.
constexpr std::size_t MAX_PENDING = 1024;

// Every pixel widened, its unused alpha byte set all the same.
constexpr Widening OPAQUE_PIXELS = {nullptr, 0xff000000u};
}  // namespace

// Sets up state the later frames rely on: the subsurface stays in its default synchronized mode,
// so what is committed here shows only with the parent's next commit. The geometry is never
// changed afterwards, so another size needs another PixelLayer.
PixelLayer::PixelLayer(WaylandGlobals& globals, wl_surface* parent, const SurfaceGeometry& geometry)
    : globals_(globals), geometry_(geometry)
{
    surface_ = wl_compositor_create_surface(globals_.compositor);
    subsurface_ = wl_subcompositor_get_subsurface(globals_.subcompositor, surface_, parent);
    wl_subsurface_set_position(subsurface_, 0, 0);
    viewport_ = wp_viewporter_get_viewport(globals_.viewporter, surface_);
    wp_viewport_set_destination(viewport_, geometry_.logicalWidth, geometry_.logicalHeight);
    // It takes no input: the parent's surface gets all of it.
    wl_region* none = wl_compositor_create_region(globals_.compositor);
    wl_surface_set_input_region(surface_, none);
    // The surface took a copy of the region, so it can go at once.
    wl_region_destroy(none);
}

PixelLayer::~PixelLayer()
{
    // The objects made from the surface go before it; the buffers, being members, go after this
    // body.
    wp_viewport_destroy(viewport_);
    wl_subsurface_destroy(subsurface_);
    wl_surface_destroy(surface_);
}

bool PixelLayer::show(const BITMAP* bitmap, const Damage& damage, int scale, bool* failed)
{
    // Both buffers note the damage though only one is written now: the other still lacks this
    // frame when its turn comes.
    for (int b = 0; b < 2; ++b) {
        // With 1000 rectangles kept, 30 more would make 1030, so the list is dropped for one full
        // redraw; exactly 1024 still fit.
        if (damage.everywhere || pending_[b].size() + static_cast<std::size_t>(damage.count) > MAX_PENDING) {
            everywhere_[b] = true;
            pending_[b].clear();
        } else if (!everywhere_[b]) {
            pending_[b].insert(pending_[b].end(), damage.rects, damage.rects + damage.count);
        }
    }
    int b = !buffers_[0].busy() ? 0 : !buffers_[1].busy() ? 1 : -1;
    // Both still with the compositor: the frame waits, its damage kept.
    if (b < 0) {
        return false;
    }
    ShmBuffer& buffer = buffers_[b];
    const int bufferWidth = geometry_.width;
    const int bufferHeight = geometry_.height;
    if (buffer.width() != bufferWidth || buffer.height() != bufferHeight) {
        if (!buffer.create(globals_, bufferWidth, bufferHeight, WL_SHM_FORMAT_XRGB8888)) {
            *failed = true;
            return false;
        }
        // New memory holds nothing of the bitmap, so the kept rectangles alone would not fill it.
        everywhere_[b] = true;
    }
    std::vector<DamageRect> whole;
    if (everywhere_[b]) {
        whole.push_back(DamageRect{0, 0, bitmap->w, bitmap->h});
    }
    const std::vector<DamageRect>& rects = everywhere_[b] ? whole : pending_[b];
    std::uint32_t* pixels = buffer.pixels();
    const auto stride = static_cast<std::size_t>(buffer.stride());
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
            // The stride counts pixels, not bytes. At scale 4 and stride 1920, bitmap pixel (3, 2)
            // starts at (2 * 1920 + 3) * 4 = 15372, which is row 8, column 12.
            std::uint32_t* out = pixels + (static_cast<std::size_t>(y) * stride + left) * scale;
            enlargeRowBlock32(OPAQUE_PIXELS, row565(bitmap, y) + left, right - left, scale, out, stride);
        }
        // Damage is in buffer pixels, hence the same scale as the writing.
        wl_surface_damage_buffer(surface_, left * scale, top * scale, (right - left) * scale, (bottom - top) * scale);
    }
    wl_surface_attach(surface_, buffer.buffer(), 0, 0);
    wl_surface_commit(surface_);
    buffer.attached();
    // Only this buffer has caught up; the other's list stays until it is written.
    pending_[b].clear();
    everywhere_[b] = false;
    return true;
}
