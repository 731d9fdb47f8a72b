// What an output tells of its pixels, and the surface's size in them: see
// output_size.h.

#include "wayland/output_size.h"

#include <algorithm>
#include <cmath>

#include <wayland-client.h>

#include "fractional-scale-v1-client-protocol.h"
#include "wayland/globals.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace {

// The version whose release request the output is let go with.
constexpr std::uint32_t OUTPUT_VERSION = 3;

// Each listener here is registered with the OutputSize itself as its data, so this cast holds for
// all of them as long as the object stays at its address.
OutputSize* sizeOf(void* data)
{
    return static_cast<OutputSize*>(data);
}

// Odd transforms are the quarter turns: 3 (270 degrees) gives 3 & 1 = 1, while 2 (180 degrees)
// gives 0.
void outputGeometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                    const char*, const char*, std::int32_t transform)
{
    // 90 and 270 degrees, flipped or not.
    sizeOf(data)->quarterTurned = (transform & 1) != 0;
}
void outputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t)
{
    // An output may announce several modes; only the one in use says how many pixels it has now.
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        sizeOf(data)->modeWidth = width;
        sizeOf(data)->modeHeight = height;
    }
}
// The other output events only store their values. Measuring waits for this one, so a new mode is
// never paired with an old transform or scale.
void outputDone(void* data, wl_output*)
{
    sizeOf(data)->changed();
}
void outputScale(void* data, wl_output*, std::int32_t factor)
{
    // A factor below 1 is dropped and the last good one kept, since measure multiplies by it.
    if (factor >= 1) {
        sizeOf(data)->wholeScale = factor;
    }
}
void outputName(void*, wl_output*, const char*) {}
void outputDescription(void*, wl_output*, const char*) {}
const wl_output_listener outputListener = {outputGeometry, outputMode, outputDone, outputScale, outputName,
                                           outputDescription};

void xdgPosition(void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}
void xdgSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height)
{
    sizeOf(data)->logicalWidth = width;
    sizeOf(data)->logicalHeight = height;
}
// May come beside the output's own done. A repeated call with the same numbers gives the same
// size, which the view does not count as a resize.
void xdgDone(void* data, zxdg_output_v1*)
{
    sizeOf(data)->changed();
}
void xdgName(void*, zxdg_output_v1*, const char*) {}
void xdgDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener xdgOutputListener = {xdgPosition, xdgSize, xdgDone, xdgName, xdgDescription};

// This event stands alone, with no done after it, so the change is told at once.
void preferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale)
{
    sizeOf(data)->preferredScale = scale;
    sizeOf(data)->changed();
}
const wp_fractional_scale_v1_listener fractionalListener = {preferredScale};

}  // namespace

// The objects made from the output go before it. Each is null where bind or follow was not called
// or the compositor lacks the manager.
OutputSize::~OutputSize()
{
    if (fractional_) {
        wp_fractional_scale_v1_destroy(fractional_);
    }
    if (xdgOutput_) {
        zxdg_output_v1_destroy(xdgOutput_);
    }
    if (output_) {
        wl_output_release(output_);
    }
}

wl_output* OutputSize::bind(WaylandGlobals& g, std::uint32_t name, std::uint32_t offered)
{
    // Binding above the offered version is a protocol error, so the lower one is taken: 4 offered
    // binds 3, 2 offered binds 2.
    output_ = static_cast<wl_output*>(
        wl_registry_bind(g.registry, name, &wl_output_interface, std::min(offered, OUTPUT_VERSION)));
    wl_output_add_listener(output_, &outputListener, this);
    // Without this manager the logical size stays 0, and measure passes over the mode.
    if (g.xdgOutputs) {
        xdgOutput_ = zxdg_output_manager_v1_get_xdg_output(g.xdgOutputs, output_);
        zxdg_output_v1_add_listener(xdgOutput_, &xdgOutputListener, this);
    }
    return output_;
}

void OutputSize::follow(WaylandGlobals& g, wl_surface* surface)
{
    if (g.fractionalScales) {
        fractional_ = wp_fractional_scale_manager_v1_get_fractional_scale(g.fractionalScales, surface);
        wp_fractional_scale_v1_add_listener(fractional_, &fractionalListener, this);
    }
}

SurfaceGeometry OutputSize::measure(int w, int h) const
{
    SurfaceGeometry g;
    g.logicalWidth = w;
    g.logicalHeight = h;
    const int turnedWidth = quarterTurned ? modeHeight : modeWidth;
    const int turnedHeight = quarterTurned ? modeWidth : modeHeight;
    // The output's logical size is its mode divided by its scale, cut or
    // rounded to whole pixels. A preferred scale (in 120ths) that does not
    // give it is one from before a change that brought no new one (sway
    // 1.10 tells a scale changed at the same logical size by the mode
    // alone): then the mode beside the logical size says the scale, as it
    // does where the compositor has no fractional scale. Read as 120ths, a
    // cut logical size gives the scale the compositor maps it at (1706 at
    // 2560 gives 1.5, and 2559 pixels), not the mode's width.
    double scale = preferredScale;
    if (turnedWidth > 0 && logicalWidth > 0 && logicalHeight > 0) {
        const auto agrees = [&](double s) {
            return std::fabs(turnedWidth * 120.0 / s - logicalWidth) < 1.0 &&
                   std::fabs(turnedHeight * 120.0 / s - logicalHeight) < 1.0;
        };
        if (scale <= 0 || !agrees(scale)) {
            scale = std::round(turnedWidth * 120.0 / logicalWidth);
        }
    }
    if (scale > 0) {
        // As the protocol has it: rounded half away from zero.
        g.width = static_cast<int>(std::lround(w * scale / 120.0));
        g.height = static_cast<int>(std::lround(h * scale / 120.0));
    } else {
        g.width = w * wholeScale;
        g.height = h * wholeScale;
    }
    const bool whole = w > 0 && h > 0 && g.width % w == 0 && g.height % h == 0 && g.width / w == g.height / h;
    g.wholeScale = whole ? g.width / w : 0;
    return g;
}
