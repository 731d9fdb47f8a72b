// Device contexts, and the copy of a 16-bit bitmap into their window.
//
// Each window's context keeps a shadow: the 16-bit pixels that the window
// was last sent. A copy compares the bitmap with the shadow in tiles and
// converts and sends only the tiles that differ, so that a frame in which
// a few balls moved costs a few balls' worth, whatever the window's size.
// An exposure or a resize empties the shadow, and the next copy sends all.

#include "platform/device_context.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

#include <allegro.h>

#include "platform/allegro_windows.h"
#include "platform/x_connection.h"

namespace {

// Side of a tile, in bitmap pixels: small enough that a moving ball's
// tiles are mostly its own, large enough to keep the requests few.
constexpr int TILE = 16;

}  // namespace

struct DeviceContext {
    Display* display;
    Window window;
    GC gc;
    Visual* visual;
    int depth;
    // Bits per pixel of the window's depth, as the server stores it.
    int bits;
    long width;
    long height;
    // What the window was last sent, and where: the bitmap's pixels, its
    // size, its corner in the window and its enlargement. Not valid before
    // the first copy and after an exposure or a resize.
    std::uint16_t* shadow;
    int shadowWidth;
    int shadowHeight;
    int shadowX;
    int shadowY;
    int shadowScale;
    bool shadowValid;
    // One band of tiles in the window's pixels, on its way to the server,
    // and which tiles of the band differ.
    XImage* staging;
    char* dirtyTiles;
};

namespace {

// Where one channel of a visual sits.
struct Channel {
    int shift;
    int bits;
};

Channel channelOf(unsigned long mask)
{
    Channel channel = {0, 0};
    if (mask == 0) {
        return channel;
    }
    while (!(mask & 1)) {
        mask >>= 1;
        ++channel.shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++channel.bits;
    }
    return channel;
}

// An 8-bit channel value widened or narrowed to the channel's width.
unsigned long place(int value8, Channel channel)
{
    if (channel.bits >= 8) {
        return static_cast<unsigned long>(value8) << (channel.shift + channel.bits - 8);
    }
    return static_cast<unsigned long>(value8 >> (8 - channel.bits)) << channel.shift;
}

// Every 16-bit pixel of the library's current layout as a pixel of one
// visual: one lookup a pixel. Rebuilt when the visual's masks or the layout
// change; the common 8-8-8 visual needs no table at all.
struct PixelTableState {
    unsigned long masks[3] = {0, 0, 0};
    int layout = -1;
    std::uint32_t* table = nullptr;
};

struct DeviceContextState {
    std::map<Window, DeviceContext> contexts;
    PixelTableState pixels;
};

DeviceContextState state;

int libraryLayout()
{
    return (_rgb_r_shift_16 << 16) | (_rgb_g_shift_16 << 8) | _rgb_b_shift_16;
}

// The window system's 5-6-5 layout onto an 8-8-8 visual: shifts only.
bool isDirectLayout(const Visual* visual)
{
    return libraryLayout() == ((11 << 16) | (5 << 8) | 0) && visual->red_mask == 0xff0000 &&
           visual->green_mask == 0xff00 && visual->blue_mask == 0xff;
}

const std::uint32_t* pixelTableFor(const Visual* visual)
{
    PixelTableState& table = state.pixels;
    const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
    if (table.table && std::equal(masks, masks + 3, table.masks) && table.layout == libraryLayout()) {
        return table.table;
    }
    if (!table.table) {
        table.table = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) << 16));
        if (!table.table) {
            return nullptr;
        }
    }
    std::copy(masks, masks + 3, table.masks);
    table.layout = libraryLayout();
    const Channel red = channelOf(masks[0]);
    const Channel green = channelOf(masks[1]);
    const Channel blue = channelOf(masks[2]);
    for (int c = 0; c < (1 << 16); ++c) {
        table.table[c] = static_cast<std::uint32_t>(place(getr16(c), red) | place(getg16(c), green) |
                                                    place(getb16(c), blue));
    }
    return table.table;
}

// 5-6-5 to 8-8-8, each channel widened by repeating its top bits, the way
// the library scales channels to 8 bits (to within one step of 255).
inline std::uint32_t expand565(std::uint32_t c)
{
    const std::uint32_t red = c >> 11;
    const std::uint32_t green = (c >> 5) & 0x3f;
    const std::uint32_t blue = c & 0x1f;
    return (((red << 3) | (red >> 2)) << 16) | (((green << 2) | (green >> 4)) << 8) | ((blue << 3) | (blue >> 2));
}

// How a copy writes window pixels into the staging image.
struct Writer {
    XImage* image;
    // Null for the direct 5-6-5 to 8-8-8 layout.
    const std::uint32_t* table;
    // The image's pixels can be stored as native 16- or 32-bit words.
    bool native;
};

// One row of source pixels, each repeated scale times, at column outX of
// the staging image's row outY.
void writeRow(const Writer& writer, const std::uint16_t* source, int count, int scale, int outX, int outY)
{
    XImage* image = writer.image;
    char* line = image->data + static_cast<size_t>(outY) * image->bytes_per_line;
    if (writer.native && image->bits_per_pixel == 32) {
        std::uint32_t* target = reinterpret_cast<std::uint32_t*>(line) + outX;
        if (!writer.table && scale == 1) {
            // The common case, kept simple enough for the compiler to vectorise.
            for (int i = 0; i < count; ++i) {
                target[i] = expand565(source[i]);
            }
            return;
        }
        for (int i = 0; i < count; ++i) {
            const std::uint32_t pixel = writer.table ? writer.table[source[i]] : expand565(source[i]);
            for (int k = 0; k < scale; ++k) {
                *target++ = pixel;
            }
        }
    } else if (writer.native && image->bits_per_pixel == 16) {
        std::uint16_t* target = reinterpret_cast<std::uint16_t*>(line) + outX;
        for (int i = 0; i < count; ++i) {
            const auto pixel = static_cast<std::uint16_t>(writer.table[source[i]]);
            for (int k = 0; k < scale; ++k) {
                *target++ = pixel;
            }
        }
    } else {
        for (int i = 0; i < count; ++i) {
            const unsigned long pixel = writer.table ? writer.table[source[i]] : expand565(source[i]);
            for (int k = 0; k < scale; ++k) {
                XPutPixel(image, outX + i * scale + k, outY, pixel);
            }
        }
    }
}

void releaseStaging(DeviceContext& dc)
{
    if (dc.staging) {
        std::free(dc.staging->data);
        // The pixels were ours, not the image's.
        dc.staging->data = nullptr;
        XDestroyImage(dc.staging);
        dc.staging = nullptr;
    }
}

void releaseShadow(DeviceContext& dc)
{
    std::free(dc.shadow);
    std::free(dc.dirtyTiles);
    dc.shadow = nullptr;
    dc.dirtyTiles = nullptr;
    dc.shadowValid = false;
    releaseStaging(dc);
}

// A shadow, a staging band and a tile map for a bitmap of this size,
// placed so; the window then counts as holding nothing of it.
bool resetShadow(DeviceContext& dc, int width, int height, int x, int y, int scale)
{
    releaseShadow(dc);
    const int tilesAcross = (width + TILE - 1) / TILE;
    dc.shadow = static_cast<std::uint16_t*>(std::malloc(sizeof(std::uint16_t) * width * height));
    dc.dirtyTiles = static_cast<char*>(std::malloc(tilesAcross));
    const int stagingWidth = width * scale;
    const int stagingHeight = TILE * scale;
    const int bytesPerPixel = std::max(dc.bits, 8) / 8;
    const int stride = (stagingWidth * bytesPerPixel + 3) & ~3;
    char* stagingPixels = static_cast<char*>(std::malloc(static_cast<size_t>(stride) * stagingHeight));
    if (stagingPixels) {
        dc.staging = XCreateImage(dc.display, dc.visual, static_cast<unsigned>(dc.depth), ZPixmap, 0, stagingPixels,
                                  static_cast<unsigned>(stagingWidth), static_cast<unsigned>(stagingHeight), 32, stride);
        if (!dc.staging) {
            std::free(stagingPixels);
        }
    }
    if (!dc.shadow || !dc.dirtyTiles || !dc.staging) {
        releaseShadow(dc);
        return false;
    }
    dc.shadowWidth = width;
    dc.shadowHeight = height;
    dc.shadowX = x;
    dc.shadowY = y;
    dc.shadowScale = scale;
    return true;
}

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

}  // namespace

HDC openDeviceContext(Display* display, Window window)
{
    // A window's visual, depth and size are read once, and its GC made
    // once: a paint then costs no round trip to the server.
    if (DeviceContext* cached = findContext(window)) {
        return cached;
    }
    XWindowAttributes attributes;
    beginXErrorTrap(display);
    const Status status = XGetWindowAttributes(display, window, &attributes);
    if (!endXErrorTrap(display) || status == 0) {
        return nullptr;
    }
    DeviceContext context = {display, window, nullptr, attributes.visual, attributes.depth,
                             bitsPerPixel(display, attributes.depth), attributes.width, attributes.height,
                             nullptr, 0, 0, 0, 0, 0, false, nullptr, nullptr};
    try {
        DeviceContext& made = state.contexts.emplace(window, context).first->second;
        made.gc = XCreateGC(display, window, 0, nullptr);
        return &made;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void closeDeviceContext(HDC dc)
{
    XFlush(dc->display);
}

void exposeDeviceContext(Window window)
{
    if (DeviceContext* dc = findContext(window)) {
        dc->shadowValid = false;
    }
}

void resizeDeviceContext(Window window, long width, long height)
{
    if (DeviceContext* dc = findContext(window)) {
        dc->width = width;
        dc->height = height;
        dc->shadowValid = false;
    }
}

void forgetDeviceContext(Window window)
{
    auto cached = state.contexts.find(window);
    if (cached != state.contexts.end()) {
        releaseShadow(cached->second);
        XFreeGC(cached->second.display, cached->second.gc);
        state.contexts.erase(cached);
    }
}

long deviceContextWidth(HDC dc)
{
    return dc->width;
}

long deviceContextHeight(HDC dc)
{
    return dc->height;
}

bool deviceContextDrawable(HDC dc)
{
    return dc && dc->visual->c_class == TrueColor && (dc->bits == 16 || dc->bits == 24 || dc->bits == 32);
}

bool copyIntoWindow(HDC dc, BITMAP* bitmap, int x, int y, int scale, bool blackenRest)
{
    if (!deviceContextDrawable(dc) || !bitmap || bitmap_color_depth(bitmap) != 16 || bitmap->w <= 0 ||
        bitmap->h <= 0 || scale < 1) {
        return true;
    }
    const int width = bitmap->w;
    const int height = bitmap->h;
    const bool everything = !dc->shadowValid || dc->shadowWidth != width || dc->shadowHeight != height ||
                            dc->shadowX != x || dc->shadowY != y || dc->shadowScale != scale;
    if (everything && !resetShadow(*dc, width, height, x, y, scale)) {
        return false;
    }
    const bool direct = isDirectLayout(dc->visual);
    Writer writer = {dc->staging, direct ? nullptr : pixelTableFor(dc->visual),
                     dc->staging->byte_order == LSBFirst && dc->staging->bits_per_pixel == dc->bits};
    if (!direct && !writer.table) {
        return false;
    }
    const int tilesAcross = (width + TILE - 1) / TILE;
    const int rowBytes = width * static_cast<int>(sizeof(std::uint16_t));
    const int bytesPerPixel = dc->staging->bits_per_pixel / 8;

    for (int top = 0; top < height; top += TILE) {
        const int rows = std::min(TILE, height - top);
        // Which tiles of this band differ from what the window holds.
        std::memset(dc->dirtyTiles, everything ? 1 : 0, tilesAcross);
        bool anyDirty = everything;
        for (int row = top; !everything && row < top + rows; ++row) {
            const std::uint16_t* source = reinterpret_cast<const std::uint16_t*>(bitmap->line[row]);
            const std::uint16_t* held = dc->shadow + static_cast<size_t>(row) * width;
            if (std::memcmp(source, held, rowBytes) == 0) {
                continue;
            }
            for (int tile = 0; tile < tilesAcross; ++tile) {
                const int left = tile * TILE;
                const int count = std::min(TILE, width - left);
                if (!dc->dirtyTiles[tile] &&
                    std::memcmp(source + left, held + left, count * sizeof(std::uint16_t)) != 0) {
                    dc->dirtyTiles[tile] = 1;
                    anyDirty = true;
                }
            }
        }
        if (!anyDirty) {
            continue;
        }
        // Each run of differing tiles: into the shadow, converted into the
        // staging band, and one request to the server.
        for (int tile = 0; tile < tilesAcross;) {
            if (!dc->dirtyTiles[tile]) {
                ++tile;
                continue;
            }
            const int first = tile;
            while (tile < tilesAcross && dc->dirtyTiles[tile]) {
                ++tile;
            }
            const int left = first * TILE;
            const int count = std::min(tile * TILE, width) - left;
            for (int row = top; row < top + rows; ++row) {
                const std::uint16_t* source = reinterpret_cast<const std::uint16_t*>(bitmap->line[row]) + left;
                std::memcpy(dc->shadow + static_cast<size_t>(row) * width + left, source,
                            count * sizeof(std::uint16_t));
                const int outY = (row - top) * scale;
                writeRow(writer, source, count, scale, left * scale, outY);
                // The other rows of each block are copies of its first.
                for (int k = 1; k < scale; ++k) {
                    char* line = dc->staging->data + static_cast<size_t>(outY) * dc->staging->bytes_per_line;
                    if (writer.native) {
                        std::memcpy(line + static_cast<size_t>(k) * dc->staging->bytes_per_line +
                                        static_cast<size_t>(left) * scale * bytesPerPixel,
                                    line + static_cast<size_t>(left) * scale * bytesPerPixel,
                                    static_cast<size_t>(count) * scale * bytesPerPixel);
                    } else {
                        writeRow(writer, source, count, scale, left * scale, outY + k);
                    }
                }
            }
            // A window destroyed under our feet gives an error that the
            // layer's handler records and nobody needs: no reason to stop.
            XPutImage(dc->display, dc->window, dc->gc, dc->staging, left * scale, 0, x + left * scale,
                      y + top * scale, static_cast<unsigned>(count * scale), static_cast<unsigned>(rows * scale));
        }
    }

    if (everything && blackenRest) {
        const long coveredRight = x + static_cast<long>(width) * scale;
        const long coveredBottom = y + static_cast<long>(height) * scale;
        XSetForeground(dc->display, dc->gc, 0);
        if (coveredRight < dc->width) {
            XFillRectangle(dc->display, dc->window, dc->gc, static_cast<int>(coveredRight), 0,
                           static_cast<unsigned>(dc->width - coveredRight), static_cast<unsigned>(dc->height));
        }
        if (coveredBottom < dc->height) {
            XFillRectangle(dc->display, dc->window, dc->gc, 0, static_cast<int>(coveredBottom),
                           static_cast<unsigned>(dc->width), static_cast<unsigned>(dc->height - coveredBottom));
        }
    }
    dc->shadowValid = true;
    return true;
}

void set_gdi_color_format()
{
    // The window system's order: red in the high bits.
    _rgb_r_shift_15 = 10;
    _rgb_g_shift_15 = 5;
    _rgb_b_shift_15 = 0;
    _rgb_r_shift_16 = 11;
    _rgb_g_shift_16 = 5;
    _rgb_b_shift_16 = 0;
    _rgb_r_shift_24 = 16;
    _rgb_g_shift_24 = 8;
    _rgb_b_shift_24 = 0;
    _rgb_r_shift_32 = 16;
    _rgb_g_shift_32 = 8;
    _rgb_b_shift_32 = 0;
}

void set_palette_to_hdc(HDC, PALETTE)
{
    // True-colour pixels need no palette.
}

void draw_to_hdc(HDC dc, BITMAP* bitmap, int x, int y)
{
    copyIntoWindow(dc, bitmap, x, y, 1, false);
}
