#pragma once

// Inside the layer only: window pixels on their way to the server, packed
// one rectangle after the other, through memory shared with the server
// where it has the extension and is on this machine, so that the server
// copies them straight into the window; otherwise through the connection.

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "x11/copy/x_resources.h"

// How window pixels are written: through a table of every 16-bit pixel's
// window pixel, or, with none, the direct 5-6-5 to 8-8-8 widening; as
// native 16- or 32-bit words where the image's layout allows.
struct PixelWriter {
    const std::uint32_t* table;
    bool native;
};

// One row of 16-bit pixels, each repeated scale times, as row y of the
// image.
void writeEnlargedRow(const PixelWriter& writer, XImage& image, const std::uint16_t* source, int count, int scale,
                      int y);

class Staging {
public:
    // Room for at least bytes of pixels in the layout of form, which
    // outlives the staging; false when there is no memory for it.
    bool start(Display* display, const XImage* form, size_t bytes);
    size_t size() const { return size_; }

    // An image of width x height window pixels over the next free memory;
    // when it is full, the server is let to catch up first.
    XImage place(int width, int height);
    // Sends the image placed last into the drawable at x, y.
    void put(Drawable into, GC gc, XImage& image, int x, int y);
    // The memory may be written again once the server has read it: one
    // round trip, made only when the memory is full, so that the server
    // reads one frame's pixels while the next are written after them.
    void awaitServer();
    // Gives the memory back, telling the server first; or, with the
    // display lost, without a word to it.
    void stop();
    void abandon();

private:
    Display* display_ = nullptr;
    SegmentHandle shared_;
    std::vector<char> own_;
    XShmSegmentInfo segment_ = {};
    char* pixels_ = nullptr;
    size_t size_ = 0;
    size_t used_ = 0;
    bool putPending_ = false;
    const XImage* form_ = nullptr;
};
