// The least that the hosted run's picture can cost an X server, for the
// measurement beside Debian's hacks (scripts/measure.py): balls of the
// hosted run's sizes, speeds and scale move on the root window at the
// run's frame rate, and each frame does no more than the picture needs:
// one wake-up, and for each ball that moved, its new box copied from an
// enlarged disc kept in the server and black over what it left, in two
// requests and one flush. No scene: no shading, no collisions, nothing
// compared or looked up, overlaps drawn in any order. What a program that
// shows these pixels must spend at least; not a picture to keep.
//
// Usage: copy_floor [--count N]   (10 balls), on $DISPLAY's root window,
// until it is killed.

#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// The hosted run's: the full-screen mode's size, and Allegro's retrace rate.
constexpr int MODE_WIDTH = 640;
constexpr int MODE_HEIGHT = 480;
constexpr int FRAMES_PER_SECOND = 70;

struct FloorBall {
    float x;
    float y;
    float dx;
    float dy;
    int radius;
    Pixmap image;
    // Where its box was last drawn, in area pixels; drawn is false before.
    int left = 0;
    int top = 0;
    bool drawn = false;
};

// A ball drawn as the scene draws one: radius, place, direction and speed
// from rand in the same ranges (pixels of the area, pixels a frame).
FloorBall randomBall(int width, int height)
{
    FloorBall ball{};
    ball.radius = std::rand() % 10 + 10;
    ball.x = static_cast<float>(std::rand() % (width - 2 * ball.radius) + ball.radius);
    ball.y = static_cast<float>(std::rand() % (height - 2 * ball.radius) + ball.radius);
    const double angle = (std::rand() % 100) * M_PI / 100 - M_PI / 2;
    const float speed = static_cast<float>(std::rand() % 20 - 10);
    ball.dx = static_cast<float>(std::cos(angle) * speed);
    ball.dy = static_cast<float>(std::sin(angle) * speed);
    return ball;
}

// A disc of rings darkening outward, enlarged, black around it.
Pixmap discImage(Display* display, Window window, GC gc, int radius, int scale)
{
    const int side = 2 * radius * scale;
    const Pixmap image = XCreatePixmap(display, window, static_cast<unsigned>(side), static_cast<unsigned>(side),
                                       static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display))));
    XSetForeground(display, gc, 0);
    XFillRectangle(display, image, gc, 0, 0, static_cast<unsigned>(side), static_cast<unsigned>(side));
    const unsigned long colour = static_cast<unsigned long>(std::rand() & 0xffffff) | 0x404040;
    for (int ring = radius; ring > 0; --ring) {
        const unsigned long red = ((colour >> 16) & 0xff) * (radius - ring + 1) / radius;
        const unsigned long green = ((colour >> 8) & 0xff) * (radius - ring + 1) / radius;
        const unsigned long blue = (colour & 0xff) * (radius - ring + 1) / radius;
        XSetForeground(display, gc, (red << 16) | (green << 8) | blue);
        const int offset = (radius - ring) * scale;
        const auto diameter = static_cast<unsigned>(2 * ring * scale);
        XFillArc(display, image, gc, offset, offset, diameter, diameter, 0, 360 * 64);
    }
    return image;
}

// The parts of the old box that the new one leaves: at most a strip at a
// side and one at the top or bottom, in window pixels.
int leftBehind(int oldLeft, int oldTop, int newLeft, int newTop, int side, int scale, XRectangle* strips)
{
    int count = 0;
    const auto rect = [&](int left, int top, int right, int bottom) {
        if (left < right && top < bottom) {
            strips[count++] = XRectangle{static_cast<short>(left * scale), static_cast<short>(top * scale),
                                         static_cast<unsigned short>((right - left) * scale),
                                         static_cast<unsigned short>((bottom - top) * scale)};
        }
    };
    const int oldRight = oldLeft + side;
    const int oldBottom = oldTop + side;
    const int newRight = newLeft + side;
    const int newBottom = newTop + side;
    // A box that does not meet the new one is left whole.
    if (newLeft >= oldRight || newRight <= oldLeft || newTop >= oldBottom || newBottom <= oldTop) {
        rect(oldLeft, oldTop, oldRight, oldBottom);
        return count;
    }
    rect(oldLeft, oldTop, newLeft, oldBottom);
    rect(newRight, oldTop, oldRight, oldBottom);
    const int left = std::max(oldLeft, newLeft);
    const int right = std::min(oldRight, newRight);
    rect(left, oldTop, right, newTop);
    rect(left, newBottom, right, oldBottom);
    return count;
}

void addNanoseconds(timespec& time, long nanoseconds)
{
    time.tv_nsec += nanoseconds;
    while (time.tv_nsec >= 1000000000L) {
        time.tv_nsec -= 1000000000L;
        ++time.tv_sec;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    int count = 10;
    if (argc == 3 && std::strcmp(argv[1], "--count") == 0) {
        count = std::atoi(argv[2]);
    }
    if ((argc != 1 && argc != 3) || count < 1 || count > 1000) {
        std::fprintf(stderr, "usage: %s [--count N]   (N from 1 to 1000)\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int windowWidth = DisplayWidth(display, screen);
    const int windowHeight = DisplayHeight(display, screen);
    const int scale = std::max(1, std::min(windowWidth / MODE_WIDTH, windowHeight / MODE_HEIGHT));
    const int width = windowWidth / scale;
    const int height = windowHeight / scale;
    // The largest ball's box must fit.
    if (width < 40 || height < 40) {
        std::fprintf(stderr, "%s: the screen is smaller than a ball\n", argv[0]);
        return 1;
    }

    XGCValues values;
    values.graphics_exposures = False;
    const GC gc = XCreateGC(display, root, GCGraphicsExposures, &values);
    XSetForeground(display, gc, 0);
    XFillRectangle(display, root, gc, 0, 0, static_cast<unsigned>(windowWidth), static_cast<unsigned>(windowHeight));
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    std::vector<FloorBall> balls;
    for (int i = 0; i < count; ++i) {
        balls.push_back(randomBall(width, height));
        balls.back().image = discImage(display, root, gc, balls.back().radius, scale);
    }
    XSetForeground(display, gc, 0);
    XSync(display, False);

    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        addNanoseconds(next, 1000000000L / FRAMES_PER_SECOND);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
        for (FloorBall& ball : balls) {
            ball.x += ball.dx;
            ball.y += ball.dy;
            if (ball.x < ball.radius || ball.x > width - ball.radius) {
                ball.dx = -ball.dx;
            }
            if (ball.y < ball.radius || ball.y > height - ball.radius) {
                ball.dy = -ball.dy;
            }
            const int side = 2 * ball.radius;
            const int left = static_cast<int>(ball.x) - ball.radius;
            const int top = static_cast<int>(ball.y) - ball.radius;
            if (ball.drawn && left == ball.left && top == ball.top) {
                continue;
            }
            if (ball.drawn) {
                XRectangle strips[4];
                const int strip = leftBehind(ball.left, ball.top, left, top, side, scale, strips);
                if (strip > 0) {
                    XFillRectangles(display, root, gc, strips, strip);
                }
            }
            XCopyArea(display, ball.image, root, gc, 0, 0, static_cast<unsigned>(side * scale),
                      static_cast<unsigned>(side * scale), left * scale, top * scale);
            ball.left = left;
            ball.top = top;
            ball.drawn = true;
        }
        XFlush(display);
    }
}
