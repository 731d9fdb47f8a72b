// The connection to the compositor: the registry's globals, and the one
// wait of the program, on the compositor's socket and the request to end.

#include "wayland/globals.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <wayland-client.h>

#include "posix/termination.h"
#include "viewporter-client-protocol.h"
#include "wayland/layer_shell.h"

namespace {

// The versions the program speaks: what it uses, and no more.
constexpr std::uint32_t COMPOSITOR_VERSION = 4;
constexpr std::uint32_t SHM_VERSION = 1;
constexpr std::uint32_t SEAT_VERSION = 5;
constexpr std::uint32_t LAYER_SHELL_VERSION = 2;

template <typename T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface, std::uint32_t offered,
        std::uint32_t wanted)
{
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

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
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !g->seat) {
        g->seat = bind<wl_seat>(registry, name, &wl_seat_interface, version, SEAT_VERSION);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        g->outputs[name] = version;
        g->outputsAdded.push_back(name);
    }
}

void globalRemove(void* data, wl_registry*, std::uint32_t name)
{
    auto* g = static_cast<WaylandGlobals*>(data);
    if (g->outputs.erase(name) != 0) {
        g->outputsRemoved.push_back(name);
    }
}

const wl_registry_listener registryListener = {global, globalRemove};

}  // namespace

WaylandGlobals::~WaylandGlobals()
{
    if (!display) {
        return;
    }
    if (seat) {
        wl_seat_destroy(seat);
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

bool connectToCompositor(WaylandGlobals& g, const char** whyNot)
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) {
        *whyNot = "no Wayland display: WAYLAND_DISPLAY is not set";
        return false;
    }
    g.display = wl_display_connect(nullptr);
    if (!g.display) {
        static char reason[256];
        std::snprintf(reason, sizeof reason, "cannot connect to the Wayland display %.160s: no compositor answers there",
                      name);
        *whyNot = reason;
        return false;
    }
    g.registry = wl_display_get_registry(g.display);
    wl_registry_add_listener(g.registry, &registryListener, &g);
    if (wl_display_roundtrip(g.display) < 0) {
        *whyNot = "lost the Wayland display while reading its globals";
        return false;
    }
    if (!g.layerShell) {
        *whyNot = "the compositor has no layer-shell (zwlr_layer_shell_v1), which velmora-wayland needs to cover "
                  "the screen; sway, Hyprland, KDE Plasma, labwc, river, niri and Wayfire have it, GNOME does not";
        return false;
    }
    if (!g.compositor || !g.subcompositor || !g.shm || !g.viewporter) {
        *whyNot = "the compositor lacks wl_compositor, wl_subcompositor, wl_shm or wp_viewporter";
        return false;
    }
    return true;
}

bool waitForCompositor(WaylandGlobals& g, int timeoutMs, const int* moreFds, int moreCount, bool* moreReady)
{
    wl_display* display = g.display;
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) {
            return false;
        }
    }
    // A full socket is written once the compositor has read some of it.
    while (wl_display_flush(display) < 0) {
        if (errno != EAGAIN) {
            wl_display_cancel_read(display);
            return false;
        }
        pollfd out = {wl_display_get_fd(display), POLLOUT, 0};
        poll(&out, 1, -1);
    }
    constexpr int MAX_WATCHED = 64;
    pollfd watch[MAX_WATCHED];
    int count = 0;
    watch[count++] = {wl_display_get_fd(display), POLLIN, 0};
    watch[count++] = {terminationFd(), POLLIN, 0};
    for (int i = 0; i < moreCount && count < MAX_WATCHED; ++i) {
        watch[count++] = {moreFds[i], POLLIN, 0};
    }
    const int ready = poll(watch, static_cast<nfds_t>(count), timeoutMs);
    if (ready > 0 && (watch[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(watch[0].revents & POLLIN)) {
        wl_display_cancel_read(display);
        return false;
    }
    if (ready > 0 && (watch[0].revents & POLLIN)) {
        if (wl_display_read_events(display) < 0) {
            return false;
        }
    } else {
        wl_display_cancel_read(display);
    }
    for (int i = 0; moreReady && i < moreCount; ++i) {
        moreReady[i] = i + 2 < count && watch[i + 2].revents != 0;
    }
    return wl_display_dispatch_pending(display) >= 0;
}
