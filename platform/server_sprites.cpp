// A frame of sprites drawn by the server from pixmaps sent once.

#include "platform/server_sprites.h"

#include <X11/extensions/Xrender.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/pixel_format.h"

namespace {

// Whether the sprite's pixels are those kept.
bool samePixels(const std::vector<std::uint16_t>& kept, int width, int height, const BITMAP* bitmap)
{
    // Sizes come first, since the loop reads width pixels from each row on both sides. Kept rows
    // are packed: at width 20, row 3 starts at element 60.
    if (width != bitmap->w || height != bitmap->h) {
        return false;
    }
    for (int row = 0; row < height; ++row) {
        if (std::memcmp(kept.data() + static_cast<size_t>(row) * width, bitmap->line[row],
                        sizeof(std::uint16_t) * width) != 0) {
            return false;
        }
    }
    return true;
}

void freePicture(Display* display, XID picture)
{
    XRenderFreePicture(display, picture);
}

PictureHandle makePicture(Display* display, Drawable drawable, const XRenderPictFormat* format)
{
    XRenderPictureAttributes attributes = {};
    const Picture id = XRenderCreatePicture(display, drawable, format, 0, &attributes);
    return PictureHandle(XidFree::pointer(id), XidFree{display, freePicture});
}

}  // namespace

void ServerSprites::start(Display* display, Window window, Visual* visual, int depth)
{
    // Pixmaps and GCs of an earlier window go first. clear() leaves windowPicture_, which the last
    // line replaces: null without RENDER or a format for the visual, so that canScale() allows
    // only 1.
    clear();
    display_ = display;
    window_ = window;
    visual_ = visual;
    depth_ = depth;
    int eventBase = 0;
    int errorBase = 0;
    const XRenderPictFormat* format =
        XRenderQueryExtension(display, &eventBase, &errorBase) ? XRenderFindVisualFormat(display, visual) : nullptr;
    windowPicture_ = format ? makePicture(display, window, format) : nullptr;
}

// Called from place() once writer_ matches the frame's writer. The old image is dropped first, so
// a sprite whose sending runs out of memory is sent again next time.
bool ServerSprites::send(Sprite& sprite, const BITMAP* bitmap)
{
    const int width = bitmap->w;
    const int height = bitmap->h;
    sprite.image.reset();
    sprite.gc.reset();
    sprite.pixels.resize(static_cast<size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
        std::memcpy(sprite.pixels.data() + static_cast<size_t>(row) * width, bitmap->line[row],
                    sizeof(std::uint16_t) * width);
    }
    sprite.width = width;
    sprite.height = height;
    // A fresh number for each sending tells changed pixels from old ones even where the bitmap's
    // address and position are the same.
    sprite.version = nextVersion_++;

    // The pixels in the window's layout, and the mask: a bit for every
    // pixel that the sprite covers.
    ImageHandle image(XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                                   static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0));
    ImageHandle mask(XCreateImage(display_, visual_, 1, ZPixmap, 0, nullptr, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 8, 0));
    if (!image || !mask) {
        return false;
    }
    // Row sizes, padding included, are known only once the images exist. Both buffers start as
    // zeros, so the loop has to set only the mask bits of covered pixels.
    std::vector<char> imageData(static_cast<size_t>(image->bytes_per_line) * height);
    std::vector<char> maskData(static_cast<size_t>(mask->bytes_per_line) * height);
    image->data = imageData.data();
    mask->data = maskData.data();
    for (int row = 0; row < height; ++row) {
        const std::uint16_t* source = sprite.pixels.data() + static_cast<size_t>(row) * width;
        writeEnlargedRow(writer_, *image, source, width, 1, row);
        for (int column = 0; column < width; ++column) {
            if (source[column] != MASK_COLOR_16) {
                XPutPixel(mask.get(), column, row, 1);
            }
        }
    }
    sprite.image = makePixmap(display_, window_, width, height, depth_);
    const PixmapHandle maskPixmap = makePixmap(display_, window_, width, height, 1);
    XGCValues values;
    // With graphics exposures on, each copy from the pixmap through this GC would send an event
    // back.
    values.graphics_exposures = False;
    sprite.gc = GcHandle(XCreateGC(display_, window_, GCGraphicsExposures, &values), GcFree{display_});
    const GcHandle maskGc(XCreateGC(display_, maskPixmap.get().id, 0, nullptr), GcFree{display_});
    XPutImage(display_, sprite.image.get().id, sprite.gc.get(), image.get(), 0, 0, 0, 0, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    XPutImage(display_, maskPixmap.get().id, maskGc.get(), mask.get(), 0, 0, 0, 0, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    // The server keeps the mask as the GC's clip; the pixmap may go.
    XSetClipMask(display_, sprite.gc.get(), maskPixmap.get().id);
    // Xlib holds GC changes back until a request uses the GC. Without this flush maskPixmap would
    // be freed on return, before the server had been told of the clip.
    XFlushGC(display_, sprite.gc.get());
    return true;
}

bool ServerSprites::place(const SpriteDrawn* draws, int count, const PixelWriter& writer,
                          std::vector<Placement>& frame)
{
    // Sprites written another way are sent again.
    if (writer.table != writer_.table || writer.native != writer_.native) {
        clear();
        writer_ = writer;
        black_ = writer.table ? writer.table[0] : expand565(0);
    }
    frame.clear();
    try {
        frame.reserve(count);
        for (int i = 0; i < count; ++i) {
            const SpriteDrawn& draw = draws[i];
            Sprite& sprite = sprites_[draw.sprite];
            // Sprites are known by address, so one redrawn in place, or another at a reused
            // address, is found by comparing pixels.
            if (!sprite.image || !samePixels(sprite.pixels, sprite.width, sprite.height, draw.sprite)) {
                if (!send(sprite, draw.sprite)) {
                    sprites_.erase(draw.sprite);
                    return false;
                }
            }
            sprite.used = true;
            // Right and bottom are exclusive: a sprite 20 wide at x 100 spans 100 to 120. One
            // drawn twice gives two placements that share an entry.
            frame.push_back(Placement{draw.sprite, sprite.version,
                                      Area{draw.x, draw.y, draw.x + sprite.width, draw.y + sprite.height}});
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (auto it = sprites_.begin(); it != sprites_.end();) {
        if (!it->second.used) {
            it = sprites_.erase(it);
        } else {
            it->second.used = false;
            ++it;
        }
    }
    return true;
}

void ServerSprites::drawArea(const std::vector<Placement>& frame, const Area& area)
{
    const Pixmap target = frame_.get().id;
    for (const Placement& placement : frame) {
        const Area& at = placement.area;
        const Area part = {std::max(at.left, area.left), std::max(at.top, area.top), std::min(at.right, area.right),
                           std::min(at.bottom, area.bottom)};
        if (part.empty()) {
            continue;
        }
        // at() throws for a sprite that is not held, so the frame must name only sprites that the
        // last place() kept, with no clear() since.
        const Sprite& sprite = sprites_.at(placement.sprite);
        // The mask lines up with the sprite's own corner, not the part's. For a sprite over x 100
        // to 120 and an area from 110 to 200, the clip starts at 100 and columns 10 to 19 are
        // copied to 110.
        XSetClipOrigin(display_, sprite.gc.get(), at.left, at.top);
        XCopyArea(display_, sprite.image.get().id, target, sprite.gc.get(), part.left - at.left, part.top - at.top,
                  static_cast<unsigned>(part.width()), static_cast<unsigned>(part.height()), part.left, part.top);
    }
}

void ServerSprites::prepareFrame(int width, int height, int scale)
{
    if (!frame_ || frameWidth_ != width || frameHeight_ != height) {
        // The picture was made on the old pixmap, so it goes too. A frameScale_ of 0 keeps the
        // test below from returning early at an unchanged scale above 1, which would leave no
        // picture.
        framePicture_.reset();
        frame_ = makePixmap(display_, window_, width, height, depth_);
        frameWidth_ = width;
        frameHeight_ = height;
        frameScale_ = 0;
    }
    if (scale == 1 || frameScale_ == scale) {
        return;
    }
    if (!framePicture_) {
        framePicture_ = makePicture(display_, frame_.get().id, XRenderFindVisualFormat(display_, visual_));
        // Whole-pixel blocks: each window pixel takes the bitmap pixel it
        // falls in. A window pixel's centre is never on a block's edge, so
        // the fixed-point step of 1/scale rounds to the right pixel for any
        // window narrower than 65536 / scale pixels.
        XRenderSetPictureFilter(display_, framePicture_.get().id, FilterNearest, nullptr, 0);
    }
    // The transform leads from window pixels back to frame pixels, hence 1/scale. At a scale of 3,
    // window pixel 4 has its centre at 4.5, which becomes about 1.5 and takes frame pixel 1.
    XTransform transform = {{{XDoubleToFixed(1.0 / scale), 0, 0},
                             {0, XDoubleToFixed(1.0 / scale), 0},
                             {0, 0, XDoubleToFixed(1.0)}}};
    XRenderSetPictureTransform(display_, framePicture_.get().id, &transform);
    frameScale_ = scale;
}

// Each area is finished in the pixmap before it reaches the window, so the black never flashes
// there. A scale above 1 requires canScale(), since the composite draws into windowPicture_.
void ServerSprites::draw(const std::vector<Placement>& frame, const std::vector<Area>& areas, int width, int height,
                         GC gc, int x, int y, int scale)
{
    prepareFrame(width, height, scale);
    const Pixmap target = frame_.get().id;
    XSetForeground(display_, gc, black_);
    for (const Area& area : areas) {
        XFillRectangle(display_, target, gc, area.left, area.top, static_cast<unsigned>(area.width()),
                       static_cast<unsigned>(area.height()));
        drawArea(frame, area);
        if (scale == 1) {
            XCopyArea(display_, target, window_, gc, area.left, area.top, static_cast<unsigned>(area.width()),
                      static_cast<unsigned>(area.height()), x + area.left, y + area.top);
        } else {
            // Source coordinates are given before the transform, so they are enlarged too: at a
            // scale of 3 an area from x 10 asks for 30, which the transform brings back to 10.
            XRenderComposite(display_, PictOpSrc, framePicture_.get().id, None, windowPicture_.get().id,
                             area.left * scale, area.top * scale, 0, 0, x + area.left * scale, y + area.top * scale,
                             static_cast<unsigned>(area.width() * scale), static_cast<unsigned>(area.height() * scale));
        }
    }
}

// windowPicture_ stays, as it depends on the window alone, and nextVersion_ runs on, so that
// sprites sent again get new numbers.
void ServerSprites::clear()
{
    sprites_.clear();
    framePicture_.reset();
    frame_.reset();
    frameWidth_ = 0;
    frameHeight_ = 0;
    frameScale_ = 0;
}

void ServerSprites::abandon()
{
    // Releasing the handles first means that clear() frees only this process's memory; in the
    // other order it would send requests to the server.
    for (auto& entry : sprites_) {
        (void)entry.second.image.release();
        (void)entry.second.gc.release();
    }
    (void)framePicture_.release();
    (void)frame_.release();
    (void)windowPicture_.release();
    clear();
}
