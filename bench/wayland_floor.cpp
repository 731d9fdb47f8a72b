// The least that the hosted run's picture can cost a Wayland compositor,
// for the measurement beside velmora-hack (scripts/measure_wayland.py):
// boxes of the hosted run's balls' sizes, speeds and scale move over a
// black layer surface on the first output, a frame each time the
// compositor's frame callback comes, and each frame does no more than the
// picture needs. No scene, no shading, no collisions: what any client
// that shows these pixels makes the compositor do at least.
//
//   wayland_floor --subsurfaces   each box an opaque subsurface, moved
//   wayland_floor --damage        one surface, two buffers; each frame
//                                 writes the boxes and black where they
//                                 were, and damages only those
//
// Usage: wayland_floor --subsurfaces|--damage [--count N], until killed.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include <wayland-client.h>

#include "posix/posix_host.h"
#include "posix/termination.h"
#include "wayland/globals.h"
#include "wayland/layer_shell.h"
#include "wayland/shm_buffer.h"

namespace {

// Connects to the compositor, puts a layer surface on an output, then moves coloured squares over
// it until asked to stop. The compositor's events reach main through Floor: configure stores the
// size and done clears the pending frame callback, both while main waits in waitForCompositor.
// Main has to learn the size before it can make buffers and boxes. After that, each pass of the
// loop either waits for the pending callback or steps the boxes, places them by subsurface or by
// pixels, asks for a new callback and commits.
constexpr int MODE_WIDTH = 640;
constexpr int MODE_HEIGHT = 480;
constexpr int TICKS_PER_SECOND = 70;

// x and y are the centre and dx and dy the movement per tick, in pixels before enlargement; side
// is in output pixels, already multiplied by the scale. The surface, subsurface and image are
// filled in subsurface mode alone.
struct Box {
    float x;
    float y;
    float dx;
    float dy;
    int side;
    std::uint32_t colour;
    wl_surface* surface = nullptr;
    wl_subsurface* subsurface = nullptr;
    ShmBuffer image;
    // Its last place in each buffer (damage mode), in output pixels.
    int left[2] = {-1, -1};
    int top[2] = {-1, -1};
};

struct Floor {
    WaylandGlobals g;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    int width = 0;
    int height = 0;
    bool configured = false;
    // Not null while a frame callback is outstanding; the main loop draws no new frame until done
    // clears it.
    wl_callback* frame = nullptr;
};

// The acknowledgement has to precede the commit that first attaches a buffer, or the compositor
// raises a protocol error.
void configure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t w, std::uint32_t h)
{
    auto* floor = static_cast<Floor*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    floor->width = static_cast<int>(w);
    floor->height = static_cast<int>(h);
    floor->configured = true;
}
void closed(void*, zwlr_layer_surface_v1*)
{
    std::exit(0);
}
const zwlr_layer_surface_v1_listener layerListener = {configure, closed};

// A frame callback fires once, so it is destroyed here, and the cleared pointer lets the main loop
// draw again.
void done(void* data, wl_callback* callback, std::uint32_t)
{
    wl_callback_destroy(callback);
    static_cast<Floor*>(data)->frame = nullptr;
}
const wl_callback_listener frameListener = {done};

// Cuts the square to the buffer's edges: left -5 with side 20 fills columns 0 to 14. The stride
// counts pixels, not bytes, since it is added to a 32-bit pointer.
void fill(ShmBuffer& buffer, int left, int top, int side, std::uint32_t colour)
{
    const int right = std::min(buffer.width(), left + side);
    const int bottom = std::min(buffer.height(), top + side);
    for (int y = std::max(0, top); y < bottom; ++y) {
        std::uint32_t* row = buffer.pixels() + static_cast<std::size_t>(y) * buffer.stride();
        std::fill(row + std::max(0, left), row + right, colour);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    bool damageMode = false;
    int count = 10;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--damage") == 0) {
            damageMode = true;
        } else if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
            // Text that is not a number gives 0 from atoi and so becomes 1. A --count with no
            // value after it falls through to the usage message.
            count = std::max(1, std::min(1000, std::atoi(argv[++i])));
        } else if (std::strcmp(argv[i], "--subsurfaces") != 0) {
            std::fprintf(stderr, "usage: wayland_floor --subsurfaces|--damage [--count N]\n");
            return 2;
        }
    }
    watchForTermination();
    Floor floor;
    const char* whyNot = "";
    if (connectToCompositor(floor.g, &whyNot) != Connection::Made || floor.g.outputs.empty()) {
        std::fprintf(stderr, "wayland_floor: %s\n", whyNot);
        return 1;
    }
    auto* output = static_cast<wl_output*>(
        wl_registry_bind(floor.g.registry, floor.g.outputs.begin()->first, &wl_output_interface, 1));
    floor.surface = wl_compositor_create_surface(floor.g.compositor);
    floor.layer = zwlr_layer_shell_v1_get_layer_surface(floor.g.layerShell, floor.surface, output,
                                                          ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "velmora-floor");
    zwlr_layer_surface_v1_add_listener(floor.layer, &layerListener, &floor);
    // All four edges (1 + 2 + 4 + 8). No size is requested, so the protocol needs opposite edges
    // anchored, and the compositor picks the size that configure receives.
    zwlr_layer_surface_v1_set_anchor(floor.layer, 15);
    zwlr_layer_surface_v1_set_exclusive_zone(floor.layer, -1);
    // A first commit without a buffer is what asks for the configure event; attaching one earlier
    // would be a protocol error.
    wl_surface_commit(floor.surface);
    while (!floor.configured && waitForCompositor(floor.g, -1)) {
    }
    const int w = floor.width;
    const int h = floor.height;
    // The largest whole enlargement at which the mode fits, at least 1: 1920x1080 gives min(3, 2)
    // = 2, and so an area of 960x540.
    const int scale = std::max(1, std::min(w / MODE_WIDTH, h / MODE_HEIGHT));
    const int areaWidth = w / scale;
    const int areaHeight = h / scale;
    // Black: empty memory, never written (damage mode writes two of them).
    ShmBuffer buffers[2];
    for (int b = 0; b < (damageMode ? 2 : 1); ++b) {
        buffers[b].create(floor.g, w, h, WL_SHM_FORMAT_XRGB8888);
    }
    wl_surface_attach(floor.surface, buffers[0].buffer(), 0, 0);
    wl_surface_damage_buffer(floor.surface, 0, 0, w, h);
    wl_surface_commit(floor.surface);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    std::vector<std::unique_ptr<Box>> boxes;
    for (int i = 0; i < count; ++i) {
        auto box = std::make_unique<Box>();
        const int radius = std::rand() % 10 + 10;
        box->side = 2 * radius * scale;
        // Keeps the whole box inside at the start: radius 10 in a width of 960 gives centres from
        // 10 to 949.
        box->x = static_cast<float>(std::rand() % (areaWidth - 2 * radius) + radius);
        box->y = static_cast<float>(std::rand() % (areaHeight - 2 * radius) + radius);
        // The angle covers a half turn; speeds from -10 to 9 supply the opposite directions, and 0
        // leaves a box standing still.
        const double angle = (std::rand() % 100) * M_PI / 100 - M_PI / 2;
        const float speed = static_cast<float>(std::rand() % 20 - 10);
        box->dx = static_cast<float>(std::cos(angle) * speed);
        box->dy = static_cast<float>(std::sin(angle) * speed);
        // The OR keeps every channel at 0x40 or more, so that no box is lost against the black.
        box->colour = 0xff404040u | static_cast<std::uint32_t>(std::rand() & 0xffffff);
        if (!damageMode) {
            box->image.create(floor.g, box->side, box->side, WL_SHM_FORMAT_XRGB8888);
            fill(box->image, 0, 0, box->side, box->colour);
            box->surface = wl_compositor_create_surface(floor.g.compositor);
            // A new subsurface is synchronised: what its own commit sets is held back until the
            // parent surface commits.
            box->subsurface = wl_subcompositor_get_subsurface(floor.g.subcompositor, box->surface, floor.surface);
            wl_surface_attach(box->surface, box->image.buffer(), 0, 0);
            wl_surface_commit(box->surface);
        }
        boxes.push_back(std::move(box));
    }
    const auto start = std::chrono::steady_clock::now();
    long ticks = 0;
    while (!terminationRequested()) {
        if (floor.frame) {
            if (!waitForCompositor(floor.g, -1)) {
                return 1;
            }
            continue;
        }
        // The boxes move as balls do, 70 steps a second, bouncing.
        const long due = static_cast<long>(std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                                               .count() * TICKS_PER_SECOND);
        for (; ticks < due; ++ticks) {
            for (auto& box : boxes) {
                const float half = static_cast<float>(box->side / scale) / 2;
                // Tested before the move: with half 10, x 12 and dx -5, the next place would be 7,
                // so dx becomes 5 and x 17.
                if (box->x + box->dx < half || box->x + box->dx > areaWidth - half) {
                    box->dx = -box->dx;
                }
                if (box->y + box->dy < half || box->y + box->dy > areaHeight - half) {
                    box->dy = -box->dy;
                }
                box->x += box->dx;
                box->y += box->dy;
            }
        }
        // The buffers need not alternate, which is why each box remembers its place in each buffer
        // separately.
        const int b = damageMode ? (buffers[0].busy() ? 1 : 0) : 0;
        for (auto& box : boxes) {
            // Truncated before enlarging, so boxes move by whole enlarged pixels: x 100.7, side 40
            // and scale 2 give 90.7, then 90, then 180.
            const int left = static_cast<int>(box->x - static_cast<float>(box->side / scale) / 2) * scale;
            const int top = static_cast<int>(box->y - static_cast<float>(box->side / scale) / 2) * scale;
            if (!damageMode) {
                // Takes effect with the parent's commit below, so all boxes move in the same
                // frame.
                wl_subsurface_set_position(box->subsurface, left, top);
                continue;
            }
            ShmBuffer& buffer = buffers[b];
            // Black goes where this buffer last had the box, which may be older than the previous
            // frame; -1 means it was not drawn here yet.
            if (box->left[b] >= 0) {
                fill(buffer, box->left[b], box->top[b], box->side, 0);
            }
            // What the buffer shown last had there changes too.
            const int other = 1 - b;
            if (box->left[other] >= 0) {
                wl_surface_damage_buffer(floor.surface, box->left[other], box->top[other], box->side, box->side);
            }
            if (box->left[b] >= 0) {
                wl_surface_damage_buffer(floor.surface, box->left[b], box->top[b], box->side, box->side);
            }
            fill(buffer, left, top, box->side, box->colour);
            wl_surface_damage_buffer(floor.surface, left, top, box->side, box->side);
            box->left[b] = left;
            box->top[b] = top;
        }
        if (damageMode) {
            wl_surface_attach(floor.surface, buffers[b].buffer(), 0, 0);
            buffers[b].attached();
        }
        // The request belongs to the next commit, so it has to come before it. That commit is
        // needed in subsurface mode too, where it applies the new positions though no new buffer
        // is attached.
        floor.frame = wl_surface_frame(floor.surface);
        wl_callback_add_listener(floor.frame, &frameListener, &floor);
        wl_surface_commit(floor.surface);
    }
    return 0;
}
