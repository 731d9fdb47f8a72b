// Device contexts and the library's copy of a 16-bit bitmap into one.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "platform/platform.h"
#include "platform/windows_internal.h"
#include "platform/xerrors.h"

struct DeviceContext {
    Display* display;
    Window window;
    GC gc;
    Visual* visual;
    int depth;
    long width;
    long height;
};

namespace {

// Where one channel of the window's visual sits.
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

unsigned long place(int value8, Channel channel)
{
    if (channel.bits >= 8) {
        return static_cast<unsigned long>(value8) << (channel.shift + channel.bits - 8);
    }
    return static_cast<unsigned long>(value8 >> (8 - channel.bits)) << channel.shift;
}

// Every 16-bit pixel of the library's current layout as a pixel of the
// visual: one lookup a pixel. Rebuilt when the visual or the layout changes.
class PixelTable {
public:
    const std::vector<std::uint32_t>& forVisual(Visual* visual)
    {
        const int layout = (_rgb_r_shift_16 << 16) | (_rgb_g_shift_16 << 8) | _rgb_b_shift_16;
        if (visual != visual_ || layout != layout_ || table_.empty()) {
            visual_ = visual;
            layout_ = layout;
            table_.resize(1 << 16);
            const Channel red = channelOf(visual->red_mask);
            const Channel green = channelOf(visual->green_mask);
            const Channel blue = channelOf(visual->blue_mask);
            for (int c = 0; c < (1 << 16); ++c) {
                table_[c] = static_cast<std::uint32_t>(place(getr16(c), red) | place(getg16(c), green) |
                                                       place(getb16(c), blue));
            }
        }
        return table_;
    }

private:
    Visual* visual_ = nullptr;
    int layout_ = -1;
    std::vector<std::uint32_t> table_;
};

PixelTable pixelTable;
std::map<Window, DeviceContext> contexts;
std::vector<char> imageBuffer;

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
    auto cached = contexts.find(window);
    if (cached != contexts.end()) {
        return &cached->second;
    }
    XWindowAttributes attributes;
    beginXErrorTrap(display);
    const Status status = XGetWindowAttributes(display, window, &attributes);
    if (!endXErrorTrap(display) || status == 0) {
        return nullptr;
    }
    GC gc = XCreateGC(display, window, 0, nullptr);
    DeviceContext context = {display, window, gc, attributes.visual, attributes.depth, attributes.width,
                             attributes.height};
    return &contexts.emplace(window, context).first->second;
}

void closeDeviceContext(HDC dc)
{
    XFlush(dc->display);
}

void forgetDeviceContext(Window window)
{
    auto cached = contexts.find(window);
    if (cached != contexts.end()) {
        XFreeGC(cached->second.display, cached->second.gc);
        contexts.erase(cached);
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
    if (!dc || !bitmap || bitmap_color_depth(bitmap) != 16 || bitmap->w <= 0 || bitmap->h <= 0) {
        return;
    }
    const int bits = bitsPerPixel(dc->display, dc->depth);
    if (bits != 32 && bits != 16 && bits != 24) {
        return;
    }
    const std::vector<std::uint32_t>& table = pixelTable.forVisual(dc->visual);
    const int width = bitmap->w;
    const int height = bitmap->h;
    const int bytesPerPixel = bits / 8;
    const int stride = ((width * bytesPerPixel) + 3) & ~3;
    imageBuffer.resize(static_cast<size_t>(stride) * height);

    XImage* image = XCreateImage(dc->display, dc->visual, static_cast<unsigned>(dc->depth), ZPixmap, 0,
                                 imageBuffer.data(), static_cast<unsigned>(width), static_cast<unsigned>(height),
                                 32, stride);
    if (!image) {
        return;
    }
    const bool sameOrder = (image->byte_order == LSBFirst);
    for (int row = 0; row < height; ++row) {
        const std::uint16_t* source = reinterpret_cast<const std::uint16_t*>(bitmap->line[row]);
        char* line = imageBuffer.data() + static_cast<size_t>(row) * stride;
        if (bits == 32 && sameOrder) {
            std::uint32_t* target = reinterpret_cast<std::uint32_t*>(line);
            for (int column = 0; column < width; ++column) {
                target[column] = table[source[column]];
            }
        } else if (bits == 16 && sameOrder) {
            std::uint16_t* target = reinterpret_cast<std::uint16_t*>(line);
            for (int column = 0; column < width; ++column) {
                target[column] = static_cast<std::uint16_t>(table[source[column]]);
            }
        } else {
            for (int column = 0; column < width; ++column) {
                XPutPixel(image, column, row, table[source[column]]);
            }
        }
    }
    // A window destroyed under our feet gives an error that the layer's
    // handler records and nobody needs: no reason to stop, nor to wait.
    XPutImage(dc->display, dc->window, dc->gc, image, 0, 0, x, y, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    // The buffer is ours, not the image's.
    image->data = nullptr;
    XDestroyImage(image);
}
