#pragma once

// Inside the layer only: a frame that is black with sprites drawn on it,
// drawn by the server itself. Each sprite is sent once as a pixmap, and
// its mask becomes the clip of a GC of its own. The server keeps the frame
// at the bitmap's own size in a pixmap of its own, draws again only the
// areas where sprites moved, and enlarges each such area into the window
// (through the RENDER extension's nearest-pixel scaling): a frame costs a
// few requests for each sprite that moved, no pixels, and work in the
// server for the enlarged areas' pixels once.

#include <X11/Xlib.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <allegro.h>

#include "platform/drawing_track.h"
#include "platform/frame_changes.h"
#include "platform/staging.h"
#include "platform/x_resources.h"

class ServerSprites {
public:
    // The window the sprites are drawn for, and its layout.
    void start(Display* display, Window window, Visual* visual, int depth);
    // Whether the server can draw frames enlarged scale times.
    bool canScale(int scale) const { return scale == 1 || windowPicture_ != nullptr; }

    // The frame of these sprites, written so, each sent to the server
    // first when it is new or its pixels changed since; false when there
    // was no memory for it. A sprite that is not in the frame is dropped.
    bool place(const SpriteDrawn* draws, int count, const PixelWriter& writer, std::vector<Placement>& frame);

    // Draws the frame's areas of a bitmap of width x height, each black
    // with the frame's sprites over it in order, and shows them in the
    // window enlarged scale times with the frame's corner at x, y.
    void draw(const std::vector<Placement>& frame, const std::vector<Area>& areas, int width, int height, GC gc, int x,
              int y, int scale);

    void clear();
    void abandon();

private:
    struct Sprite {
        std::vector<std::uint16_t> pixels;
        int width = 0;
        int height = 0;
        unsigned version = 0;
        bool used = false;
        PixmapHandle image;
        GcHandle gc;
    };

    bool send(Sprite& sprite, const BITMAP* bitmap);
    void drawArea(const std::vector<Placement>& frame, const Area& area);
    void prepareFrame(int width, int height, int scale);

    Display* display_ = nullptr;
    Window window_ = 0;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    PixelWriter writer_ = {nullptr, false};
    std::uint32_t black_ = 0;
    std::unordered_map<const void*, Sprite> sprites_;
    unsigned nextVersion_ = 1;
    // The frame at the bitmap's size, and the pictures that enlarge it
    // into the window.
    PixmapHandle frame_;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    int frameScale_ = 0;
    PictureHandle framePicture_;
    PictureHandle windowPicture_;
};
