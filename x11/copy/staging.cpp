// Window pixels on their way to the server.

#include "x11/copy/staging.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <new>

#include "frames/pixels.h"
#include "x11/copy/x_errors.h"

void SegmentFree::operator()(char* address) const
{
    shmdt(address);
}

namespace {

// Memory shared with the server, readable and writable by this user only,
// and marked for removal as soon as both sides have attached it, so that
// no ending of the process can leave it behind. Null where the server
// can't share memory with us.
SegmentHandle sharedPixels(Display* display, XShmSegmentInfo& segment, size_t size)
{
    if (!XShmQueryExtension(display)) {
        return nullptr;
    }
    segment.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        return nullptr;
    }
    void* address = shmat(segment.shmid, nullptr, 0);
    // shmat's failure value is (void*)-1.
    const bool mapped = address != reinterpret_cast<void*>(-1);  // NOLINT(performance-no-int-to-ptr)
    SegmentHandle held(mapped ? static_cast<char*>(address) : nullptr);
    segment.shmaddr = held.get();
    segment.readOnly = True;
    bool attached = false;
    if (mapped) {
        // A server on another machine refuses the segment.
        beginXErrorTrap(display);
        XShmAttach(display, &segment);
        attached = endXErrorTrap(display);
    }
    shmctl(segment.shmid, IPC_RMID, nullptr);
    return attached ? std::move(held) : nullptr;
}

}  // namespace

void writeEnlargedRow(const PixelWriter& writer, XImage& image, const std::uint16_t* source, int count, int scale,
                      int y)
{
    char* line = image.data + static_cast<size_t>(y) * image.bytes_per_line;
    const Widening widening = {writer.table};
    if (writer.native && image.bits_per_pixel == 32) {
        enlargeRow32(widening, source, count, scale, reinterpret_cast<std::uint32_t*>(line));
    } else if (writer.native && image.bits_per_pixel == 16) {
        enlargeRow16(widening, source, count, scale, reinterpret_cast<std::uint16_t*>(line));
    } else {
        for (int i = 0; i < count; ++i) {
            const unsigned long pixel = widen(widening, source[i]);
            for (int k = 0; k < scale; ++k) {
                XPutPixel(&image, i * scale + k, y, pixel);
            }
        }
    }
}

bool Staging::start(Display* display, const XImage* form, size_t bytes)
{
    stop();
    display_ = display;
    shared_ = sharedPixels(display, segment_, bytes);
    pixels_ = shared_.get();
    if (!pixels_) {
        try {
            own_.resize(bytes);
        } catch (const std::bad_alloc&) {
            return false;
        }
        pixels_ = own_.data();
    }
    size_ = bytes;
    used_ = 0;
    putPending_ = false;
    form_ = form;
    return true;
}

XImage Staging::place(int width, int height)
{
    XImage image = *form_;
    image.width = width;
    image.height = height;
    image.bytes_per_line = ((width * form_->bits_per_pixel + 31) / 32) * 4;
    const size_t bytes = static_cast<size_t>(image.bytes_per_line) * height;
    if (used_ + bytes > size_) {
        awaitServer();
    }
    image.data = pixels_ + used_;
    image.obdata = reinterpret_cast<char*>(&segment_);
    used_ += bytes;
    return image;
}

void Staging::put(Drawable into, GC gc, XImage& image, int x, int y)
{
    // A window destroyed under our feet gives an error that the layer's
    // handler records and nobody needs: no reason to stop.
    if (shared_) {
        XShmPutImage(display_, into, gc, &image, 0, 0, x, y, static_cast<unsigned>(image.width),
                     static_cast<unsigned>(image.height), False);
        putPending_ = true;
    } else {
        XPutImage(display_, into, gc, &image, 0, 0, x, y, static_cast<unsigned>(image.width),
                  static_cast<unsigned>(image.height));
        // The connection has the pixels now.
        used_ = 0;
    }
}

void Staging::awaitServer()
{
    if (shared_ && putPending_) {
        XSync(display_, False);
    }
    putPending_ = false;
    used_ = 0;
}

void Staging::stop()
{
    if (shared_) {
        awaitServer();
        XShmDetach(display_, &segment_);
        XSync(display_, False);
    }
    shared_.reset();
    own_ = std::vector<char>();
    pixels_ = nullptr;
    size_ = 0;
    used_ = 0;
}

void Staging::abandon()
{
    // Detaching the segment from this process asks nothing of the server.
    shared_.reset();
    pixels_ = nullptr;
}
