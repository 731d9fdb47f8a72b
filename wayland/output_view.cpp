// The hosted run's view on one Wayland output: a layer-shell surface on the
// overlay layer over the whole output, black until its first frame, with
// the frames given as subsurfaces (sprite_layer.h). Frames go only when
// the compositor's last frame callback has come, so an output that is off
// or covered costs nothing: the wait sleeps on the socket alone. Input
// (seat_input.h) ends the run.
//
// The host given to openHostedView is the compositor's name of the
// output's global, as the registry gives it. A lost compositor is not said
// here: the session that started this process says it, once for all its
// outputs.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <unistd.h>

#include <wayland-client.h>

#include "posix/posix_host.h"
#include "posix/termination.h"
#include "wayland/globals.h"
#include "wayland/output_view.h"
#include "wayland/seat_input.h"
#include "wayland/shm_buffer.h"
#include "wayland/sprite_layer.h"
#include "wayland/layer_shell.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t OUTPUT_VERSION = 3;

OutputEnding lastEnding = OutputEnding::None;

}  // namespace

// Each target defines the view that posix_host.h declares, for programs of
// its own: the X11 one never meets this one.
// cppcheck-suppress ctuOneDefinitionRuleViolation
struct HostedView {
    WaylandGlobals globals;
    std::uint32_t outputName = 0;
    wl_output* output = nullptr;
    int outputScale = 1;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    ShmBuffer black;
    // The surface's size in its own (logical) pixels, as last configured.
    int width = 0;
    int height = 0;
    bool configured = false;
    bool resized = false;
    wl_callback* frame = nullptr;
    OutputEnding ending = OutputEnding::None;
    SeatInput input;
    std::unique_ptr<SpriteLayer> sprites;

    ~HostedView()
    {
        sprites.reset();
        if (frame) {
            wl_callback_destroy(frame);
        }
        if (layer) {
            zwlr_layer_surface_v1_destroy(layer);
        }
        if (surface) {
            wl_surface_destroy(surface);
        }
        black.destroy();
        if (output) {
            wl_output_release(output);
        }
    }

    void end(OutputEnding why)
    {
        if (ending == OutputEnding::None) {
            ending = why;
        }
    }
};

namespace {

// ---------------------------------------------------------------------------
// The output: its scale, for buffers of its physical pixels.

void outputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                    const char*, const char*, std::int32_t)
{
}
void outputMode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
void outputDone(void*, wl_output*) {}
void outputScale(void* data, wl_output*, std::int32_t factor)
{
    auto* view = static_cast<HostedView*>(data);
    if (factor >= 1 && factor != view->outputScale) {
        view->outputScale = factor;
        view->resized = view->configured;
    }
}
void outputName(void*, wl_output*, const char*) {}
void outputDescription(void*, wl_output*, const char*) {}
const wl_output_listener outputListener = {outputGeometry, outputMode, outputDone, outputScale, outputName,
                                           outputDescription};

// ---------------------------------------------------------------------------
// The layer surface: its size, and its end.

void layerConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t width,
                    std::uint32_t height)
{
    auto* view = static_cast<HostedView*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    if (view->configured && (w != view->width || h != view->height)) {
        view->resized = true;
    }
    view->width = w;
    view->height = h;
    view->configured = true;
}
void layerClosed(void* data, zwlr_layer_surface_v1*)
{
    static_cast<HostedView*>(data)->end(OutputEnding::OutputGone);
}
const zwlr_layer_surface_v1_listener layerListener = {layerConfigure, layerClosed};

void frameDone(void* data, wl_callback* callback, std::uint32_t)
{
    auto* view = static_cast<HostedView*>(data);
    wl_callback_destroy(callback);
    view->frame = nullptr;
}
const wl_callback_listener frameListener = {frameDone};

// What the registry says meanwhile: the output's going ends the run.
bool outputGone(HostedView& view)
{
    auto& removed = view.globals.outputsRemoved;
    const bool gone = std::find(removed.begin(), removed.end(), view.outputName) != removed.end();
    removed.clear();
    view.globals.outputsAdded.clear();
    return gone;
}

// The black below every frame: a buffer of the surface's whole size that
// the program never writes. Its memory is an empty file, black as it
// stands (XRGB zero), so it takes none of the program's memory, and the
// compositor copies it where balls moved without stretching anything
// (a stretched one-pixel buffer cost the compositor several times more).
bool showBlack(HostedView& view)
{
    const int width = view.width * view.outputScale;
    const int height = view.height * view.outputScale;
    if (view.black.width() != width || view.black.height() != height) {
        if (!view.black.create(view.globals.shm, width, height, WL_SHM_FORMAT_XRGB8888)) {
            return false;
        }
    }
    wl_surface_set_buffer_scale(view.surface, view.outputScale);
    wl_surface_attach(view.surface, view.black.buffer(), 0, 0);
    wl_surface_damage_buffer(view.surface, 0, 0, width, height);
    return true;
}

}  // namespace

OutputEnding outputViewEnding()
{
    return lastEnding;
}

HostedView* openHostedView(HWND host, const char** whyNot)
{
    auto view = std::make_unique<HostedView>();
    view->outputName = static_cast<std::uint32_t>(host);
    if (!connectToCompositor(view->globals, whyNot)) {
        // The session says it for every output.
        *whyNot = nullptr;
        lastEnding = OutputEnding::Lost;
        return nullptr;
    }
    WaylandGlobals& g = view->globals;
    const auto found = g.outputs.find(view->outputName);
    if (found == g.outputs.end()) {
        lastEnding = OutputEnding::OutputGone;
        return nullptr;
    }
    view->output = static_cast<wl_output*>(
        wl_registry_bind(g.registry, found->first, &wl_output_interface, std::min(found->second, OUTPUT_VERSION)));
    wl_output_add_listener(view->output, &outputListener, view.get());
    if (g.seat) {
        view->input.watch(g.seat);
    }
    view->surface = wl_compositor_create_surface(g.compositor);
    view->layer = zwlr_layer_shell_v1_get_layer_surface(g.layerShell, view->surface, view->output,
                                                         ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "velmora");
    zwlr_layer_surface_v1_add_listener(view->layer, &layerListener, view.get());
    zwlr_layer_surface_v1_set_anchor(view->layer,
                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(view->layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(view->layer,
                                                     ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    zwlr_layer_surface_v1_set_size(view->layer, 0, 0);
    wl_surface_commit(view->surface);
    // The first configure gives the size; the output's scale comes with
    // the output's own events in the same round.
    while (!view->configured && view->ending == OutputEnding::None) {
        if (terminationRequested() || view->input.seen()) {
            view->end(OutputEnding::Input);
            break;
        }
        if (!waitForCompositor(g, -1)) {
            view->end(OutputEnding::Lost);
            break;
        }
        if (outputGone(*view)) {
            view->end(OutputEnding::OutputGone);
        }
    }
    if (view->ending != OutputEnding::None) {
        lastEnding = view->ending;
        return nullptr;
    }
    view->resized = false;
    if (!showBlack(*view)) {
        *whyNot = "out of memory for the surface";
        return nullptr;
    }
    wl_surface_commit(view->surface);
    view->sprites = std::make_unique<SpriteLayer>(g, view->surface);
    wl_display_flush(g.display);
    return view.release();
}

void closeHostedView(HostedView* view)
{
    lastEnding = view->ending == OutputEnding::None ? OutputEnding::Input : view->ending;
    delete view;
}

void abandonHostedView(HostedView* view)
{
    // A run that failed (and said why), unless the compositor went.
    lastEnding = view->ending;
    delete view;
}

void hostedViewSize(const HostedView* view, int* width, int* height)
{
    *width = view->width * view->outputScale;
    *height = view->height * view->outputScale;
}

void watchHostedFrames(HostedView*, BITMAP* bitmap)
{
    watchDrawing(bitmap);
}

HostedEvent waitForHostedView(HostedView* view, std::chrono::steady_clock::time_point deadline)
{
    WaylandGlobals& g = view->globals;
    for (;;) {
        if (terminationRequested() || view->input.seen()) {
            view->end(OutputEnding::Input);
        }
        if (outputGone(*view)) {
            view->end(OutputEnding::OutputGone);
        }
        switch (view->ending) {
        case OutputEnding::None:
            break;
        case OutputEnding::Lost:
            return HostedEvent::Lost;
        default:
            return HostedEvent::Ended;
        }
        if (view->resized) {
            view->resized = false;
            view->sprites->reset();
            if (!showBlack(*view)) {
                // The run can't go on; it ends with -1 and this said why.
                reportFailure("out of memory for the surface");
                return HostedEvent::Lost;
            }
            wl_surface_commit(view->surface);
            return HostedEvent::Resized;
        }
        // While a frame is with the compositor, nothing is drawn: the
        // wait is on the compositor alone, however long it takes.
        int timeoutMs = -1;
        if (!view->frame) {
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) {
                return HostedEvent::Due;
            }
            timeoutMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
        }
        if (!waitForCompositor(g, timeoutMs)) {
            view->end(OutputEnding::Lost);
        }
    }
}

bool copyToHostedView(HostedView* view, BITMAP* bitmap, int scale)
{
    bool failed = false;
    if (view->sprites->show(bitmap, scale, view->outputScale, &failed)) {
        view->frame = wl_surface_frame(view->surface);
        wl_callback_add_listener(view->frame, &frameListener, view);
        wl_surface_commit(view->surface);
        wl_display_flush(view->globals.display);
    }
    return !failed;
}
