// The full-screen run's Linux-host form: the saver inside a window that a
// screensaver daemon hands over. The scene is the full-screen run's, on an
// area that stands where the 640 x 480 mode stands; each frame is enlarged
// by a whole scale into the window. A monotonic clock stands in for the
// retrace counter: one tick for every 1/70 s since the scene started,
// caught up after a late wake-up, and no frame when no tick ran.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "scene/scene.h"
#include "shell/shell.h"

namespace {

using Clock = std::chrono::steady_clock;

// Pixels of the back buffer from the corner to the frame-rate text.
constexpr int RATE_MARGIN = 4;

// Whole periods of the retrace counter from start to now.
long periodsSince(Clock::time_point start, Clock::time_point now)
{
    const long long elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count();
    return static_cast<long>(elapsed * RETRACE_RATE / 1000000000LL);
}

// When period number n begins, rounded up to the nanosecond.
Clock::time_point periodStart(Clock::time_point start, long n)
{
    return start + std::chrono::nanoseconds((n * 1000000000LL + RETRACE_RATE - 1) / RETRACE_RATE);
}

// Frames and ticks of the last whole second, once a second.
class FrameRate {
public:
    explicit FrameRate(Clock::time_point now) : since_(now) {}

    void count(int ticks)
    {
        ++frames_;
        ticks_ += ticks;
        const Clock::time_point now = Clock::now();
        const double seconds = std::chrono::duration<double>(now - since_).count();
        if (seconds >= 1.0) {
            std::snprintf(text_, sizeof text_, "%.1f fps, %.1f ticks/s", frames_ / seconds, ticks_ / seconds);
            since_ = now;
            frames_ = 0;
            ticks_ = 0;
        }
    }

    void draw(BITMAP* bitmap) const
    {
        textout_ex(bitmap, font, text_, RATE_MARGIN, RATE_MARGIN, makecol(255, 255, 255), makecol(0, 0, 0));
    }

private:
    Clock::time_point since_;
    int frames_ = 0;
    long ticks_ = 0;
    char text_[64] = "";
};

}  // namespace

int startHostedArea(int width, int height, const HostedSettings& settings, unsigned seed)
{
    const int scale = settings.scale ? settings.scale : hostedScale(width, height);
    const int areaWidth = std::max(1, width / scale);
    const int areaHeight = std::max(1, height / scale);
    backBuffer = create_bitmap(areaWidth, areaHeight);
    if (!backBuffer) {
        return 0;
    }
    // New balls take their start positions from the area, as they would
    // from a mode of its size.
    standInScreenSize(areaWidth, areaHeight);
    startHostedScene(settings.balls, seed);
    standInScreenSize(0, 0);
    tickScene();
    return scale;
}

int hostedScale(int width, int height)
{
    return std::max(1, std::min(width / FULL_SCREEN_WIDTH, height / FULL_SCREEN_HEIGHT));
}

unsigned hostedSeed(std::time_t now, HWND window)
{
    // An odd factor: in one second, no two windows share a seed.
    return static_cast<unsigned>(now) + 2654435761u * static_cast<unsigned>(window);
}

int runHostedScene(HostedView* view, HWND hostWindow, const HostedSettings& settings)
{
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(COLOUR_DEPTH);
    set_gdi_color_format();

    int result = 0;
    for (bool running = true; running;) {
        int width = 0;
        int height = 0;
        hostedViewSize(view, &width, &height);
        const int scale = startHostedArea(width, height, settings, hostedSeed(seedClock(), hostWindow));
        if (scale == 0) {
            reportFailure("out of memory for the back buffer");
            result = -1;
            break;
        }
        watchHostedFrames(view, backBuffer);
        const Clock::time_point start = Clock::now();
        FrameRate rate(start);
        long ticks = 0;
        // The first frame already shows the scene after its first tick.
        int ticked = 1;
        for (;;) {
            if (ticked > 0) {
                drawScene();
                if (settings.showFrameRate) {
                    rate.count(ticked);
                    rate.draw(backBuffer);
                }
                if (!copyToHostedView(view, backBuffer, scale)) {
                    reportFailure("out of memory for the copy into the window");
                    result = -1;
                    running = false;
                    break;
                }
            }
            const HostedEvent event = waitForHostedView(view, periodStart(start, ticks + 1));
            if (event == HostedEvent::Resized) {
                // A new size is a new area: the scene starts afresh on it.
                dropScene();
                break;
            }
            if (event != HostedEvent::Due) {
                if (event == HostedEvent::Lost) {
                    result = -1;
                }
                running = false;
                break;
            }
            ticked = 0;
            for (const long due = periodsSince(start, Clock::now()); ticks < due; ++ticks) {
                tickScene();
                ++ticked;
            }
        }
    }
    return endRun(nullptr, result);
}

int runHostedSaver(HWND hostWindow, const HostedSettings& settings)
{
    const char* whyNot = nullptr;
    HostedView* view = openHostedView(hostWindow, &whyNot);
    if (!view) {
        if (whyNot) {
            reportFailure("%s", whyNot);
        }
        return -1;
    }
    const int result = runHostedScene(view, hostWindow, settings);
    // With the display gone or memory run out, nothing more goes to the
    // server: a request now could only fail again, inside Xlib.
    if (result == 0) {
        closeHostedView(view);
    } else {
        abandonHostedView(view);
    }
    return result;
}
