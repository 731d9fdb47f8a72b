// Device contexts, and the copy of a 16-bit bitmap into their window.
//
// A copy sends only what differs from what the window was last sent, in
// one of two ways. A frame that is black with whole sprites drawn on it
// (drawing_track.h) is drawn by the server from sprites it keeps
// (server_sprites.h): only the areas where a sprite moved are drawn again.
// Any other frame is compared with a shadow of the pixels the window was
// last sent (frame_changes.h), looking only where the bitmap was drawn
// into since the last copy, and only the areas that differ are converted
// and sent (staging.h). A frame in which a few balls moved so costs a few
// balls' worth, whatever the window's size. An exposure or a resize makes
// the next copy send everything.

#include "x11/copy/copy.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <new>
#include <vector>

#include <allegro.h>

#include "frames/drawing_track.h"
#include "x11/copy/frame_changes.h"
#include "x11/copy/pixel_format.h"
#include "x11/copy/server_sprites.h"
#include "x11/copy/staging.h"
#include "x11/copy/x_errors.h"
#include "x11/copy/x_resources.h"

namespace {

// Bytes of window pixels that one round trip to the server may cover:
// a frame of 100 moving balls, enlarged twice, fits.
constexpr size_t STAGING_BYTES = 4u << 20;

// How the window last received a frame.
enum class Shown : std::uint8_t {
    // Nothing, or nothing since an exposure, a resize or another layout.
    Nothing,
    // Its pixels, now in the shadow.
    Pixels,
    // Its sprites, now in the frame.
    Sprites,
};

}  // namespace

struct DeviceContext {
    Display* display;
    Window window;
    GcHandle gc;
    Visual* visual;
    int depth;
    // Bits per pixel of the window's depth, as the server stores it.
    int bits;
    long width;
    long height;
    // The layout of the window's pixels, and how a copy writes them.
    ImageHandle form;
    PixelWriter writer;
    // What the window was last sent, and where: the bitmap, its size, its
    // corner in the window and its enlargement.
    const BITMAP* source = nullptr;
    int sourceWidth = 0;
    int sourceHeight = 0;
    int x = 0;
    int y = 0;
    int scale = 0;
    Shown shown = Shown::Nothing;
    Shadow shadow;
    Staging staging;
    ServerSprites sprites;
    std::vector<Placement> frame;
    std::vector<Placement> nextFrame;

    // Resources on a server that is gone are let go, not freed.
    void abandon()
    {
        staging.abandon();
        sprites.abandon();
        letGo(gc);
    }
};

namespace {

struct DeviceContextState {
    std::map<Window, DeviceContext> contexts;

    // Windows whose display was lost are never destroyed: at the process's
    // end their copies' memory goes back all the same, with no request to
    // the server that is gone.
    ~DeviceContextState()
    {
        for (auto& entry : contexts) {
            entry.second.abandon();
        }
    }
};

DeviceContextState state;

DeviceContext* findContext(Window window)
{
    auto found = state.contexts.find(window);
    return found == state.contexts.end() ? nullptr : &found->second;
}

int bitsPerPixel(Display* display, int depth)
{
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    int bits = 0;
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth == depth) {
            bits = formats[i].bits_per_pixel;
        }
    }
    if (formats) {
        XFree(formats);
    }
    return bits;
}

// Sends one area of the bitmap, enlarged, and keeps it in the shadow.
void sendArea(DeviceContext& dc, const std::uint16_t* const* rows, const Area& area)
{
    const int scale = dc.scale;
    XImage image = dc.staging.place(area.width() * scale, area.height() * scale);
    const size_t rowBytes = static_cast<size_t>(image.width) * (image.bits_per_pixel / 8);
    for (int row = area.top; row < area.bottom; ++row) {
        const std::uint16_t* source = rows[row] + area.left;
        const int outY = (row - area.top) * scale;
        writeEnlargedRow(dc.writer, image, source, area.width(), scale, outY);
        // The other rows of each block are copies of its first.
        const char* first = image.data + static_cast<size_t>(outY) * image.bytes_per_line;
        for (int k = 1; k < scale; ++k) {
            if (dc.writer.native) {
                std::copy(first, first + rowBytes, image.data + static_cast<size_t>(outY + k) * image.bytes_per_line);
            } else {
                writeEnlargedRow(dc.writer, image, source, area.width(), scale, outY + k);
            }
        }
    }
    dc.shadow.keep(rows, area);
    dc.staging.put(dc.window, dc.gc.get(), image, dc.x + area.left * scale, dc.y + area.top * scale);
}

// The frame as pixels: what differs from the shadow goes.
bool copyPixels(DeviceContext& dc, const BITMAP* bitmap, const Damage& damage, bool everything)
{
    if (dc.shadow.width() != bitmap->w || dc.shadow.height() != bitmap->h) {
        dc.shadow.reset(bitmap->w, bitmap->h);
        everything = true;
    }
    const int scale = dc.scale;
    const int bytesPerPixel = std::max(dc.bits, 8) / 8;
    // Room for at least one band of the enlarged bitmap at a time.
    const size_t band = static_cast<size_t>(bitmap->w) * scale * bytesPerPixel * Shadow::TILE * scale +
                        static_cast<size_t>(4) * Shadow::TILE * scale;
    const size_t bytes = std::max(STAGING_BYTES, band);
    if (dc.staging.size() < bytes && !dc.staging.start(dc.display, dc.form.get(), bytes)) {
        return false;
    }
    const auto* rows = reinterpret_cast<const std::uint16_t* const*>(bitmap->line);
    for (const Area& area : dc.shadow.changes(rows, damage, everything)) {
        sendArea(dc, rows, area);
    }
    return true;
}

// The frame as sprites: the server draws again where they moved.
bool copySprites(DeviceContext& dc, const BITMAP* bitmap, const Damage& damage, bool everything)
{
    if (!dc.sprites.place(damage.sprites, damage.spriteCount, dc.scale, dc.writer, dc.nextFrame)) {
        return false;
    }
    const std::vector<Area> areas =
        everything ? std::vector<Area>{Area{0, 0, bitmap->w, bitmap->h}}
                   : spriteChanges(dc.frame, dc.nextFrame, bitmap->w, bitmap->h);
    dc.sprites.draw(dc.frame, dc.nextFrame, areas, dc.gc.get(), dc.x, dc.y, dc.scale, everything);
    std::swap(dc.frame, dc.nextFrame);
    return true;
}

// What the enlarged bitmap leaves of the window to its right and below.
void blackenRest(DeviceContext& dc, int width, int height)
{
    const long coveredRight = dc.x + static_cast<long>(width) * dc.scale;
    const long coveredBottom = dc.y + static_cast<long>(height) * dc.scale;
    XSetForeground(dc.display, dc.gc.get(), 0);
    if (coveredRight < dc.width) {
        XFillRectangle(dc.display, dc.window, dc.gc.get(), static_cast<int>(coveredRight), 0,
                       static_cast<unsigned>(dc.width - coveredRight), static_cast<unsigned>(dc.height));
    }
    if (coveredBottom < dc.height) {
        XFillRectangle(dc.display, dc.window, dc.gc.get(), 0, static_cast<int>(coveredBottom),
                       static_cast<unsigned>(dc.width), static_cast<unsigned>(dc.height - coveredBottom));
    }
}

}  // namespace

DeviceContext* openDeviceContext(Display* display, Window window)
{
    // A window's visual, depth and size are read once, and its GC made
    // once: a paint then costs no round trip to the server.
    if (DeviceContext* cached = findContext(window)) {
        return cached;
    }
    XWindowAttributes attributes;
    if (!readWindowAttributes(display, window, &attributes)) {
        return nullptr;
    }
    try {
        DeviceContext& made = state.contexts[window];
        made.display = display;
        made.window = window;
        made.visual = attributes.visual;
        made.depth = attributes.depth;
        made.bits = bitsPerPixel(display, attributes.depth);
        made.width = attributes.width;
        made.height = attributes.height;
        XGCValues values;
        // Copies between the server's own pixmaps and the window need no
        // word back.
        values.graphics_exposures = False;
        made.gc = GcHandle(XCreateGC(display, window, GCGraphicsExposures, &values), GcFree{display});
        made.form.reset(XCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap,
                                     0, nullptr, 1, 1, 32, 0));
        // Xlib's own memory ran out.
        if (!made.gc) {
            state.contexts.erase(window);
            return nullptr;
        }
        made.sprites.start(display, window, attributes.visual, attributes.depth);
        return &made;
    } catch (const std::bad_alloc&) {
        state.contexts.erase(window);
        return nullptr;
    }
}

void closeDeviceContext(DeviceContext* dc)
{
    XFlush(dc->display);
}

void exposeDeviceContext(Window window)
{
    if (DeviceContext* dc = findContext(window)) {
        dc->shown = Shown::Nothing;
    }
}

void resizeDeviceContext(Window window, long width, long height)
{
    if (DeviceContext* dc = findContext(window)) {
        dc->width = width;
        dc->height = height;
        dc->shown = Shown::Nothing;
    }
}

void forgetDeviceContext(Window window)
{
    auto cached = state.contexts.find(window);
    if (cached != state.contexts.end()) {
        cached->second.staging.stop();
        state.contexts.erase(cached);
    }
}

long deviceContextWidth(DeviceContext* dc)
{
    return dc->width;
}

long deviceContextHeight(DeviceContext* dc)
{
    return dc->height;
}

bool deviceContextDrawable(DeviceContext* dc)
{
    return dc && dc->visual->c_class == TrueColor && (dc->bits == 16 || dc->bits == 24 || dc->bits == 32);
}

bool copyIntoWindow(DeviceContext* dc, BITMAP* bitmap, int x, int y, int scale, bool blackenRestToo)
{
    if (!deviceContextDrawable(dc) || !bitmap || bitmap_color_depth(bitmap) != 16 || bitmap->w <= 0 ||
        bitmap->h <= 0 || scale < 1) {
        return true;
    }
    // Allegro's layout of 16-bit pixels may have changed since the
    // last copy: the way to the window's pixels is found each time.
    const bool direct = isDirectLayout(dc->visual);
    dc->writer = PixelWriter{direct ? nullptr : pixelTableFor(dc->visual),
                             dc->form && dc->form->byte_order == LSBFirst && dc->form->bits_per_pixel == dc->bits};
    if (!dc->form || (!direct && !dc->writer.table)) {
        return false;
    }
    // What may have changed since the last copy: where the bitmap was
    // drawn into, or everywhere when its watch starts here (a run that
    // did not start it before its first frame).
    watchDrawing(bitmap);
    // Another bitmap, size or placement is a new layout, sent whole.
    bool newLayout = false;
    if (dc->source != bitmap || dc->sourceWidth != bitmap->w || dc->sourceHeight != bitmap->h || dc->x != x ||
        dc->y != y || dc->scale != scale) {
        dc->source = bitmap;
        dc->sourceWidth = bitmap->w;
        dc->sourceHeight = bitmap->h;
        dc->x = x;
        dc->y = y;
        dc->scale = scale;
        dc->shown = Shown::Nothing;
        newLayout = true;
    }
    // A layout's first frame goes as pixels, even a frame of sprites: the
    // shadow and the staging are made for it then, and a run without the
    // memory for them ends at its first frame, not at whichever later one
    // first needs them. Its pixels are read from its rows.
    if (newLayout) {
        settleDrawing(bitmap);
    }
    const Damage damage = takeDamage(bitmap);
    const Shown now = damage.spritesOnly && !newLayout ? Shown::Sprites : Shown::Pixels;
    const bool everything = dc->shown != now;
    bool copied = false;
    try {
        if (now == Shown::Sprites) {
            copied = copySprites(*dc, bitmap, damage, everything);
        } else {
            copied = copyPixels(*dc, bitmap, damage, everything);
        }
    } catch (const std::bad_alloc&) {
        copied = false;
    }
    if (!copied) {
        dc->shown = Shown::Nothing;
        return false;
    }
    if (everything && blackenRestToo) {
        blackenRest(*dc, bitmap->w, bitmap->h);
    }
    dc->shown = now;
    return true;
}
