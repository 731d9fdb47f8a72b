// The hosted run's view on one Wayland output: a layer-shell surface on the
// overlay layer over the whole output, black until its first frame, with
// the frames given as subsurfaces (sprite_layer.h). Frames go only when
// the compositor's last frame callback has come, so an output that is off
// or covered costs nothing: the wait sleeps on the socket alone. Input
// (seat_input.h) ends the run.
//
// The run's area is the output's physical pixels, whatever its scale
// (output_size.h): the buffers are that size, shown through wp_viewport at
// the surface's logical size, so that the compositor maps them 1:1.
//
// The run's host is the output (posix_host.h, hostOfOutput). A lost
// compositor is not said here: the session that started this process says
// it, once for all its outputs.

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <wayland-client.h>

#include "posix/posix_host.h"
#include "posix/termination.h"
#include "viewporter-client-protocol.h"
#include "wayland/channel.h"
#include "wayland/globals.h"
#include "wayland/layer_shell.h"
#include "wayland/output_size.h"
#include "wayland/output_view.h"
#include "wayland/seat_input.h"
#include "wayland/shm_buffer.h"
#include "wayland/sprite_layer.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long the saver waits for the compositor to say the seat is idle
// before it shows all the same, in milliseconds: an idle inhibitor (a
// video playing) can hold the notification back, where the compositor has
// no notification that ignores them, and a person can keep moving the
// mouse as the saver starts by hand.
constexpr int IDLE_WAIT_MS = 2000;

}  // namespace

// Each target defines the view that posix_host.h declares, for programs of
// its own: the X11 one never meets this one.
// cppcheck-suppress ctuOneDefinitionRuleViolation
struct HostedView {
    explicit HostedView(OutputGlobalName name) : outputName(name) {}

    WaylandGlobals globals;
    const OutputGlobalName outputName;
    OutputSize outputSize{measured, this};
    wl_output* output = nullptr;
    wl_surface* surface = nullptr;
    wp_viewport* viewport = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    ShmBuffer black;
    // The surface's size in its own (logical) pixels, as last configured,
    // and in the output's pixels.
    SurfaceGeometry geometry;
    bool configured = false;
    bool resized = false;
    wl_callback* frame = nullptr;
    wl_callback* shownSync = nullptr;
    bool shownAsked = false;
    // How the run ends, once something has ended it: the first that came.
    std::optional<OutputEnding> ending;
    // For ConnectionLost: the connection's error.
    std::string loss;
    SeatInput input;
    std::unique_ptr<SpriteLayer> sprites;

    ~HostedView()
    {
        sprites.reset();
        for (wl_callback* callback : {frame, shownSync}) {
            if (callback) {
                wl_callback_destroy(callback);
            }
        }
        if (viewport) {
            wp_viewport_destroy(viewport);
        }
        if (layer) {
            zwlr_layer_surface_v1_destroy(layer);
        }
        if (surface) {
            wl_surface_destroy(surface);
        }
        black.destroy();
    }

    // The one place that decides the ending.
    void end(OutputEnding why)
    {
        if (!ending) {
            ending = why;
        }
    }

    // The size in the output's pixels for what is known now; a change
    // once the run has started is a resize.
    void measure()
    {
        const SurfaceGeometry next = outputSize.measure(geometry.logicalWidth, geometry.logicalHeight);
        if (configured && (next.width != geometry.width || next.height != geometry.height)) {
            resized = true;
        }
        geometry = next;
    }
    static void measured(void* data) { static_cast<HostedView*>(data)->measure(); }
};

namespace {

HostedView* viewOf(void* data)
{
    return static_cast<HostedView*>(data);
}

// ---------------------------------------------------------------------------
// The layer surface: its size, and its end.

void layerConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t width,
                    std::uint32_t height)
{
    HostedView* view = viewOf(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    view->geometry.logicalWidth = static_cast<int>(width);
    view->geometry.logicalHeight = static_cast<int>(height);
    view->measure();
    view->configured = true;
}
void layerClosed(void* data, zwlr_layer_surface_v1*)
{
    viewOf(data)->end(OutputEnding::OutputGone);
}
const zwlr_layer_surface_v1_listener layerListener = {layerConfigure, layerClosed};

void frameDone(void* data, wl_callback* callback, std::uint32_t)
{
    wl_callback_destroy(callback);
    viewOf(data)->frame = nullptr;
}
const wl_callback_listener frameListener = {frameDone};

// The first frame is with the compositor: the session may say the output
// shows the saver, and keys held from now on are a person's.
void shownDone(void* data, wl_callback* callback, std::uint32_t)
{
    HostedView* view = viewOf(data);
    wl_callback_destroy(callback);
    view->shownSync = nullptr;
    view->input.shown = true;
    tellSession(OutputNews::Shown);
}
const wl_callback_listener shownListener = {shownDone};

// What happened meanwhile, in the order that settles the end: the output's
// going before the input that its going can look like.
void lookAround(HostedView& view)
{
    auto& removed = view.globals.outputsRemoved;
    if (std::find(removed.begin(), removed.end(), view.outputName) != removed.end()) {
        view.end(OutputEnding::OutputGone);
    }
    removed.clear();
    view.globals.outputsAdded.clear();
    if (terminationRequested()) {
        view.end(OutputEnding::AskedToEnd);
    }
    if (view.input.seen()) {
        view.end(OutputEnding::PersonsInput);
    }
    // What the compositor sends next came apart from what came so far.
    ++view.input.wake;
}

void lose(HostedView& view)
{
    if (!view.ending) {
        view.loss = connectionError(view.globals);
    }
    view.end(OutputEnding::ConnectionLost);
}

// Before the surface maps: the seat idle, as the compositor says, so that
// every input from the moment the saver shows brings the compositor's
// `resumed`. Input meanwhile puts the showing off, and ends nothing: the
// key that started the saver is let go, the mouse is still coming to rest.
// The wait is on a timer of the kernel's, whatever the process's clock.
void waitForIdleSeat(HostedView& view)
{
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timer < 0) {
        return;
    }
    itimerspec limit = {};
    limit.it_value.tv_sec = IDLE_WAIT_MS / 1000;
    limit.it_value.tv_nsec = static_cast<long>(IDLE_WAIT_MS % 1000) * 1000000L;
    timerfd_settime(timer, 0, &limit, nullptr);
    std::uint64_t expired = 0;
    while (!view.input.idled && !view.ending) {
        if (!waitForCompositor(view.globals, -1, timer)) {
            lose(view);
        }
        lookAround(view);
        if (read(timer, &expired, sizeof expired) == static_cast<ssize_t>(sizeof expired)) {
            break;
        }
    }
    close(timer);
}

// The black below every frame: a buffer of the surface's whole size that
// the program never writes. Its memory is an empty file, black as it
// stands (XRGB zero), so it takes none of the program's memory, and the
// compositor copies it where balls moved without stretching anything
// (a stretched one-pixel buffer cost the compositor several times more).
bool showBlack(HostedView& view)
{
    const SurfaceGeometry& g = view.geometry;
    if (view.black.width() != g.width || view.black.height() != g.height) {
        if (!view.black.create(view.globals, g.width, g.height, WL_SHM_FORMAT_XRGB8888)) {
            return false;
        }
    }
    wp_viewport_set_destination(view.viewport, g.logicalWidth, g.logicalHeight);
    wl_surface_attach(view.surface, view.black.buffer(), 0, 0);
    wl_surface_damage_buffer(view.surface, 0, 0, g.width, g.height);
    return true;
}

// False when the view can't be shown: with the reason in *whyNot, or with
// whyNot null and the view's ending saying what came first.
bool openView(HostedView& view, const char** whyNot)
{
    switch (connectToCompositor(view.globals, whyNot)) {
    case Connection::Made:
        break;
    case Connection::Refused:
        return false;
    case Connection::Interrupted:
        *whyNot = nullptr;
        view.end(OutputEnding::AskedToEnd);
        return false;
    }
    WaylandGlobals& g = view.globals;
    const auto found = g.outputs.find(view.outputName);
    if (found == g.outputs.end()) {
        *whyNot = nullptr;
        view.end(OutputEnding::OutputGone);
        return false;
    }
    view.output = view.outputSize.bind(g, found->first, found->second);
    if (g.seat) {
        view.input.watch(g);
    }
    if (view.input.notified()) {
        waitForIdleSeat(view);
    }
    view.surface = wl_compositor_create_surface(g.compositor);
    view.viewport = wp_viewporter_get_viewport(g.viewporter, view.surface);
    view.outputSize.follow(g, view.surface);
    view.layer = zwlr_layer_shell_v1_get_layer_surface(g.layerShell, view.surface, view.output,
                                                        ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "velmora");
    zwlr_layer_surface_v1_add_listener(view.layer, &layerListener, &view);
    zwlr_layer_surface_v1_set_anchor(view.layer,
                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(view.layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(view.layer,
                                                     ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    zwlr_layer_surface_v1_set_size(view.layer, 0, 0);
    wl_surface_commit(view.surface);
    // The first configure gives the size; the output's own events come in
    // the same round, and a round more settles what they started.
    while (!view.configured && !view.ending) {
        if (!waitForCompositor(g, -1)) {
            lose(view);
        }
        lookAround(view);
    }
    if (!view.ending && !roundTrip(g)) {
        terminationRequested() ? view.end(OutputEnding::AskedToEnd) : lose(view);
    }
    if (view.ending) {
        *whyNot = nullptr;
        return false;
    }
    view.resized = false;
    if (!showBlack(view)) {
        *whyNot = "out of memory for the surface";
        return false;
    }
    wl_surface_commit(view.surface);
    view.sprites = std::make_unique<SpriteLayer>(g, view.surface);
    wl_display_flush(g.display);
    return true;
}

}  // namespace

OutputRunEnd runOnOutputView(OutputGlobalName output, const HostedSettings& settings)
{
    auto view = std::make_unique<HostedView>(output);
    const char* whyNot = nullptr;
    if (!openView(*view, &whyNot)) {
        if (whyNot) {
            reportFailure("%s", whyNot);
        }
        return OutputRunEnd{view->ending.value_or(OutputEnding::Failed), view->loss};
    }
    const int result = runHostedScene(view.get(), hostOfOutput(output), settings);
    // Read before the view goes. A run that failed has no ending but a lost
    // connection: it said why.
    OutputRunEnd end{view->ending.value_or(OutputEnding::Failed), view->loss};
    result == 0 ? closeHostedView(view.release()) : abandonHostedView(view.release());
    return end;
}

// The contract's open, for the shell's runHostedSaver; this target's run is
// runOnOutputView, which keeps the view to read from it how the run ended.
HostedView* openHostedView(HWND host, const char** whyNot)
{
    auto view = std::make_unique<HostedView>(outputOfHost(host));
    return openView(*view, whyNot) ? view.release() : nullptr;
}

void closeHostedView(HostedView* view)
{
    delete view;
}

void abandonHostedView(HostedView* view)
{
    delete view;
}

void hostedViewSize(const HostedView* view, int* width, int* height)
{
    *width = view->geometry.width;
    *height = view->geometry.height;
}

void watchHostedFrames(HostedView*, BITMAP* bitmap)
{
    watchDrawing(bitmap);
}

HostedEvent waitForHostedView(HostedView* view, std::chrono::steady_clock::time_point deadline)
{
    WaylandGlobals& g = view->globals;
    for (;;) {
        lookAround(*view);
        if (view->ending) {
            return view->ending == OutputEnding::ConnectionLost ? HostedEvent::Lost : HostedEvent::Ended;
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
            lose(*view);
        }
    }
}

bool copyToHostedView(HostedView* view, BITMAP* bitmap, int scale)
{
    bool failed = false;
    if (view->sprites->show(bitmap, scale, view->geometry, &failed)) {
        view->frame = wl_surface_frame(view->surface);
        wl_callback_add_listener(view->frame, &frameListener, view);
        wl_surface_commit(view->surface);
        if (!view->shownAsked) {
            view->shownAsked = true;
            view->shownSync = wl_display_sync(view->globals.display);
            wl_callback_add_listener(view->shownSync, &shownListener, view);
        }
        wl_display_flush(view->globals.display);
    }
    return !failed;
}
