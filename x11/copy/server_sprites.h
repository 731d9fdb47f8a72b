#pragma once

// Inside the layer only: a frame that is black with sprites drawn on it,
// drawn by the server itself. Each sprite is sent once, enlarged, as a
// pixmap whose pixels outside the sprite's mask are black, and its mask
// becomes the clip of a GC of its own. A frame then costs a few requests
// for each sprite that moved, and no pixels: an area where one sprite
// alone stands is its pixmap copied whole and black strips around it
// where sprites were, every window pixel written once; where sprites
// overlap, the area is put together in a pixmap, the bottom sprite copied
// so with black around it and then each other sprite through its mask in
// order, and copied into the window whole, so that the window never shows
// an area half drawn.

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <allegro.h>

#include "frames/drawing_track.h"
#include "frames/sprite_pixels.h"
#include "x11/copy/frame_changes.h"
#include "x11/copy/staging.h"
#include "x11/copy/x_resources.h"

class ServerSprites {
public:
    // The window the sprites are drawn for, and its layout.
    void start(Display* display, Window window, Visual* visual, int depth);

    // The frame of these sprites at this scale, written so, each sent to
    // the server first when it is new or its pixels changed since; false
    // when there was no memory for it. A sprite that is not in the frame
    // is dropped.
    bool place(const SpriteDrawn* draws, int count, int scale, const PixelWriter& writer,
               std::vector<Placement>& frame);

    // Draws the frame's areas into the window, each black with the frame's
    // sprites over it in order, with the frame's corner at x, y, where the
    // window shows the frame before; direct, straight into the window, as
    // after an exposure, when the window shows nothing worth keeping in
    // view meanwhile (and the frame before is not what it shows).
    void draw(const std::vector<Placement>& before, const std::vector<Placement>& frame,
              const std::vector<Area>& areas, GC gc, int x, int y, int scale, bool direct);

    void clear();
    void abandon();

private:
    struct Sprite {
        SpritePixels pixels;
        int scale = 0;
        unsigned version = 0;
        bool used = false;
        PixmapHandle image;
        GcHandle gc;
        std::shared_ptr<const std::vector<RowExtent>> rows;
    };

    bool send(Sprite& sprite, const BITMAP* bitmap, int scale);
    // The placements at the positions which[from] on, each through its
    // mask, within the area.
    void drawArea(const std::vector<Placement>& frame, const std::vector<size_t>& which, size_t from,
                  const Area& area, Drawable target, int originX, int originY, int scale);
    // Black over the area of the target, the frame's corner at x, y.
    void fillArea(const Area& area, Drawable target, GC gc, int x, int y, int scale);
    // The area black with the placement over it, the placement's pixmap
    // copied whole: each pixel written once. Where the target shows the
    // placements of the frame before at the positions shown (those that
    // meet the area), black only where they were.
    void drawUnder(const Placement& placement, const Area& area, Drawable target, GC gc, int x, int y, int scale,
                   const std::vector<Placement>& before, const std::vector<size_t>* shown);

    Display* display_ = nullptr;
    Window window_ = 0;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    PixelWriter writer_ = {nullptr, false};
    std::uint32_t black_ = 0;
    std::unordered_map<const void*, Sprite> sprites_;
    unsigned nextVersion_ = 1;
    PlacementIndex nowIndex_;
    PlacementIndex beforeIndex_;
    std::vector<size_t> meeting_;
    std::vector<size_t> met_;
    PixmapHandle scratch_;
    int scratchWidth_ = 0;
    int scratchHeight_ = 0;
};
