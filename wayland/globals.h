#pragma once

// Inside the Wayland target only: a connection to the compositor and the
// globals that the session and the output views use, bound once the
// registry has been read.

#include <cstdint>
#include <map>
#include <vector>

struct wl_compositor;
struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_subcompositor;
struct wp_viewporter;
struct zwlr_layer_shell_v1;

struct WaylandGlobals {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_subcompositor* subcompositor = nullptr;
    wl_shm* shm = nullptr;
    wp_viewporter* viewporter = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    wl_seat* seat = nullptr;
    // The outputs, by the compositor's name of their global, with the
    // version it offers; not bound here.
    std::map<std::uint32_t, std::uint32_t> outputs;
    // Outputs that came and went since the owner last looked.
    std::vector<std::uint32_t> outputsAdded;
    std::vector<std::uint32_t> outputsRemoved;

    WaylandGlobals() = default;
    WaylandGlobals(const WaylandGlobals&) = delete;
    WaylandGlobals& operator=(const WaylandGlobals&) = delete;
    ~WaylandGlobals();
};

// Connects to the compositor of WAYLAND_DISPLAY and reads its globals.
// False, with the reason, when there is none to connect to, or it lacks
// what velmora-wayland needs (layer-shell above all).
bool connectToCompositor(WaylandGlobals& globals, const char** whyNot);

// Sends what is queued, sleeps until the compositor or a request to end
// says something or the deadline (milliseconds, -1 for none) passes, and
// handles what came. False when the compositor has gone.
bool waitForCompositor(WaylandGlobals& globals, int timeoutMs, const int* moreFds = nullptr, int moreCount = 0,
                       bool* moreReady = nullptr);
