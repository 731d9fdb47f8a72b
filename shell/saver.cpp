// The full-screen run and the switch-away flag.

#include <atomic>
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

// A start that fails says why and gives the guard back for the next run.
int refuse(HANDLE guard, const char* reason, const char* detail = nullptr)
{
    reportFailure("%s%s%s", reason, detail ? ": " : "", detail ? detail : "");
    return endRun(guard, -1);
}

// Why the guard could not be taken, from the window system's own code.
const char* guardFailure(DWORD error)
{
    switch (error) {
    case ERROR_TOO_MANY_OPEN_FILES:
        return "too many open files";
    case ERROR_NOT_ENOUGH_MEMORY:
        return "out of memory";
    default:
        return "its directory is missing or not private to you";
    }
}

}  // namespace

int runSaver(HINSTANCE, HINSTANCE, HWND)
{
    quitRequested = 0;
    // A host that asks the saver to end takes the display away as well;
    // one that asked before the run took its guard ends it here.
    onTerminationRequest(onSwitchOut);
    if (!displayActive) {
        return 0;
    }

    HANDLE guard = CreateMutexA(nullptr, TRUE, GUARD_NAME);
    if (!guard) {
        reportFailure("cannot take the guard: %s", guardFailure(GetLastError()));
        return -1;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // Another full-screen run holds it; leave that run alone.
        CloseHandle(guard);
        reportFailure("another full-screen run holds the guard");
        return -1;
    }

    if (!roomToStartFullScreen()) {
        return refuse(guard, "not enough memory to start the full-screen mode");
    }
    // Allegro's own handlers of the signals never see one.
    holdTermination();
    const int started = install_allegro(SYSTEM_AUTODETECT, &errno, atexit);
    resumeTermination();
    // Without a display Allegro can't start, and every later call into
    // it would fault.
    if (started != 0) {
        char reason[160];
        const bool detailed = describeStartFailure(reason, sizeof reason);
        return refuse(guard, reason, detailed && allegro_error[0] ? allegro_error : nullptr);
    }
    set_window_title(SAVER_TITLE);
    // A close message (a log-off, a tool asking the program to end) ends
    // the run as a switch away does.
    set_close_button_callback(onSwitchOut);
    install_keyboard();
    install_mouse();
    // A press counts even when it is released before the loop looks.
    watchMouseButtons();
    install_timer();
    set_color_depth(COLOUR_DEPTH);
    if (!setFullScreenMode()) {
        return refuse(guard, "no 640x480 16-bit full-screen mode", allegro_error);
    }
    const char* whyNot = "";
    if (!fullScreenModeDrawable(&whyNot)) {
        return refuse(guard, whyNot);
    }

    set_display_switch_mode(SWITCH_BACKAMNESIA);
    // The focus changes of our own start-up are no switch away.
    settleFullScreenMode();
    set_display_switch_callback(SWITCH_OUT, onSwitchOut);

    backBuffer = create_bitmap(SCREEN_W, SCREEN_H);
    if (!backBuffer) {
        return refuse(guard, "out of memory for the back buffer");
    }
    startSaverScene();
    tickScene();

    const int startX = mouse_x;
    const int startY = mouse_y;
    int ticks = retrace_count;

    while (displayActive && !quitRequested && !mouse_b && !mouseButtonPressed() && mouse_x == startX &&
           mouse_y == startY) {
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
