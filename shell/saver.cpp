// The full-screen run and the switch-away flag.

#include <cerrno>
#include <cstdlib>

#include "scene/scene.h"
#include "shell/shell.h"

std::atomic<int> displayActive{-1};

void onSwitchOut()
{
    displayActive = 0;
}

namespace {

bool setFullScreenMode()
{
    // Most capable driver first; the first that sets the mode ends the search.
    return set_gfx_mode(GFX_DIRECTX_ACCEL, FULL_SCREEN_WIDTH, FULL_SCREEN_HEIGHT, 0, 0) == 0 ||
           set_gfx_mode(GFX_DIRECTX_SOFT, FULL_SCREEN_WIDTH, FULL_SCREEN_HEIGHT, 0, 0) == 0 ||
           set_gfx_mode(GFX_DIRECTX_SAFE, FULL_SCREEN_WIDTH, FULL_SCREEN_HEIGHT, 0, 0) == 0;
}

}  // namespace

int runSaver(HINSTANCE, HINSTANCE, HWND)
{
    quitRequested = 0;

    HANDLE guard = CreateMutexA(nullptr, TRUE, GUARD_NAME);
    if (!guard) {
        return -1;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // Another full-screen run holds it; leave that run alone.
        CloseHandle(guard);
        return -1;
    }

    // Without a display the library can't start, and every later call into
    // it would fault.
    if (install_allegro(SYSTEM_AUTODETECT, &errno, atexit) != 0) {
        return endRun(guard, -1);
    }
    set_window_title(SAVER_TITLE);
    install_keyboard();
    install_mouse();
    install_timer();
    set_color_depth(COLOUR_DEPTH);
    // A start that fails gives the guard back for the next run.
    if (!setFullScreenMode()) {
        return endRun(guard, -1);
    }

    set_display_switch_mode(SWITCH_BACKAMNESIA);
    // The focus changes of our own start-up are no switch away.
    settleFullScreenMode();
    set_display_switch_callback(SWITCH_OUT, onSwitchOut);
    // A host that asks the saver to end takes the display away as well.
    onTerminationRequest(onSwitchOut);

    backBuffer = create_bitmap(SCREEN_W, SCREEN_H);
    if (!backBuffer) {
        return endRun(guard, -1);
    }
    startSaverScene();
    tickScene();

    const int startX = mouse_x;
    const int startY = mouse_y;
    int ticks = retrace_count;

    while (displayActive && !quitRequested && !mouse_b && mouse_x == startX && mouse_y == startY) {
        // One tick for every count of the retrace counter, however long the
        // last frame took; the loop never waits.
        while (ticks < retrace_count) {
            tickScene();
            ++ticks;
        }
        drawScene();
        blit(backBuffer, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
        poll_mouse();
    }

    return endRun(guard, 0);
}
