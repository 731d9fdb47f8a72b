// The full-screen run's X display beyond the library's own driver: the
// mode settling before the run trusts the pointer and the focus.

#include <allegro.h>
// X's own BOOL (from its protocol headers) would clash with the layer's.
#define BOOL XProtocolBool
#include <xalleg.h>
#undef BOOL

#include "platform/posix_host.h"

namespace {

// Long enough for a loaded machine, short enough that a display that never
// settles does not hold up the run. Milliseconds.
constexpr int SETTLE_LIMIT_MS = 3000;
constexpr int SETTLE_STEP_MS = 5;

}  // namespace

void settleFullScreenMode()
{
    if (!_xwin.display || !_xwin.window) {
        return;
    }
    // The library names only its managed window, which stays unmapped in
    // full-screen mode; the window the user sees gets the title too.
    if (_xwin.fs_window) {
        XLOCK();
        XStoreName(_xwin.display, _xwin.fs_window, _xwin.window_title);
        XUNLOCK();
    }
    for (int waited = 0; waited < SETTLE_LIMIT_MS; waited += SETTLE_STEP_MS) {
        // Have the server answer everything the set-up asked for, then hand
        // the events it caused (focus changes of the keyboard grab, the
        // pointer warp) to the library's handlers at once.
        XLOCK();
        XSync(_xwin.display, False);
        XUNLOCK();
        _xwin_handle_input();

        XLOCK();
        Window root;
        Window child;
        int rootX;
        int rootY;
        int windowX;
        int windowY;
        unsigned int buttons;
        const Bool onScreen = XQueryPointer(_xwin.display, _xwin.window, &root, &child, &rootX, &rootY, &windowX,
                                            &windowY, &buttons);
        const int queued = XEventsQueued(_xwin.display, QueuedAlready);
        XUNLOCK();

        // Settled once nothing is left to deliver and the library's idea of
        // the pointer is the server's.
        if (onScreen && queued == 0 && mouse_x == windowX && mouse_y == windowY) {
            return;
        }
        rest(SETTLE_STEP_MS);
    }
}
