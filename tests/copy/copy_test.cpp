// The copy into a window, on a real X server: after every copy of a frame
// sequence the window holds exactly what a full copy of that frame gives,
// enlarged by whole-pixel blocks, with the strip beyond it black; a frame
// that did not change sends nothing. Reaches the layer's own device
// contexts (x11/copy/copy.h) for the copy with a scale.

#include <cstdint>
#include <string>
#include <vector>

// Before Xlib, whose macros (None, Bool) would clash with it.
#include <gtest/gtest.h>

#include <allegro.h>

#include "x11/copy/copy.h"
#include "platform/platform.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int AREA_WIDTH = 90;
constexpr int AREA_HEIGHT = 60;
// Window pixels beyond the enlarged area, right and below.
constexpr int STRIP = 2;
constexpr unsigned long MARK = 0x00ff00;

// 5-6-5 widened to 8-8-8 by repeating each channel's top bits.
unsigned long expected24(int pixel)
{
    const int r = (pixel >> 11) & 0x1f;
    const int g = (pixel >> 5) & 0x3f;
    const int b = pixel & 0x1f;
    return (static_cast<unsigned long>((r << 3) | (r >> 2)) << 16) |
           (static_cast<unsigned long>((g << 2) | (g >> 4)) << 8) | static_cast<unsigned long>((b << 3) | (b >> 2));
}

// A sprite of the given size: a disc of a colour ramp, in the mask colour
// around it, so that drawing it leaves what lies outside the disc.
BITMAP* makeSprite(int size, int seed)
{
    BITMAP* sprite = create_bitmap(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // A disc, as the balls are: transparent outside it, and on the
            // outer row and column.
            const int dx = 2 * x + 1 - size;
            const int dy = 2 * y + 1 - size;
            const bool outside = dx * dx + dy * dy > (size - 2) * (size - 2);
            putpixel(sprite, x, y, outside ? makecol(255, 0, 255) : makecol(seed * 40 + x * 7, y * 9, 255 - seed * 30));
        }
    }
    return sprite;
}

class Copy : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        scale = GetParam();
        width = AREA_WIDTH * scale + STRIP;
        height = AREA_HEIGHT * scale + STRIP;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height), 0, 0, MARK);
        XMapWindow(display, window);
        XSync(display, False);
        dc = openDeviceContext(display, window);
        ASSERT_NE(dc, nullptr);
        set_gdi_color_format();
        frame = create_bitmap(AREA_WIDTH, AREA_HEIGHT);
        for (int i = 0; i < 3; ++i) {
            sprites.push_back(makeSprite(12 + 5 * i, i));
        }
    }
    void TearDown() override
    {
        for (BITMAP* sprite : sprites) {
            destroy_bitmap(sprite);
        }
        destroy_bitmap(frame);
        forgetDeviceContext(window);
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }

    void copy()
    {
        ASSERT_TRUE(copyIntoWindow(dc, frame, 0, 0, scale, true));
        XSync(display, False);
    }

    // The first window pixel, as "x,y", that is not what a full copy of the
    // frame gives; "" when there is none.
    std::string firstWrongPixel()
    {
        XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                  AllPlanes, ZPixmap);
        std::string wrong;
        for (int y = 0; y < height && wrong.empty(); ++y) {
            for (int x = 0; x < width && wrong.empty(); ++x) {
                const bool inside = x < AREA_WIDTH * scale && y < AREA_HEIGHT * scale;
                const unsigned long want = inside ? expected24(getpixel(frame, x / scale, y / scale)) : 0;
                if ((XGetPixel(image, x, y) & 0xffffff) != want) {
                    wrong = std::to_string(x) + "," + std::to_string(y);
                }
            }
        }
        XDestroyImage(image);
        return wrong;
    }

    // Paints the window over with the mark colour, behind the copy's back.
    void paintOver()
    {
        XSetWindowBackground(display, window, MARK);
        XClearWindow(display, window);
        XSync(display, False);
    }

    bool windowShowsMark()
    {
        XImage* image = XGetImage(display, window, 0, 0, 1, 1, AllPlanes, ZPixmap);
        const bool marked = (XGetPixel(image, 0, 0) & 0xffffff) == MARK;
        XDestroyImage(image);
        return marked;
    }

    Display* display = nullptr;
    Window window = 0;
    HDC dc = nullptr;
    int scale = 1;
    int width = 0;
    int height = 0;
    BITMAP* frame = nullptr;
    std::vector<BITMAP*> sprites;
};

// One frame of a sequence: the scene cleared and drawn again, as the runs
// draw theirs, and what happens to the window before its copy.
struct Step {
    const char* what;
    void (*draw)(BITMAP* frame, const std::vector<BITMAP*>& sprites);
    bool exposeFirst;
};

TEST_P(Copy, EveryFrameOfASequenceEqualsAFullCopy)
{
    const Step steps[] = {
        {"first frame", [](BITMAP* f, const std::vector<BITMAP*>& s) {
             draw_sprite(f, s[0], 5, 5);
             draw_sprite(f, s[1], 40, 20);
         }, false},
        {"one sprite moves", [](BITMAP* f, const std::vector<BITMAP*>& s) {
             draw_sprite(f, s[0], 8, 7);
             draw_sprite(f, s[1], 40, 20);
         }, false},
        {"one appears, overlapping", [](BITMAP* f, const std::vector<BITMAP*>& s) {
             draw_sprite(f, s[0], 11, 9);
             draw_sprite(f, s[1], 40, 20);
             draw_sprite(f, s[2], 30, 15);
         }, false},
        {"one leaves", [](BITMAP* f, const std::vector<BITMAP*>& s) {
             draw_sprite(f, s[0], 14, 11);
             draw_sprite(f, s[2], 30, 15);
         }, false},
        {"one steps into the place another leaves", [](BITMAP* f, const std::vector<BITMAP*>& s) {
             draw_sprite(f, s[0], 19, 13);
             draw_sprite(f, s[2], 60, 36);
         }, false},
        {"an exposure, nothing moved", [](BITMAP* f, const std::vector<BITMAP*>& s) {
             draw_sprite(f, s[0], 19, 13);
             draw_sprite(f, s[2], 60, 36);
         }, true},
        {"half past the edges", [](BITMAP* f, const std::vector<BITMAP*>& s) {
             draw_sprite(f, s[0], -6, 50);
             draw_sprite(f, s[2], 80, -10);
         }, false},
        {"a pile", [](BITMAP* f, const std::vector<BITMAP*>& s) {
             draw_sprite(f, s[2], 30, 20);
             draw_sprite(f, s[0], 36, 24);
             draw_sprite(f, s[1], 33, 28);
         }, false},
        {"the pile moves and its order turns", [](BITMAP* f, const std::vector<BITMAP*>& s) {
             draw_sprite(f, s[1], 34, 29);
             draw_sprite(f, s[0], 37, 24);
             draw_sprite(f, s[2], 31, 21);
         }, false},
        {"a sprite's own pixels change where it stands", [](BITMAP* f, const std::vector<BITMAP*>& s) {
             rectfill(s[0], 4, 4, 9, 9, makecol(0, 255, 0));
             draw_sprite(f, s[1], 34, 29);
             draw_sprite(f, s[0], 37, 24);
             draw_sprite(f, s[2], 31, 21);
         }, false},
        {"text", [](BITMAP* f, const std::vector<BITMAP*>& s) {
             draw_sprite(f, s[1], 2, 2);
             textout_ex(f, font, "70.0 fps", 10, 40, makecol(255, 255, 255), makecol(0, 0, 0));
         }, false},
        {"drawing the copy does not follow", [](BITMAP* f, const std::vector<BITMAP*>&) {
             rectfill(f, 20, 10, 50, 30, makecol(10, 200, 30));
             putpixel(f, 89, 59, makecol(255, 255, 0));
         }, false},
        {"empty", [](BITMAP*, const std::vector<BITMAP*>&) {}, false},
    };
    // The same steps drawn into a bitmap that no copy watches.
    BITMAP* reference = create_bitmap(AREA_WIDTH, AREA_HEIGHT);
    for (const Step& step : steps) {
        if (step.exposeFirst) {
            paintOver();
            exposeDeviceContext(window);
        }
        clear_bitmap(frame);
        step.draw(frame, sprites);
        copy();
        EXPECT_EQ(firstWrongPixel(), "") << "after \"" << step.what << "\" at scale " << scale;
        // The frame's own pixels, once read, are what the drawing gives.
        clear_bitmap(reference);
        step.draw(reference, sprites);
        int wrongPixels = 0;
        for (int y = 0; y < AREA_HEIGHT; ++y) {
            for (int x = 0; x < AREA_WIDTH; ++x) {
                wrongPixels += getpixel(frame, x, y) != getpixel(reference, x, y);
            }
        }
        EXPECT_EQ(wrongPixels, 0) << "frame pixels after \"" << step.what << "\"";
    }
    destroy_bitmap(reference);
}

TEST_P(Copy, UnchangedFrameSendsNothing)
{
    // What was drawn before the copy first watched the bitmap is sent
    // whole, once.
    clear_bitmap(frame);
    copy();
    clear_bitmap(frame);
    draw_sprite(frame, sprites[0], 10, 10);
    copy();
    paintOver();
    // The same scene drawn again: nothing differs, so nothing is sent and
    // the paint stays; an exposure then brings the frame back whole.
    clear_bitmap(frame);
    draw_sprite(frame, sprites[0], 10, 10);
    copy();
    EXPECT_TRUE(windowShowsMark());
    exposeDeviceContext(window);
    copy();
    EXPECT_EQ(firstWrongPixel(), "");
}

TEST_P(Copy, ClearOnlyBlackensWhatWasDrawn)
{
    // The watched clear must leave the frame as black as Allegro's.
    clear_bitmap(frame);
    copy();
    for (int round = 0; round < 20; ++round) {
        clear_bitmap(frame);
        for (int i = 0; i < 3; ++i) {
            draw_sprite(frame, sprites[i], (round * 7 + i * 23) % AREA_WIDTH - 5, (round * 5 + i * 11) % AREA_HEIGHT - 5);
        }
        copy();
    }
    clear_bitmap(frame);
    for (int y = 0; y < AREA_HEIGHT; ++y) {
        for (int x = 0; x < AREA_WIDTH; ++x) {
            ASSERT_EQ(getpixel(frame, x, y), 0) << x << "," << y;
        }
    }
    copy();
    EXPECT_EQ(firstWrongPixel(), "");
}

INSTANTIATE_TEST_SUITE_P(Scales, Copy, ::testing::Values(1, 2, 3, 4),
                         [](const ::testing::TestParamInfo<int>& param) { return "x" + std::to_string(param.param); });

}  // namespace
