// The connection to the compositor: the registry's globals, and the one
// wait of the program, on the compositor's socket and the request to end.

#include "wayland/globals.h"

#include <poll.h>
#include <sys/un.h>

#include <algorithm>
#include <cstdarg>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <wayland-client.h>

#include "posix/termination.h"
#include "ext-idle-notify-v1-client-protocol.h"
#include "relative-pointer-unstable-v1-client-protocol.h"
#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wayland/layer_shell.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#ifdef VELMORA_KDE_IDLE
#include "idle-client-protocol.h"
#endif

namespace {

// The versions the program speaks: what it uses, and no more.
constexpr std::uint32_t COMPOSITOR_VERSION = 4;
constexpr std::uint32_t SHM_VERSION = 1;
// Version 5 is the one that brings wl_seat.release, which the destructor sends where the seat was
// bound high enough.
constexpr std::uint32_t SEAT_VERSION = 5;
constexpr std::uint32_t LAYER_SHELL_VERSION = 2;
// The logical size came in version 2.
constexpr std::uint32_t XDG_OUTPUT_VERSION = 3;
// Version 2 has the notification that idle inhibitors do not hold back,
// where the protocol file has it.
#ifdef EXT_IDLE_NOTIFIER_V1_GET_INPUT_IDLE_NOTIFICATION_SINCE_VERSION
constexpr std::uint32_t IDLE_NOTIFIER_VERSION = 2;
#else
constexpr std::uint32_t IDLE_NOTIFIER_VERSION = 1;
#endif

// libwayland's last message, kept for nobody: the program's own line says
// what went wrong.
char waylandMessage[256];
// A longer message is cut to fit the buffer, and each one overwrites the last.
void keepMessage(const char* format, va_list arguments)
{
    std::vsnprintf(waylandMessage, sizeof waylandMessage, format, arguments);
}

// Asking for a version above the offered one is a protocol error that ends the connection, so the
// lower of the two is bound: a seat offered at 9 is bound at 5, one offered at 3 stays at 3. A
// caller that needs a later request must therefore check the version it got.
template <typename T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface, std::uint32_t offered,
        std::uint32_t wanted)
{
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

// Called for each global the compositor announces, at first within connectToCompositor's round
// trip and later from any dispatch. The first global of a kind is bound and a second one is passed
// over, so a second seat is ignored; outputs are the exception, since all of them are noted.
void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
{
    auto* g = static_cast<WaylandGlobals*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !g->compositor) {
        g->compositor = bind<wl_compositor>(registry, name, &wl_compositor_interface, version, COMPOSITOR_VERSION);
    } else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0 && !g->subcompositor) {
        g->subcompositor = bind<wl_subcompositor>(registry, name, &wl_subcompositor_interface, version, 1);
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !g->shm) {
        g->shm = bind<wl_shm>(registry, name, &wl_shm_interface, version, SHM_VERSION);
    } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0 && !g->viewporter) {
        g->viewporter = bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 && !g->layerShell) {
        g->layerShell =
            bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, version, LAYER_SHELL_VERSION);
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 && !g->xdgOutputs && version >= 2) {
        // A manager offered at version 1 is left alone, so xdgOutputs stays null just as where
        // there is none.
        g->xdgOutputs =
            bind<zxdg_output_manager_v1>(registry, name, &zxdg_output_manager_v1_interface, version, XDG_OUTPUT_VERSION);
    } else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0 && !g->fractionalScales) {
        g->fractionalScales = bind<wp_fractional_scale_manager_v1>(registry, name,
                                                                   &wp_fractional_scale_manager_v1_interface, version, 1);
    } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0 && !g->idleNotifier) {
        g->idleNotifier =
            bind<ext_idle_notifier_v1>(registry, name, &ext_idle_notifier_v1_interface, version, IDLE_NOTIFIER_VERSION);
#ifdef VELMORA_KDE_IDLE
    } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0 && !g->kdeIdle) {
        g->kdeIdle = bind<org_kde_kwin_idle>(registry, name, &org_kde_kwin_idle_interface, version, 1);
#endif
    } else if (std::strcmp(interface, zwp_relative_pointer_manager_v1_interface.name) == 0 && !g->relativePointers) {
        g->relativePointers = bind<zwp_relative_pointer_manager_v1>(registry, name,
                                                                    &zwp_relative_pointer_manager_v1_interface, version, 1);
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !g->seat) {
        g->seat = bind<wl_seat>(registry, name, &wl_seat_interface, version, SEAT_VERSION);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        // The map holds the outputs that exist now, the two lists what happened since the owner
        // looked. An output that comes and goes in between is in both lists and no longer in the
        // map.
        g->outputs[name] = version;
        g->outputsAdded.push_back(name);
    }
}

void globalRemove(void* data, wl_registry*, std::uint32_t name)
{
    auto* g = static_cast<WaylandGlobals*>(data);
    // The compositor gives only a number, which may be that of any global. One that was never an
    // output erases nothing and is not reported.
    if (g->outputs.erase(name) != 0) {
        g->outputsRemoved.push_back(name);
    }
}

const wl_registry_listener registryListener = {global, globalRemove};

}  // namespace

// Everything here was made on the display's connection, so without a display there is nothing to
// let go, and the display itself goes last. Objects made elsewhere from these globals have to be
// destroyed before this runs, as their connection is freed here.
WaylandGlobals::~WaylandGlobals()
{
    if (!display) {
        return;
    }
    if (seat) {
        // Release tells the compositor that the seat is done with; destroy only frees the client's
        // side. An older seat does not know the release request, and sending it would be a
        // protocol error.
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(seat)) >= WL_SEAT_RELEASE_SINCE_VERSION) {
            wl_seat_release(seat);
        } else {
            wl_seat_destroy(seat);
        }
    }
    if (fractionalScales) {
        wp_fractional_scale_manager_v1_destroy(fractionalScales);
    }
    if (idleNotifier) {
        ext_idle_notifier_v1_destroy(idleNotifier);
    }
    if (relativePointers) {
        zwp_relative_pointer_manager_v1_destroy(relativePointers);
    }
#ifdef VELMORA_KDE_IDLE
    if (kdeIdle) {
        org_kde_kwin_idle_destroy(kdeIdle);
    }
#endif
    if (xdgOutputs) {
        zxdg_output_manager_v1_destroy(xdgOutputs);
    }
    if (layerShell) {
        zwlr_layer_shell_v1_destroy(layerShell);
    }
    if (viewporter) {
        wp_viewporter_destroy(viewporter);
    }
    if (shm) {
        wl_shm_destroy(shm);
    }
    if (subcompositor) {
        wl_subcompositor_destroy(subcompositor);
    }
    if (compositor) {
        wl_compositor_destroy(compositor);
    }
    if (registry) {
        wl_registry_destroy(registry);
    }
    wl_display_disconnect(display);
}

void keepWaylandLogQuiet()
{
    // The handler belongs to the library, not to a connection, so one call before the first
    // connection covers them all.
    wl_log_set_handler_client(keepMessage);
}

namespace {

// The socket that WAYLAND_DISPLAY names, as libwayland finds it; false,
// with the reason, where there is none that can be reached.
bool waylandSocketPath(std::string* path, const char** whyNot)
{
    // Static, because the caller gets a pointer into it through whyNot; the next failure here
    // overwrites the text.
    static char reason[400];
    // libwayland takes this before WAYLAND_DISPLAY, even empty.
    if (std::getenv("WAYLAND_SOCKET")) {
        *whyNot = "WAYLAND_SOCKET is set: velmora-wayland makes a connection of its own for each output, and cannot "
                  "use one socket handed over; start it with WAYLAND_DISPLAY alone";
        return false;
    }
    const char* name = std::getenv("WAYLAND_DISPLAY");
    // Left to itself, libwayland would try wayland-0 where the variable is unset. Here unset and
    // empty are both refused.
    if (!name || !*name) {
        *whyNot = "no Wayland display: WAYLAND_DISPLAY is not set";
        return false;
    }
    if (name[0] == '/') {
        *path = name;
    } else {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime) {
            std::snprintf(reason, sizeof reason,
                          "no runtime directory: XDG_RUNTIME_DIR is not set, so the Wayland display '%.200s' is "
                          "nowhere to be found",
                          name);
            *whyNot = reason;
            return false;
        }
        *path = std::string(runtime) + "/" + name;
    }
    // One byte of sun_path is kept for the terminating null: with Linux's 108 bytes, a path of 107
    // still fits and one of 108 is refused.
    constexpr std::size_t LONGEST = sizeof(sockaddr_un::sun_path) - 1;
    if (path->size() > LONGEST) {
        std::snprintf(reason, sizeof reason,
                      "the Wayland display's socket path is %zu bytes long, and a socket's can be at most %zu: "
                      "'%.200s'",
                      path->size(), LONGEST, path->c_str());
        *whyNot = reason;
        return false;
    }
    return true;
}

}  // namespace

// Finds the socket, connects, reads the registry, then checks what was bound. When it fails after
// connecting, the display and the globals stay in g for its destructor. On Interrupted, whyNot is
// left untouched.
Connection connectToCompositor(WaylandGlobals& g, const char** whyNot)
{
    static char reason[400];
    if (!waylandSocketPath(&g.socketPath, whyNot)) {
        return Connection::Refused;
    }
    // The full path is passed rather than the bare name, so that g.socketPath is the very socket
    // connected to.
    g.display = wl_display_connect(g.socketPath.c_str());
    if (!g.display) {
        const int error = errno;
        const bool nobody = error == ENOENT || error == ECONNREFUSED || error == ENOTSOCK;
        std::snprintf(reason, sizeof reason, "cannot connect to the Wayland display %.200s: %s",
                      std::getenv("WAYLAND_DISPLAY"), nobody ? "no compositor answers there" : std::strerror(error));
        *whyNot = reason;
        return Connection::Refused;
    }
    g.registry = wl_display_get_registry(g.display);
    wl_registry_add_listener(g.registry, &registryListener, &g);
    // The compositor handles requests in order, so by the time it answers the round trip it has
    // announced every global it had, and the pointers checked below are final.
    if (!roundTrip(g)) {
        if (terminationRequested()) {
            return Connection::Interrupted;
        }
        std::snprintf(reason, sizeof reason, "lost the Wayland display while reading its globals: %s",
                      connectionError(g));
        *whyNot = reason;
        return Connection::Refused;
    }
    // Only what is checked from here on is required. The seat, the xdg outputs, the fractional
    // scales, the idle notifiers and the relative pointers may stay null, and their users must
    // check.
    if (!g.layerShell) {
        *whyNot = "the compositor has no layer-shell (zwlr_layer_shell_v1), which velmora-wayland needs to cover "
                  "the screen; sway, Hyprland, KDE Plasma, labwc, river, niri and Wayfire have it, GNOME does not";
        return Connection::Refused;
    }
    if (!g.compositor || !g.subcompositor || !g.shm || !g.viewporter) {
        *whyNot = "the compositor lacks wl_compositor, wl_subcompositor, wl_shm or wp_viewporter";
        return Connection::Refused;
    }
    return Connection::Made;
}

bool waitForCompositor(WaylandGlobals& g, int timeoutMs, int moreFd, const sigset_t* signals)
{
    wl_display* display = g.display;
    // A read can be prepared only while no event waits in the queue, so the waiting ones are
    // handled first. Once this succeeds, every way out must either read or cancel the read.
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) {
            return false;
        }
    }
    // A full socket is written once the compositor has read some of it;
    // a request to end, or a signal let through, does not wait for that.
    while (wl_display_flush(display) < 0) {
        const int error = errno;
        if (error != EAGAIN) {
            wl_display_cancel_read(display);
            // Cancelling may change errno, and the caller is to see the flush's own error.
            errno = error;
            return false;
        }
        pollfd out[2] = {{wl_display_get_fd(display), POLLOUT, 0}, {terminationFd(), POLLIN, 0}};
        const bool interrupted = ppoll(out, 2, nullptr, signals) < 0 && errno == EINTR;
        if (out[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            wl_display_cancel_read(display);
            // Poll reports a hang-up without setting errno, so one is supplied.
            errno = EPIPE;
            return false;
        }
        if (interrupted || terminationRequested()) {
            wl_display_cancel_read(display);
            // The connection still stands, so this is no failure. What was not sent stays queued
            // for the next call's flush.
            return true;
        }
    }
    // A negative descriptor is passed over.
    pollfd watch[3] = {{wl_display_get_fd(display), POLLIN, 0}, {terminationFd(), POLLIN, 0}, {moreFd, POLLIN, 0}};
    // 2500 ms becomes 2 s and 500000000 ns. A negative timeout makes no valid limit, and the call
    // below passes none instead.
    timespec limit = {timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
    // The signal mask is swapped and the sleep begun in one step, so a signal arriving just before
    // cannot be missed. An interrupted sleep gives -1 and goes on as one where nothing came.
    const int ready = ppoll(watch, 3, timeoutMs < 0 ? nullptr : &limit, signals);
    // With data still to read, a hang-up is not yet the end: the last bytes may hold the
    // compositor's error, so they are read first.
    if (ready > 0 && (watch[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(watch[0].revents & POLLIN)) {
        wl_display_cancel_read(display);
        errno = EPIPE;
        return false;
    }
    if (ready > 0 && (watch[0].revents & POLLIN)) {
        // Reading uses up the prepared read even when it fails, so nothing is cancelled here.
        if (wl_display_read_events(display) < 0) {
            return false;
        }
    } else {
        wl_display_cancel_read(display);
    }
    // The listeners run here, global and globalRemove among them. True does not tell what ended
    // the sleep; the caller looks for itself.
    return wl_display_dispatch_pending(display) >= 0;
}

bool roundTrip(WaylandGlobals& g)
{
    static const wl_callback_listener listener = {[](void* data, wl_callback* callback, std::uint32_t) {
        *static_cast<bool*>(data) = true;
        wl_callback_destroy(callback);
    }};
    bool done = false;
    wl_callback* callback = wl_display_sync(g.display);
    wl_callback_add_listener(callback, &listener, &done);
    // One wake may bring other events and not the answer, so it waits again until the listener has
    // set done.
    while (!done) {
        if (terminationRequested() || !waitForCompositor(g, -1)) {
            // Its memory is the program's, whatever became of the request.
            wl_callback_destroy(callback);
            return false;
        }
    }
    return true;
}

// The text may lie in a static buffer that the next call overwrites, so it is to be used or copied
// at once.
const char* connectionError(WaylandGlobals& g)
{
    static char text[200];
    const int error = g.display ? wl_display_get_error(g.display) : 0;
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t code = wl_display_get_protocol_error(g.display, &interface, &id);
        std::snprintf(text, sizeof text, "the compositor refused a request to %s (error %u)",
                      interface ? interface->name : "the display", code);
        return text;
    }
    // No recorded error counts as gone too: waitForCompositor can find the hang-up by poll before
    // libwayland has noted anything.
    if (error == EPIPE || error == ECONNRESET || error == 0) {
        return "the compositor has gone";
    }
    return std::strerror(error);
}
