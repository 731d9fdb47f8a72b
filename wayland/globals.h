#pragma once

// Inside the Wayland target only: a connection to the compositor and the
// globals that the session and the output views use, bound once the
// registry has been read.

#include <signal.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct wl_compositor;
struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_subcompositor;
struct wp_fractional_scale_manager_v1;
struct wp_viewporter;
struct zwlr_layer_shell_v1;
struct zxdg_output_manager_v1;
struct ext_idle_notifier_v1;
struct org_kde_kwin_idle;
struct zwp_relative_pointer_manager_v1;

struct WaylandGlobals {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_subcompositor* subcompositor = nullptr;
    wl_shm* shm = nullptr;
    wp_viewporter* viewporter = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    wl_seat* seat = nullptr;
    // Where the compositor offers them: an output's logical size, and the
    // scale it renders a surface at when that is not a whole number.
    zxdg_output_manager_v1* xdgOutputs = nullptr;
    wp_fractional_scale_manager_v1* fractionalScales = nullptr;
    // Where the compositor offers one: its word that a person did
    // something on the seat, the standard one before KDE's.
    ext_idle_notifier_v1* idleNotifier = nullptr;
    org_kde_kwin_idle* kdeIdle = nullptr;
    // Where the compositor offers it: a pointer device's own motion, which
    // comes for no motion of the compositor's (a warp, a layout changed).
    zwp_relative_pointer_manager_v1* relativePointers = nullptr;
    // The outputs, by the compositor's name of their global, with the
    // version it offers; not bound here.
    std::map<std::uint32_t, std::uint32_t> outputs;
    // Outputs that came and went since the owner last looked.
    std::vector<std::uint32_t> outputsAdded;
    std::vector<std::uint32_t> outputsRemoved;
    // The socket that WAYLAND_DISPLAY names, as libwayland found it.
    std::string socketPath;

    WaylandGlobals() = default;
    WaylandGlobals(const WaylandGlobals&) = delete;
    WaylandGlobals& operator=(const WaylandGlobals&) = delete;
    ~WaylandGlobals();
};

// From now on libwayland's own messages are kept, not written to standard
// error: the program says one line of its own.
void keepWaylandLogQuiet();

enum class Connection : std::uint8_t {
    Made,
    // No compositor to connect to, or one that lacks what is needed; the
    // reason is in *whyNot.
    Refused,
    // A request to end came first.
    Interrupted,
};

// Connects to the compositor of WAYLAND_DISPLAY and reads its globals.
// Refused, with the reason, also where the environment names no socket
// that can be reached: WAYLAND_DISPLAY unset, no runtime directory for a
// relative name, a path too long for a socket, or a socket handed over in
// WAYLAND_SOCKET, which a session of several connections cannot use.
Connection connectToCompositor(WaylandGlobals& globals, const char** whyNot);

// Sends what is queued, sleeps until the compositor, a request to end or
// the further descriptor (where it is one) says something or the deadline
// (milliseconds, -1 for none) passes, and handles what came. Where
// signals is given, those signals are let through for the sleep alone.
// False when the connection has gone.
bool waitForCompositor(WaylandGlobals& globals, int timeoutMs, int moreFd = -1, const sigset_t* signals = nullptr);

// A round trip that a request to end cuts short: false when the
// connection went or the request came (terminationRequested tells).
bool roundTrip(WaylandGlobals& globals);

// Why the connection failed, as a phrase: errno's text, or what the
// compositor said of the request it refused.
const char* connectionError(WaylandGlobals& globals);
