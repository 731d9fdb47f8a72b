// A frame of sprites drawn by the server from pixmaps sent once.

#include "x11/copy/server_sprites.h"

#include <algorithm>
#include <new>

#include "frames/pixels.h"

namespace {

// What the placements at the positions which cover within an area,
// joined to covered.
Area joinCovered(const std::vector<Placement>& placements, const std::vector<size_t>& which, const Area& within,
                 Area covered)
{
    for (const size_t i : which) {
        const Area there = coveredWithin(placements[i], within);
        if (!there.empty()) {
            // An empty starting area must not enter the join, because its corner would stretch the
            // result: {0,0,0,0} joined with {20,5,24,9} would give {0,0,24,9} instead of
            // {20,5,24,9}.
            covered = covered.empty() ? there : covered.joinedWith(there);
        }
    }
    return covered;
}

}  // namespace

void ServerSprites::start(Display* display, Window window, Visual* visual, int depth)
{
    // What was made for the previous window goes before the members change; place sends each
    // sprite again when it next meets it.
    clear();
    display_ = display;
    window_ = window;
    visual_ = visual;
    depth_ = depth;
}

// Fills in the entry for one bitmap: a pixmap of its enlarged pixels and a GC clipped to its
// shape. False means Xlib returned no image or GC, and place then drops the entry.
bool ServerSprites::send(Sprite& sprite, const BITMAP* bitmap, int scale)
{
    const int width = bitmap->w;
    const int height = bitmap->h;
    sprite.image.reset();
    sprite.gc.reset();
    sprite.pixels.keep(bitmap);
    sprite.scale = scale;
    // A new number for each sending makes the placement unequal to one of the frame before, even
    // with the same bitmap at the same place, so spriteChanges reports it.
    sprite.version = nextVersion_++;
    // New extents: the frame before may still hold the old ones.
    sprite.rows = std::make_shared<const std::vector<RowExtent>>(
        rowExtents(sprite.pixels.row(0), width, height, MASK_COLOR_16));

    const int outWidth = width * scale;
    const int outHeight = height * scale;
    // The pixels, enlarged into the window's layout, black outside the
    // mask; and the mask: a bit for every window pixel the sprite covers.
    ImageHandle image(XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                                   static_cast<unsigned>(outWidth), static_cast<unsigned>(outHeight), 32, 0));
    ImageHandle mask(XCreateImage(display_, visual_, 1, ZPixmap, 0, nullptr, static_cast<unsigned>(outWidth),
                                  static_cast<unsigned>(outHeight), 8, 0));
    if (!image || !mask) {
        return false;
    }
    // XCreateImage was given 0 bytes a line and so worked out the padded length itself; the
    // buffers are sized from that. They start zeroed, so only the mask bits of covered pixels need
    // setting.
    std::vector<char> imageData(static_cast<size_t>(image->bytes_per_line) * outHeight);
    std::vector<char> maskData(static_cast<size_t>(mask->bytes_per_line) * outHeight);
    std::vector<std::uint16_t> row(width);
    image->data = imageData.data();
    mask->data = maskData.data();
    for (int y = 0; y < height; ++y) {
        const std::uint16_t* source = sprite.pixels.row(y);
        for (int column = 0; column < width; ++column) {
            const bool covered = source[column] != MASK_COLOR_16;
            row[column] = covered ? source[column] : 0;
            for (int k = 0; covered && k < scale; ++k) {
                for (int j = 0; j < scale; ++j) {
                    // At scale 3 the pixel in column 2 of row 1 sets the mask bits in columns 6 to
                    // 8 of rows 3 to 5.
                    XPutPixel(mask.get(), column * scale + j, y * scale + k, 1);
                }
            }
        }
        for (int k = 0; k < scale; ++k) {
            writeEnlargedRow(writer_, *image, row.data(), width, scale, y * scale + k);
        }
    }
    sprite.image = makePixmap(display_, window_, outWidth, outHeight, depth_);
    const PixmapHandle maskPixmap = makePixmap(display_, window_, outWidth, outHeight, 1);
    XGCValues values;
    // Otherwise copies made from a pixmap with this GC would each bring a NoExpose event to the
    // client.
    values.graphics_exposures = False;
    sprite.gc = GcHandle(XCreateGC(display_, window_, GCGraphicsExposures, &values), GcFree{display_});
    // A GC serves only drawables of the depth it was made for, so the one-bit mask needs its own,
    // made from the mask pixmap and not from the window.
    const GcHandle maskGc(XCreateGC(display_, maskPixmap.get().id, 0, nullptr), GcFree{display_});
    // Xlib's own memory ran out.
    if (!sprite.gc || !maskGc) {
        sprite.image.reset();
        return false;
    }
    XPutImage(display_, sprite.image.get().id, sprite.gc.get(), image.get(), 0, 0, 0, 0,
              static_cast<unsigned>(outWidth), static_cast<unsigned>(outHeight));
    XPutImage(display_, maskPixmap.get().id, maskGc.get(), mask.get(), 0, 0, 0, 0, static_cast<unsigned>(outWidth),
              static_cast<unsigned>(outHeight));
    // The server keeps the mask as the GC's clip; the pixmap may go.
    XSetClipMask(display_, sprite.gc.get(), maskPixmap.get().id);
    // Xlib can hold GC changes back until the GC is next drawn with. This sends the clip ahead of
    // the request that frees the mask pixmap.
    XFlushGC(display_, sprite.gc.get());
    return true;
}

// Turns the draws, in their order, into the placements of a frame, and sends only the sprites that
// are new, altered or at another scale. After false, frame may hold just the first of them.
bool ServerSprites::place(const SpriteDrawn* draws, int count, int scale, const PixelWriter& writer,
                          std::vector<Placement>& frame)
{
    // Sprites written another way are sent again.
    if (writer.table != writer_.table || writer.native != writer_.native) {
        clear();
        writer_ = writer;
        black_ = widen(Widening{writer.table}, 0);
    }
    frame.clear();
    try {
        frame.reserve(count);
        for (int i = 0; i < count; ++i) {
            const SpriteDrawn& draw = draws[i];
            Sprite& sprite = sprites_[draw.sprite];
            if (sprite.scale != scale || !sprite.pixels.same(draw.sprite)) {
                if (!send(sprite, draw.sprite, scale)) {
                    // send has already stored the new scale and pixels, so an entry left here
                    // would pass the test above next time without a usable pixmap.
                    sprites_.erase(draw.sprite);
                    return false;
                }
            }
            sprite.used = true;
            // Areas stay in unscaled bitmap pixels; the scale comes in only when drawing. The row
            // extents are shared with the sprite, so coveredWithin can still use them after the
            // sprite has been dropped.
            frame.push_back(Placement{draw.sprite, sprite.version,
                                      Area{draw.x, draw.y, draw.x + sprite.pixels.width(),
                                           draw.y + sprite.pixels.height()},
                                      sprite.rows});
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Sprites that this frame did not draw are dropped, and the marks of the others cleared for
    // the next call. So the frame before may name sprites no longer held: drawing may use its
    // areas and extents, but must not look its sprites up.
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

// Draws the placements from position from in which, bottom to top, through their masks. Each must
// overlap the area, as those from PlacementIndex::meeting do, or the sizes below would go negative
// and turn huge as unsigned. The origin is where bitmap pixel (0, 0) falls in the target.
void ServerSprites::drawArea(const std::vector<Placement>& frame, const std::vector<size_t>& which, size_t from,
                             const Area& area, Drawable target, int originX, int originY, int scale)
{
    for (size_t k = from; k < which.size(); ++k) {
        const Placement& placement = frame[which[k]];
        const Area& at = placement.area;
        const Area part = at.intersectedWith(area);
        const Sprite& sprite = sprites_.at(placement.sprite);
        // The clip mask lies in the target's coordinates, so it must move with each placement.
        // With originX 5, scale 2 and a sprite at column 10 it starts at 25; an area from column
        // 14 then copies from pixmap column 8 to target column 33.
        XSetClipOrigin(display_, sprite.gc.get(), originX + at.left * scale, originY + at.top * scale);
        XCopyArea(display_, sprite.image.get().id, target, sprite.gc.get(), (part.left - at.left) * scale,
                  (part.top - at.top) * scale, static_cast<unsigned>(part.width() * scale),
                  static_cast<unsigned>(part.height() * scale), originX + part.left * scale,
                  originY + part.top * scale);
    }
}

void ServerSprites::fillArea(const Area& area, Drawable target, GC gc, int x, int y, int scale)
{
    if (!area.empty()) {
        XFillRectangle(display_, target, gc, x + area.left * scale, y + area.top * scale,
                       static_cast<unsigned>(area.width() * scale), static_cast<unsigned>(area.height() * scale));
    }
}

// Paints the area as the placement alone on black. With shown null the target's content does not
// matter, since every pixel is written. Otherwise the target must still show the frame before, and
// shown lists its placements that meet the area. The GC's foreground must already be black.
void ServerSprites::drawUnder(const Placement& placement, const Area& area, Drawable target, GC gc, int x, int y,
                              int scale, const std::vector<Placement>& before, const std::vector<size_t>* shown)
{
    const Area& at = placement.area;
    const Area part = at.intersectedWith(area);
    // Black around the sprite, within the area: above, below, left, right,
    // in one request.
    XRectangle strips[4];
    int count = 0;
    // The strips and the sprite's part tile the area without overlap. For area {0,0,10,10} and
    // part {2,3,6,10} they are {0,0,10,3}, an empty one below, {0,3,2,10} and {6,3,10,10}.
    for (Area strip : {Area{area.left, area.top, area.right, part.top},
                       Area{area.left, part.bottom, area.right, area.bottom},
                       Area{area.left, part.top, part.left, part.bottom},
                       Area{part.right, part.top, area.right, part.bottom}}) {
        // Where the target shows the frame before, only what its sprites
        // covered there needs the black.
        if (shown && !strip.empty()) {
            // The empty area at the strip's corner is the starting value, so a strip where no
            // earlier sprite showed stays empty and is skipped.
            strip = joinCovered(before, *shown, strip, Area{strip.left, strip.top, strip.left, strip.top});
        }
        if (!strip.empty()) {
            strips[count++] = XRectangle{static_cast<short>(x + strip.left * scale),
                                         static_cast<short>(y + strip.top * scale),
                                         static_cast<unsigned short>(strip.width() * scale),
                                         static_cast<unsigned short>(strip.height() * scale)};
        }
    }
    if (count > 0) {
        XFillRectangles(display_, target, gc, strips, count);
    }
    // Its pixmap is black outside its mask: copied with no clip, whole, or,
    // over the frame before, only as far as it or the sprites before
    // reach: a ball's outer row and column are black in both.
    const Area copied = shown ? joinCovered(before, *shown, part, coveredWithin(placement, part)) : part;
    // Neither this sprite nor an earlier one shows a pixel here, so the target is already black.
    if (copied.empty()) {
        return;
    }
    const Sprite& sprite = sprites_.at(placement.sprite);
    XCopyArea(display_, sprite.image.get().id, target, gc, (copied.left - at.left) * scale,
              (copied.top - at.top) * scale, static_cast<unsigned>(copied.width() * scale),
              static_cast<unsigned>(copied.height() * scale), x + copied.left * scale, y + copied.top * scale);
}

// Brings each area of the window to the new frame. place must have succeeded for this frame first,
// since every sprite is looked up among those it kept. Without direct, the window must still show
// before, because a lone sprite is drawn only where the two frames have pixels; several sprites
// are put together in the scratch pixmap.
void ServerSprites::draw(const std::vector<Placement>& before, const std::vector<Placement>& frame,
                         const std::vector<Area>& areas, GC gc, int x, int y, int scale, bool direct)
{
    // Every black fill below relies on this foreground; the copies do not use it.
    XSetForeground(display_, gc, black_);
    nowIndex_.reset(frame);
    beforeIndex_.reset(before);
    for (const Area& area : areas) {
        // The placements that the area meets, from the bottom up.
        nowIndex_.meeting(area, meeting_);
        if (meeting_.empty()) {
            fillArea(area, window_, gc, x, y, scale);
            continue;
        }
        const Placement& bottom = frame[meeting_.front()];
        // Every window pixel of the area written once, straight from what
        // the frame shows.
        if (meeting_.size() == 1) {
            // The placements before that the area met.
            if (!direct) {
                beforeIndex_.meeting(area, met_);
            }
            drawUnder(bottom, area, window_, gc, x, y, scale, before, direct ? nullptr : &met_);
            continue;
        }
        // Here the window itself takes the black and then each sprite, so a pixel may be written
        // several times.
        if (direct) {
            fillArea(area, window_, gc, x, y, scale);
            drawArea(frame, meeting_, 0, area, window_, x, y, scale);
            continue;
        }
        const auto width = static_cast<unsigned>(area.width() * scale);
        const auto height = static_cast<unsigned>(area.height() * scale);
        // Each side only grows, so areas of varying shape soon share one pixmap: 100 x 40 and then
        // 60 x 80 leaves 100 x 80. The old content need not survive.
        if (static_cast<int>(width) > scratchWidth_ || static_cast<int>(height) > scratchHeight_) {
            scratchWidth_ = std::max(static_cast<int>(width), scratchWidth_);
            scratchHeight_ = std::max(static_cast<int>(height), scratchHeight_);
            scratch_ = makePixmap(display_, window_, scratchWidth_, scratchHeight_, depth_);
        }
        // Put together off screen: the bottom sprite as it would stand
        // alone, the others over it through their masks.
        const Pixmap scratch = scratch_.get().id;
        // Puts the area's corner at the scratch pixmap's (0, 0): for area.left 12 and scale 2 the
        // origin is -24, and -24 + 12 * 2 is 0.
        const int originX = -area.left * scale;
        const int originY = -area.top * scale;
        // Null for the frame before, as the scratch pixmap holds leftovers of other areas and
        // every pixel must be overwritten.
        drawUnder(bottom, area, scratch, gc, originX, originY, scale, before, nullptr);
        // From 1, because the bottom sprite is already there.
        drawArea(frame, meeting_, 1, area, scratch, originX, originY, scale);
        XCopyArea(display_, scratch, window_, gc, 0, 0, width, height, x + area.left * scale, y + area.top * scale);
    }
}

void ServerSprites::clear()
{
    sprites_.clear();
    // With the sizes at zero, the next area that needs the scratch pixmap makes a new one.
    scratch_.reset();
    scratchWidth_ = 0;
    scratchHeight_ = 0;
}

void ServerSprites::abandon()
{
    // Every handle is let go before clear, which destroys the entries and the handles in them.
    for (auto& entry : sprites_) {
        letGo(entry.second.image);
        letGo(entry.second.gc);
    }
    letGo(scratch_);
    clear();
}
