#pragma once

// Inside the Wayland target only: how many of an output's own pixels a
// surface that covers it has, whatever the output's scale: from the
// surface's fractional scale where the compositor gives one
// (wp_fractional_scale_v1) and the output's mode beside its logical size
// (xdg-output) agree with it, else from that mode and logical size alone,
// else from its whole scale.

#include <cstdint>

#include "wayland/surface_geometry.h"

struct WaylandGlobals;
struct wl_output;
struct wl_surface;
struct wp_fractional_scale_v1;
struct zxdg_output_v1;

class OutputSize {
public:
    // onChange(data) follows each set of the output's or the surface's
    // news, once it is whole.
    OutputSize(void (*onChange)(void*), void* data) : changed_(onChange), data_(data) {}
    ~OutputSize();
    OutputSize(const OutputSize&) = delete;
    OutputSize& operator=(const OutputSize&) = delete;

    // Binds the output's global (name, at the version offered) and
    // listens to it.
    wl_output* bind(WaylandGlobals& globals, std::uint32_t name, std::uint32_t offered);
    // Listens to the surface's preferred scale, where there is one.
    void follow(WaylandGlobals& globals, wl_surface* surface);
    // The surface of that logical size in the output's pixels.
    SurfaceGeometry measure(int logicalWidth, int logicalHeight) const;

    // What the output and the compositor say.
    int wholeScale = 1;
    int modeWidth = 0;
    int modeHeight = 0;
    bool quarterTurned = false;
    int logicalWidth = 0;
    int logicalHeight = 0;
    // In 120ths.
    std::uint32_t preferredScale = 0;

    // Says that what it knows changed.
    void changed() const { changed_(data_); }

private:
    void (*changed_)(void*);
    void* data_;
    wl_output* output_ = nullptr;
    zxdg_output_v1* xdgOutput_ = nullptr;
    wp_fractional_scale_v1* fractional_ = nullptr;
};
