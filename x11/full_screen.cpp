// The full-screen run's X display beyond Allegro's own driver: the
// mode settling before the run trusts the pointer and the focus, and the
// conversion of its 16-bit screen to the display's own pixels.

#include <allegro.h>
// X's own BOOL (from its protocol headers) would clash with the layer's.
#define BOOL XProtocolBool
#include <xalleg.h>
#undef BOOL

#include <sys/mman.h>
#include <sys/resource.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "x11/copy/pixel_format.h"
#include "posix/posix_host.h"
#include "x11/x_connection.h"

// The X mouse driver's handler of each pointer event (Allegro's own
// name; Allegro does not declare it for programs).
extern "C" void (*_xwin_mouse_interrupt)(int x, int y, int z, int w, int buttons);

namespace {

// Long enough for a loaded machine, short enough that a display that never
// settles does not hold up the run. Milliseconds.
constexpr int SETTLE_LIMIT_MS = 3000;
constexpr int SETTLE_STEP_MS = 5;

// What the start-up adds to the address space under a limit, from
// Allegro's start to the first frame: about 13.5 MiB here (the smallest
// limit that starts is 26.5 MiB, of which 13 MiB are mapped before
// Allegro starts), and a margin.
constexpr size_t START_ROOM_BYTES = 16u << 20;

struct FullScreenState {
    // The 16-bit screen's pixels as the visual's, for our conversion.
    const std::uint32_t* table = nullptr;
    // The X mouse driver's handler of each pointer event, and whether one
    // of them has had a button down since the watch began.
    void (*mouseEvent)(int, int, int, int, int) = nullptr;
    std::atomic<int> buttonPressed{0};
};

FullScreenState state;

// On Allegro's input thread, for every pointer event, before
// Allegro's own handler.
void onMouseEvent(int x, int y, int z, int w, int buttons)
{
    if (buttons) {
        state.buttonPressed = 1;
    }
    if (state.mouseEvent) {
        state.mouseEvent(x, y, z, w, buttons);
    }
}

// Allegro's screen, rows sy to sy + sh and columns sx to sx + sw, into
// the X image that it puts on the display: one lookup a pixel.
template <typename Pixel>
void convertScreen(int sx, int sy, int sw, int sh)
{
    for (int row = sy; row < sy + sh; ++row) {
        const std::uint16_t* source = reinterpret_cast<const std::uint16_t*>(_xwin.screen_line[row]) + sx;
        Pixel* target = reinterpret_cast<Pixel*>(_xwin.buffer_line[row]) + sx;
        for (int i = 0; i < sw; ++i) {
            target[i] = static_cast<Pixel>(state.table[source[i]]);
        }
    }
}

}  // namespace

bool roomToStartFullScreen()
{
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return true;
    }
    // A mapping of that size counts against the limit as the start-up's
    // allocations will; it is given back at once.
    void* room = mmap(nullptr, START_ROOM_BYTES, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED) {
        return false;
    }
    munmap(room, START_ROOM_BYTES);
    return true;
}

void watchMouseButtons()
{
    if (_xwin_mouse_interrupt && _xwin_mouse_interrupt != onMouseEvent) {
        XLOCK();
        state.mouseEvent = _xwin_mouse_interrupt;
        _xwin_mouse_interrupt = onMouseEvent;
        XUNLOCK();
    }
}

bool mouseButtonPressed()
{
    return state.buttonPressed != 0;
}

bool fullScreenModeDrawable(const char** whyNot)
{
    if (!_xwin.display || _xwin.in_dga_mode || !_xwin.visual) {
        return true;
    }
    if (_xwin.visual->c_class != TrueColor) {
        *whyNot = "the display is not TrueColor (a palette of 8 bits or fewer); velmora draws in true colour only";
        return false;
    }
    // Where the formats match, Allegro draws straight into the image;
    // otherwise its own conversion is right for some visuals only (from
    // 5-6-5 to a 15-bit visual it copies the pixels unchanged).
    if (_xwin.matching_formats || (_xwin.fast_visual_depth != 16 && _xwin.fast_visual_depth != 32)) {
        return true;
    }
    state.table = pixelTableFor(_xwin.visual);
    if (!state.table) {
        *whyNot = "out of memory for the screen's colours";
        return false;
    }
    XLOCK();
    _xwin.screen_to_buffer =
        _xwin.fast_visual_depth == 16 ? convertScreen<std::uint16_t> : convertScreen<std::uint32_t>;
    XUNLOCK();
    return true;
}

bool describeStartFailure(char* reason, std::size_t size)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::snprintf(reason, size, "no X display: DISPLAY is not set");
        return false;
    }
    std::snprintf(reason, size, "cannot open the X display %s", display);
    return true;
}

void settleFullScreenMode()
{
    if (!_xwin.display || !_xwin.window) {
        return;
    }
    // Allegro names only its managed window, which stays unmapped in
    // full-screen mode; the window the user sees gets the title too.
    if (_xwin.fs_window) {
        XLOCK();
        XStoreName(_xwin.display, _xwin.fs_window, _xwin.window_title);
        XUNLOCK();
    }
    for (int waited = 0; waited < SETTLE_LIMIT_MS; waited += SETTLE_STEP_MS) {
        // Have the server answer everything the set-up asked for, then hand
        // the events it caused (focus changes of the keyboard grab, the
        // pointer warp) to Allegro's handlers at once.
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

        // Settled once nothing is left to deliver and Allegro's idea of
        // the pointer is the server's.
        if (onScreen && queued == 0 && mouse_x == windowX && mouse_y == windowY) {
            return;
        }
        rest(SETTLE_STEP_MS);
    }
}
