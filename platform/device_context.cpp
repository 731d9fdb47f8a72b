// Device contexts, and the copy of a 16-bit bitmap into their window.
//
// Each window's context keeps a shadow: the 16-bit pixels that the window
// was last sent. A copy looks only where the bitmap was drawn into since
// the last copy (drawing_track.h), compares those tiles with the shadow,
// and converts and sends only the pixels that differ, trimmed to the
// rectangle they span within each run of tiles. A frame in which a few
// balls moved so costs a few balls' worth, whatever the window's size. An
// exposure or a resize empties the shadow, and the next copy sends all.
//
// The pixels go through memory shared with the server where it has the
// extension and is on this machine, so that the server copies them
// straight into the window; otherwise through the connection.

#include "platform/device_context.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

#include <allegro.h>

#include "platform/allegro_windows.h"
#include "platform/drawing_track.h"
#include "platform/pixel_format.h"
#include "platform/x_connection.h"

namespace {

// Side of a tile, in bitmap pixels: small enough that a moving ball's
// tiles are mostly its own, large enough to keep the comparisons few.
constexpr int TILE = 16;

// Bytes of window pixels that one round trip to the server may cover:
// a frame of 100 moving balls, enlarged twice, fits.
constexpr size_t STAGING_BYTES = 4u << 20;

// Where, within one tile of a band, the pixels differ: columns from left
// to right and rows from top to bottom, right and bottom exclusive.
struct Extent {
    int left;
    int right;
    int top;
    int bottom;

    bool empty() const { return left >= right; }
    void take(int l, int r, int t, int b)
    {
        left = std::min(left, l);
        right = std::max(right, r);
        top = std::min(top, t);
        bottom = std::max(bottom, b);
    }
};

constexpr Extent NO_EXTENT = {1 << 30, -1, 1 << 30, -1};

// Window pixels on their way to the server, packed one rectangle after
// the other.
struct Staging {
    char* pixels;
    size_t size;
    size_t used;
    // Shared with the server; a put it may not have read yet means the
    // pixels must not be written again until it has.
    bool shared;
    bool putPending;
    XShmSegmentInfo segment;
    // The layout of the window's pixels, for the images made over pixels.
    XImage* form;
};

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
    // What the window was last sent, and where: the bitmap, its pixels, its
    // size, its corner in the window and its enlargement. Not valid before
    // the first copy and after an exposure or a resize.
    const BITMAP* shadowSource;
    std::uint16_t* shadow;
    int shadowWidth;
    int shadowHeight;
    int shadowX;
    int shadowY;
    int shadowScale;
    bool shadowValid;
    // For the band of tiles being compared: which tiles may differ, and
    // where they do.
    char* candidateTiles;
    Extent* extents;
    Staging staging;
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
            DeviceContext& dc = entry.second;
            std::free(dc.shadow);
            std::free(dc.candidateTiles);
            std::free(dc.extents);
            if (dc.staging.pixels && dc.staging.shared) {
                shmdt(dc.staging.segment.shmaddr);
            } else {
                std::free(dc.staging.pixels);
            }
            if (dc.staging.form) {
                dc.staging.form->data = nullptr;
                XDestroyImage(dc.staging.form);
            }
        }
    }
};

DeviceContextState state;

// How a copy writes window pixels.
struct Writer {
    // Null for the direct 5-6-5 to 8-8-8 layout.
    const std::uint32_t* table;
    // The image's pixels can be stored as native 16- or 32-bit words.
    bool native;
};

template <int Scale>
void writeRow32(const Writer& writer, const std::uint16_t* source, int count, std::uint32_t* target)
{
    for (int i = 0; i < count; ++i) {
        const std::uint32_t pixel = writer.table ? writer.table[source[i]] : expand565(source[i]);
        for (int k = 0; k < Scale; ++k) {
            target[i * Scale + k] = pixel;
        }
    }
}

// One row of source pixels, each repeated scale times, as row outY of the
// image.
void writeRow(const Writer& writer, XImage* image, const std::uint16_t* source, int count, int scale, int outY)
{
    char* line = image->data + static_cast<size_t>(outY) * image->bytes_per_line;
    if (writer.native && image->bits_per_pixel == 32) {
        std::uint32_t* target = reinterpret_cast<std::uint32_t*>(line);
        if (!writer.table && scale == 1) {
            // The common case, kept simple enough for the compiler to vectorise.
            for (int i = 0; i < count; ++i) {
                target[i] = expand565(source[i]);
            }
            return;
        }
        switch (scale) {
        case 1:
            writeRow32<1>(writer, source, count, target);
            return;
        case 2:
            writeRow32<2>(writer, source, count, target);
            return;
        case 3:
            writeRow32<3>(writer, source, count, target);
            return;
        case 4:
            writeRow32<4>(writer, source, count, target);
            return;
        default:
            break;
        }
        for (int i = 0; i < count; ++i) {
            const std::uint32_t pixel = writer.table ? writer.table[source[i]] : expand565(source[i]);
            for (int k = 0; k < scale; ++k) {
                *target++ = pixel;
            }
        }
    } else if (writer.native && image->bits_per_pixel == 16) {
        std::uint16_t* target = reinterpret_cast<std::uint16_t*>(line);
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
                XPutPixel(image, i * scale + k, outY, pixel);
            }
        }
    }
}

// The staging memory may be written again once the server has read it:
// one round trip a frame, which costs a wait rather than work.
void awaitServer(DeviceContext& dc)
{
    Staging& staging = dc.staging;
    if (staging.shared && staging.putPending) {
        XSync(dc.display, False);
    }
    staging.putPending = false;
    staging.used = 0;
}

void releaseStaging(DeviceContext& dc)
{
    Staging& staging = dc.staging;
    if (!staging.pixels) {
        return;
    }
    if (staging.shared) {
        awaitServer(dc);
        XShmDetach(dc.display, &staging.segment);
        XSync(dc.display, False);
        shmdt(staging.segment.shmaddr);
    } else {
        std::free(staging.pixels);
    }
    if (staging.form) {
        staging.form->data = nullptr;
        XDestroyImage(staging.form);
    }
    staging = Staging{nullptr, 0, 0, false, false, XShmSegmentInfo(), nullptr};
}

// Memory shared with the server, readable and writable by this user only,
// and marked for removal as soon as both sides have attached it, so that
// no ending of the process can leave it behind. Null where the server
// can't share memory with us.
char* sharedPixels(DeviceContext& dc, size_t size)
{
    if (!XShmQueryExtension(dc.display)) {
        return nullptr;
    }
    XShmSegmentInfo& segment = dc.staging.segment;
    segment.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        return nullptr;
    }
    void* address = shmat(segment.shmid, nullptr, 0);
    // shmat's failure value is (void*)-1.
    const bool mapped = address != reinterpret_cast<void*>(-1);  // NOLINT(performance-no-int-to-ptr)
    segment.shmaddr = mapped ? static_cast<char*>(address) : nullptr;
    segment.readOnly = True;
    bool attached = false;
    if (mapped) {
        // A server on another machine refuses the segment.
        beginXErrorTrap(dc.display);
        XShmAttach(dc.display, &segment);
        attached = endXErrorTrap(dc.display);
    }
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!attached) {
        if (mapped) {
            shmdt(address);
        }
        return nullptr;
    }
    return segment.shmaddr;
}

// Staging for rectangles of up to one band of the enlarged bitmap.
bool startStaging(DeviceContext& dc, int width, int scale)
{
    const int bytesPerPixel = std::max(dc.bits, 8) / 8;
    const size_t band =
        static_cast<size_t>(width) * scale * bytesPerPixel * TILE * scale + static_cast<size_t>(4) * TILE * scale;
    const size_t size = std::max(STAGING_BYTES, band);
    Staging& staging = dc.staging;
    staging.pixels = sharedPixels(dc, size);
    staging.shared = staging.pixels != nullptr;
    if (!staging.pixels) {
        staging.pixels = static_cast<char*>(std::malloc(size));
    }
    if (!staging.pixels) {
        return false;
    }
    staging.size = size;
    staging.used = 0;
    staging.putPending = false;
    // The layout once, for images made over the staging memory later.
    staging.form = XCreateImage(dc.display, dc.visual, static_cast<unsigned>(dc.depth), ZPixmap, 0, nullptr, 1, 1, 32,
                                0);
    if (!staging.form) {
        releaseStaging(dc);
        return false;
    }
    return true;
}

// An image of width x height window pixels over the next free staging
// memory; when the staging is full, the server is let to catch up first.
XImage placeImage(DeviceContext& dc, int width, int height)
{
    Staging& staging = dc.staging;
    XImage image = *staging.form;
    image.width = width;
    image.height = height;
    image.bytes_per_line = ((width * staging.form->bits_per_pixel + 31) / 32) * 4;
    const size_t bytes = static_cast<size_t>(image.bytes_per_line) * height;
    if (staging.used + bytes > staging.size) {
        awaitServer(dc);
    }
    image.data = staging.pixels + staging.used;
    image.obdata = reinterpret_cast<char*>(&staging.segment);
    staging.used += bytes;
    return image;
}

void releaseShadow(DeviceContext& dc)
{
    std::free(dc.shadow);
    std::free(dc.candidateTiles);
    std::free(dc.extents);
    dc.shadow = nullptr;
    dc.candidateTiles = nullptr;
    dc.extents = nullptr;
    dc.shadowValid = false;
    releaseStaging(dc);
}

// A shadow, staging and tile maps for a bitmap of this size, placed so;
// the window then counts as holding nothing of it.
bool resetShadow(DeviceContext& dc, const BITMAP* source, int x, int y, int scale)
{
    releaseShadow(dc);
    const int width = source->w;
    const int height = source->h;
    const int tilesAcross = (width + TILE - 1) / TILE;
    dc.shadow = static_cast<std::uint16_t*>(std::malloc(sizeof(std::uint16_t) * width * height));
    dc.candidateTiles = static_cast<char*>(std::malloc(tilesAcross));
    dc.extents = static_cast<Extent*>(std::malloc(sizeof(Extent) * tilesAcross));
    if (!dc.shadow || !dc.candidateTiles || !dc.extents || !startStaging(dc, width, scale)) {
        releaseShadow(dc);
        return false;
    }
    dc.shadowSource = source;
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

// Marks where, in each candidate tile of the band from top (rows of it),
// the bitmap differs from the shadow.
void findDifferences(DeviceContext& dc, const BITMAP* bitmap, int top, int rows, bool compareAll)
{
    const int width = bitmap->w;
    const int tilesAcross = (width + TILE - 1) / TILE;
    const size_t rowBytes = sizeof(std::uint16_t) * width;
    for (int row = top; row < top + rows; ++row) {
        const std::uint16_t* source = reinterpret_cast<const std::uint16_t*>(bitmap->line[row]);
        const std::uint16_t* held = dc.shadow + static_cast<size_t>(row) * width;
        if (compareAll && std::memcmp(source, held, rowBytes) == 0) {
            continue;
        }
        for (int tile = 0; tile < tilesAcross; ++tile) {
            if (!dc.candidateTiles[tile]) {
                continue;
            }
            const int begin = tile * TILE;
            const int end = std::min(begin + TILE, width);
            int first = begin;
            while (first < end && source[first] == held[first]) {
                ++first;
            }
            if (first == end) {
                continue;
            }
            int last = end;
            while (source[last - 1] == held[last - 1]) {
                --last;
            }
            dc.extents[tile].take(first, last, row, row + 1);
        }
    }
}

// Sends one rectangle of the bitmap, enlarged, and keeps it in the shadow.
void sendRectangle(DeviceContext& dc, const BITMAP* bitmap, const Writer& writer, const Extent& r, int x, int y,
                   int scale)
{
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    XImage image = placeImage(dc, width * scale, height * scale);
    const size_t rowBytes = static_cast<size_t>(width) * scale * (image.bits_per_pixel / 8);
    for (int row = r.top; row < r.bottom; ++row) {
        const std::uint16_t* source = reinterpret_cast<const std::uint16_t*>(bitmap->line[row]) + r.left;
        std::memcpy(dc.shadow + static_cast<size_t>(row) * bitmap->w + r.left, source,
                    sizeof(std::uint16_t) * width);
        const int outY = (row - r.top) * scale;
        writeRow(writer, &image, source, width, scale, outY);
        // The other rows of each block are copies of its first.
        const char* first = image.data + static_cast<size_t>(outY) * image.bytes_per_line;
        for (int k = 1; k < scale; ++k) {
            if (writer.native) {
                std::memcpy(image.data + static_cast<size_t>(outY + k) * image.bytes_per_line, first, rowBytes);
            } else {
                writeRow(writer, &image, source, width, scale, outY + k);
            }
        }
    }
    // A window destroyed under our feet gives an error that the layer's
    // handler records and nobody needs: no reason to stop.
    const int toX = x + r.left * scale;
    const int toY = y + r.top * scale;
    if (dc.staging.shared) {
        XShmPutImage(dc.display, dc.window, dc.gc, &image, 0, 0, toX, toY, static_cast<unsigned>(image.width),
                     static_cast<unsigned>(image.height), False);
        dc.staging.putPending = true;
    } else {
        XPutImage(dc.display, dc.window, dc.gc, &image, 0, 0, toX, toY, static_cast<unsigned>(image.width),
                  static_cast<unsigned>(image.height));
        // The connection has the pixels now.
        dc.staging.used = 0;
    }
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
    if (!readWindowAttributes(display, window, &attributes)) {
        return nullptr;
    }
    DeviceContext context = {display, window, nullptr, attributes.visual, attributes.depth,
                             bitsPerPixel(display, attributes.depth), attributes.width, attributes.height,
                             nullptr, nullptr, 0, 0, 0, 0, 0, false, nullptr, nullptr,
                             Staging{nullptr, 0, 0, false, false, XShmSegmentInfo(), nullptr}};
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
    // What may have changed since the last copy: where the bitmap was
    // drawn into, or everywhere the first time it is watched.
    const bool watched = watchDrawing(bitmap);
    const Damage damage = takeDamage(bitmap);
    const bool compareAll = !watched || damage.everywhere;
    // Another bitmap, size or placement needs a shadow of its own; an
    // exposure needs everything sent again into the one there is.
    const bool newLayout = !dc->shadow || dc->shadowSource != bitmap || dc->shadowWidth != width ||
                           dc->shadowHeight != height || dc->shadowX != x || dc->shadowY != y ||
                           dc->shadowScale != scale;
    if (newLayout && !resetShadow(*dc, bitmap, x, y, scale)) {
        return false;
    }
    const bool everything = newLayout || !dc->shadowValid;
    const bool direct = isDirectLayout(dc->visual);
    const Writer writer = {direct ? nullptr : pixelTableFor(dc->visual),
                           dc->staging.form->byte_order == LSBFirst && dc->staging.form->bits_per_pixel == dc->bits};
    if (!direct && !writer.table) {
        return false;
    }
    awaitServer(*dc);

    const int tilesAcross = (width + TILE - 1) / TILE;
    for (int top = 0; top < height; top += TILE) {
        const int rows = std::min(TILE, height - top);
        std::fill(dc->extents, dc->extents + tilesAcross, NO_EXTENT);
        if (everything) {
            for (int tile = 0; tile < tilesAcross; ++tile) {
                dc->extents[tile] = Extent{tile * TILE, std::min(tile * TILE + TILE, width), top, top + rows};
            }
        } else {
            // Which tiles of this band may differ from what the window
            // holds, and where they do.
            std::memset(dc->candidateTiles, compareAll ? 1 : 0, tilesAcross);
            bool anyCandidate = compareAll;
            for (int i = 0; !compareAll && i < damage.count; ++i) {
                const DamageRect& r = damage.rects[i];
                if (r.y < top + rows && r.y + r.height > top) {
                    std::memset(dc->candidateTiles + r.x / TILE, 1, (r.x + r.width - 1) / TILE - r.x / TILE + 1);
                    anyCandidate = true;
                }
            }
            if (!anyCandidate) {
                continue;
            }
            findDifferences(*dc, bitmap, top, rows, compareAll);
        }
        // Each run of differing tiles: the rectangle its differences span.
        for (int tile = 0; tile < tilesAcross;) {
            if (dc->extents[tile].empty()) {
                ++tile;
                continue;
            }
            Extent run = NO_EXTENT;
            for (; tile < tilesAcross && !dc->extents[tile].empty(); ++tile) {
                const Extent& e = dc->extents[tile];
                run.take(e.left, e.right, e.top, e.bottom);
            }
            sendRectangle(*dc, bitmap, writer, run, x, y, scale);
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
    if (dc && !deviceContextDrawable(dc)) {
        failWindowSystem("the window is not TrueColor at 16, 24 or 32 bits per pixel; velmora draws in true colour only");
    } else if (!copyIntoWindow(dc, bitmap, x, y, 1, false)) {
        failWindowSystem("out of memory for the copy into the window");
    }
}
