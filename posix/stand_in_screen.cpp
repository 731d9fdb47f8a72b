// A screen size for runs whose area is a window rather than a mode:
// Allegro's SCREEN_W and SCREEN_H read the graphics driver's size, so a
// driver that stands in for none carries it meanwhile.

#include <allegro.h>

#include "posix/posix_host.h"

namespace {

// What SCREEN_W and SCREEN_H read while a size is stood in.
struct ScreenSizeState {
    GFX_DRIVER standIn;
    GFX_DRIVER* saved = nullptr;
    bool active = false;
};

ScreenSizeState state;

}  // namespace

void standInScreenSize(int width, int height)
{
    if (width == 0 && height == 0) {
        if (state.active) {
            gfx_driver = state.saved;
            state.active = false;
        }
        return;
    }
    if (!state.active) {
        state.saved = gfx_driver;
        state.active = true;
    }
    state.standIn = GFX_DRIVER();
    state.standIn.w = width;
    state.standIn.h = height;
    gfx_driver = &state.standIn;
}
