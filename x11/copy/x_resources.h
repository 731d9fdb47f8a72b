#pragma once

// Inside the layer only: owners of what the copy into a window holds on
// the server and in shared memory, each freed by its owner's end. A
// resource whose display was lost is let go instead (letGo), since a
// request to free it could only fail inside Xlib; the server frees what
// its gone client held. A deleter holds the display it frees on, and one
// whose display was lost holds none and sends nothing.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstddef>
#include <memory>
#include <type_traits>

struct GcFree {
    Display* display;
    void operator()(GC gc) const
    {
        if (display != nullptr) {
            XFreeGC(display, gc);
        }
    }
};
using GcHandle = std::unique_ptr<std::remove_pointer_t<GC>, GcFree>;

// An image whose pixels someone else owns: only the image itself goes.
struct ImageFree {
    void operator()(XImage* image) const
    {
        image->data = nullptr;
        XDestroyImage(image);
    }
};
using ImageHandle = std::unique_ptr<XImage, ImageFree>;

// A server resource's id, as unique_ptr's handle: 0 is none.
struct XidFree {
    struct pointer {
        XID id = 0;
        pointer() = default;
        pointer(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): unique_ptr's null
        explicit pointer(XID resource) : id(resource) {}
        explicit operator bool() const { return id != 0; }
        bool operator==(const pointer& other) const { return id == other.id; }
        bool operator!=(const pointer& other) const { return id != other.id; }
    };
    Display* display = nullptr;
    void (*free)(Display*, XID) = nullptr;
    void operator()(pointer resource) const
    {
        if (display != nullptr) {
            free(display, resource.id);
        }
    }
};
using PixmapHandle = std::unique_ptr<XID, XidFree>;

// Empties an owner of a resource on a display that was lost, with no
// request. A GC's few bytes on this side stay until the process's end,
// since Xlib gives them back only with the request that frees it.
template <typename Handle>
void letGo(Handle& handle)
{
    handle.get_deleter().display = nullptr;
    handle.reset();
}

inline PixmapHandle makePixmap(Display* display, Drawable on, int width, int height, int depth)
{
    const Pixmap id = XCreatePixmap(display, on, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                    static_cast<unsigned>(depth));
    return PixmapHandle(XidFree::pointer(id),
                        XidFree{display, [](Display* d, XID pixmap) { XFreePixmap(d, pixmap); }});
}

// Memory shared with the server, detached from this process at its end.
struct SegmentFree {
    void operator()(char* address) const;
};
using SegmentHandle = std::unique_ptr<char, SegmentFree>;
