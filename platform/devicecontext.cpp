// Device contexts and the library's copy of a 16-bit bitmap into one.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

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
    // Bits per pixel of the window's depth, as the server stores it.
    int bits;
    long width;
    long height;
    // The image that copies go through, kept from paint to paint; in
    // memory shared with the server where it can be.
    XImage* image;
    bool shared;
    // A shared put whose completion the server has not reported yet: the
    // segment must not be written until it has.
    bool putPending;
    XShmSegmentInfo segment;
    std::vector<char> ownBuffer;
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

// 5-6-5 to 8-8-8, each channel widened by repeating its top bits, the way
// the library scales channels to 8 bits (to within one step of 255).
void expandRow(const std::uint16_t* source, std::uint32_t* target, int width)
{
    for (int column = 0; column < width; ++column) {
        const std::uint32_t c = source[column];
        const std::uint32_t red = c >> 11;
        const std::uint32_t green = (c >> 5) & 0x3f;
        const std::uint32_t blue = c & 0x1f;
        target[column] = (((red << 3) | (red >> 2)) << 16) | (((green << 2) | (green >> 4)) << 8) |
                         ((blue << 3) | (blue >> 2));
    }
}

std::map<Window, DeviceContext> contexts;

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

Bool isCompletionOf(Display* display, XEvent* event, XPointer context)
{
    const DeviceContext* dc = reinterpret_cast<const DeviceContext*>(context);
    return event->type == XShmGetEventBase(display) + ShmCompletion &&
           reinterpret_cast<XShmCompletionEvent*>(event)->shmseg == dc->segment.shmseg;
}

// Normally the completion came long ago, with the loop's other events;
// otherwise one round trip settles it, whether the put succeeded or the
// window had gone and no completion will ever come.
void awaitPut(DeviceContext& dc)
{
    if (!dc.putPending) {
        return;
    }
    XSync(dc.display, False);
    XEvent event;
    XCheckIfEvent(dc.display, &event, isCompletionOf, reinterpret_cast<XPointer>(&dc));
    dc.putPending = false;
}

void releaseImage(DeviceContext& dc)
{
    if (!dc.image) {
        return;
    }
    awaitPut(dc);
    if (dc.shared) {
        XShmDetach(dc.display, &dc.segment);
        XSync(dc.display, False);
        shmdt(dc.segment.shmaddr);
    }
    // The pixels are ours (or the segment's), not the image's.
    dc.image->data = nullptr;
    XDestroyImage(dc.image);
    dc.image = nullptr;
    dc.shared = false;
    dc.ownBuffer.clear();
}

XImage* sharedImage(DeviceContext& dc, int width, int height)
{
    if (!XShmQueryExtension(dc.display)) {
        return nullptr;
    }
    XImage* image = XShmCreateImage(dc.display, dc.visual, static_cast<unsigned>(dc.depth), ZPixmap, nullptr,
                                    &dc.segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image) {
        return nullptr;
    }
    dc.segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
    if (dc.segment.shmid < 0) {
        XDestroyImage(image);
        return nullptr;
    }
    void* address = shmat(dc.segment.shmid, nullptr, 0);
    // shmat's failure value is (void*)-1.
    const bool mapped = address != reinterpret_cast<void*>(-1);  // NOLINT(performance-no-int-to-ptr)
    dc.segment.shmaddr = mapped ? static_cast<char*>(address) : nullptr;
    dc.segment.readOnly = False;
    bool attached = false;
    if (mapped) {
        // A server on another machine refuses the segment.
        beginXErrorTrap(dc.display);
        XShmAttach(dc.display, &dc.segment);
        attached = endXErrorTrap(dc.display);
    }
    // Marked for removal at once: it goes when both sides let go, even if
    // the process dies.
    shmctl(dc.segment.shmid, IPC_RMID, nullptr);
    if (!attached) {
        if (mapped) {
            shmdt(address);
        }
        XDestroyImage(image);
        return nullptr;
    }
    image->data = dc.segment.shmaddr;
    dc.shared = true;
    return image;
}

XImage* plainImage(DeviceContext& dc, int width, int height)
{
    const int stride = ((width * (dc.bits / 8)) + 3) & ~3;
    dc.ownBuffer.assign(static_cast<size_t>(stride) * height, 0);
    return XCreateImage(dc.display, dc.visual, static_cast<unsigned>(dc.depth), ZPixmap, 0, dc.ownBuffer.data(),
                        static_cast<unsigned>(width), static_cast<unsigned>(height), 32, stride);
}

// The context's image at the bitmap's size, made anew when the size changes.
XImage* imageFor(DeviceContext& dc, int width, int height)
{
    if (dc.image && dc.image->width == width && dc.image->height == height) {
        return dc.image;
    }
    releaseImage(dc);
    dc.image = sharedImage(dc, width, height);
    if (!dc.image) {
        dc.image = plainImage(dc, width, height);
    }
    return dc.image;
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
    DeviceContext context = {display,           window, gc, attributes.visual, attributes.depth,
                             bitsPerPixel(display, attributes.depth), attributes.width, attributes.height,
                             nullptr,           false,  false, XShmSegmentInfo(), {}};
    return &contexts.emplace(window, context).first->second;
}

void closeDeviceContext(HDC dc)
{
    XFlush(dc->display);
}

void noteXEvent(Display* display, const XEvent& event)
{
    if (event.type != XShmGetEventBase(display) + ShmCompletion) {
        return;
    }
    const XShmCompletionEvent& done = reinterpret_cast<const XShmCompletionEvent&>(event);
    for (auto& [window, dc] : contexts) {
        if (dc.shared && dc.segment.shmseg == done.shmseg) {
            dc.putPending = false;
        }
    }
}

void forgetDeviceContext(Window window)
{
    auto cached = contexts.find(window);
    if (cached != contexts.end()) {
        releaseImage(cached->second);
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
    const int bits = dc->bits;
    if (bits != 32 && bits != 16 && bits != 24) {
        return;
    }
    const std::vector<std::uint32_t>& table = pixelTable.forVisual(dc->visual);
    const int width = bitmap->w;
    const int height = bitmap->h;
    XImage* image = imageFor(*dc, width, height);
    if (!image) {
        return;
    }
    awaitPut(*dc);
    const bool sameOrder = (image->byte_order == LSBFirst) && image->bits_per_pixel == bits;
    // The common case, the window system's 5-6-5 layout onto an 8-8-8
    // visual, is done with shifts that the compiler can vectorise.
    const bool directLayout = _rgb_r_shift_16 == 11 && _rgb_g_shift_16 == 5 && _rgb_b_shift_16 == 0 &&
                              dc->visual->red_mask == 0xff0000 && dc->visual->green_mask == 0xff00 &&
                              dc->visual->blue_mask == 0xff;
    for (int row = 0; row < height; ++row) {
        const std::uint16_t* source = reinterpret_cast<const std::uint16_t*>(bitmap->line[row]);
        char* line = image->data + static_cast<size_t>(row) * image->bytes_per_line;
        if (bits == 32 && sameOrder && directLayout) {
            expandRow(source, reinterpret_cast<std::uint32_t*>(line), width);
        } else if (bits == 32 && sameOrder) {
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
    // handler records and nobody needs: no reason to stop.
    if (dc->shared) {
        // The server reads the segment later and says when it is done.
        XShmPutImage(dc->display, dc->window, dc->gc, image, 0, 0, x, y, static_cast<unsigned>(width),
                     static_cast<unsigned>(height), True);
        dc->putPending = true;
    } else {
        XPutImage(dc->display, dc->window, dc->gc, image, 0, 0, x, y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    }
}
