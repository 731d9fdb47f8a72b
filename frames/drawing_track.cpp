// Watching what is drawn into the bitmap that a copy into a window reads.
//
// The watched bitmap gets a copy of its vtable in which every entry that
// writes pixels goes through us first. Sprites and glyphs record where they
// land; a clear to black then blackens only what was drawn since the last
// clear, since everything else is black already, and the copy compares only
// what was cleared or drawn since the last copy. Any other drawing, or more
// rectangles than the lists hold, counts as everywhere, so the copy's result
// is always that of a full comparison. Writes that bypass the vtable (the
// underscore _putpixel family, or the line pointers) are not seen: nothing
// of ours makes them into a watched bitmap.
//
// Since the last clear to black, while nothing but whole 16-bit sprites is
// drawn, the bitmap's picture is that list of sprites, kept in drawing
// order: the copy can then draw those sprites in the window itself. The
// clear and the sprites of such a picture wait until something needs the
// pixels: any other drawing, a read of a pixel through the vtable, or
// settleDrawing; a copy of a list of sprites needs none. A read that
// bypasses the vtable (a blit from the watched bitmap, its line pointers)
// would see the pixels of before: the copies that read its rows settle
// first, and nothing of ours blits from it.

#include "frames/drawing_track.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <allegro.h>

namespace {

// More rectangles than this since the last clear or copy count as
// everywhere: at the cap of 100 balls a frame makes about 200.
constexpr int MAX_RECTS = 1024;

struct RectList {
    DamageRect rects[MAX_RECTS];
    int count = 0;
    bool everywhere = true;

    void add(const DamageRect& rect)
    {
        if (everywhere) {
            return;
        }
        if (count == MAX_RECTS) {
            everywhere = true;
            return;
        }
        rects[count++] = rect;
    }
    void reset(bool all)
    {
        count = 0;
        everywhere = all;
    }
};

// The sprites drawn since the last clear to black; not valid once
// anything else was drawn, or more sprites than it holds.
struct SpriteList {
    SpriteDrawn draws[MAX_RECTS];
    int count = 0;
    bool valid = false;

    void add(const SpriteDrawn& draw)
    {
        if (valid && count < MAX_RECTS) {
            draws[count++] = draw;
        } else {
            valid = false;
        }
    }
    void reset(bool nowValid)
    {
        count = 0;
        valid = nowValid;
    }
};

struct DrawingTrackState {
    BITMAP* bitmap = nullptr;
    // Allegro's own vtable of the watched bitmap, and ours over it.
    GFX_VTABLE* original = nullptr;
    GFX_VTABLE table;
    // Where anything but black may be since the last clear.
    RectList drawn;
    // Where pixels may have changed since the last copy, and what the last
    // copy was handed.
    RectList changed;
    RectList taken;
    SpriteList sprites;
    // The clear and the sprites of the list are not yet in the pixels.
    bool deferred = false;
    // Allegro's generic routines draw through the bitmap's vtable
    // again: what they do inside one of our entries is that entry's.
    int depth = 0;
};

DrawingTrackState state;

void markEverywhere()
{
    if (state.depth == 0) {
        state.drawn.everywhere = true;
        state.changed.everywhere = true;
        state.sprites.valid = false;
    }
}

// Whether the bitmap's clip is its whole self, which every drawing the
// copy replays in the window assumes.
bool clipsToEdges(const BITMAP* bitmap)
{
    return bitmap->cl == 0 && bitmap->ct == 0 && bitmap->cr == bitmap->w && bitmap->cb == bitmap->h;
}

// Brackets a call into Allegro's own entry.
struct Inside {
    Inside() { ++state.depth; }
    ~Inside() { --state.depth; }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;
};

// A rectangle drawn into the watched bitmap, within its clip.
void markDrawn(BITMAP* bitmap, int x, int y, int width, int height)
{
    if (state.depth > 0) {
        return;
    }
    if (bitmap != state.bitmap) {
        // A sub-bitmap shares its parent's pixels and vtable.
        markEverywhere();
        return;
    }
    const int left = x > bitmap->cl ? x : bitmap->cl;
    const int top = y > bitmap->ct ? y : bitmap->ct;
    const int right = x + width < bitmap->cr ? x + width : bitmap->cr;
    const int bottom = y + height < bitmap->cb ? y + height : bitmap->cb;
    if (left >= right || top >= bottom) {
        return;
    }
    const DamageRect rect = {left, top, right - left, bottom - top};
    state.drawn.add(rect);
    state.changed.add(rect);
}

// Blackens the watched memory bitmap for real. Only what was drawn since
// the last clear can be anything but black; rows are plain memory, and
// black is all zeroes in every depth: each row of each rectangle is one
// fill.
void blacken(BITMAP* bitmap)
{
    if (state.drawn.everywhere) {
        state.changed.everywhere = true;
        const Inside inside;
        state.original->clear_to_color(bitmap, 0);
    } else {
        const int bytesPerPixel = (bitmap_color_depth(bitmap) + 7) / 8;
        for (int i = 0; i < state.drawn.count; ++i) {
            const DamageRect& r = state.drawn.rects[i];
            for (int row = r.y; row < r.y + r.height; ++row) {
                std::memset(bitmap->line[row] + static_cast<size_t>(r.x) * bytesPerPixel, 0,
                            static_cast<size_t>(r.width) * bytesPerPixel);
            }
            state.changed.add(r);
        }
    }
    state.drawn.reset(false);
}

// Puts the waiting clear and sprites into the pixels, before anything
// else draws or reads.
void settle()
{
    if (!state.deferred || state.depth > 0) {
        return;
    }
    state.deferred = false;
    BITMAP* bitmap = state.bitmap;
    blacken(bitmap);
    for (int i = 0; i < state.sprites.count; ++i) {
        const SpriteDrawn& draw = state.sprites.draws[i];
        BITMAP* sprite = const_cast<BITMAP*>(draw.sprite);
        markDrawn(bitmap, draw.x, draw.y, sprite->w, sprite->h);
        const Inside inside;
        state.original->draw_sprite(bitmap, sprite, draw.x, draw.y);
    }
}

// Any other entry that writes: counted as everywhere, then passed on.
template <auto Member>
struct Everywhere;

template <typename... Args, void (*GFX_VTABLE::*Member)(Args...)>
struct Everywhere<Member> {
    static void call(Args... args)
    {
        settle();
        markEverywhere();
        const Inside inside;
        (state.original->*Member)(args...);
    }
};

// Entries Allegro leaves empty stay empty: it then draws through the
// others.
template <auto Member>
void wrap()
{
    if (state.table.*Member) {
        state.table.*Member = Everywhere<Member>::call;
    }
}

int getPixel(BITMAP* bitmap, int x, int y)
{
    settle();
    return state.original->getpixel(bitmap, x, y);
}

void drawSprite(BITMAP* bitmap, BITMAP* sprite, int x, int y)
{
    const bool listable = state.depth == 0 && bitmap == state.bitmap && sprite != bitmap && is_memory_bitmap(sprite) &&
                          bitmap_color_depth(sprite) == 16 && clipsToEdges(bitmap) && state.sprites.valid;
    if (listable && state.deferred && state.sprites.count < MAX_RECTS) {
        state.sprites.add(SpriteDrawn{sprite, x, y});
        return;
    }
    settle();
    markDrawn(bitmap, x, y, sprite->w, sprite->h);
    if (listable) {
        state.sprites.add(SpriteDrawn{sprite, x, y});
    } else if (state.depth == 0 && bitmap == state.bitmap) {
        state.sprites.valid = false;
    }
    const Inside inside;
    state.original->draw_sprite(bitmap, sprite, x, y);
}

void drawGlyph(BITMAP* bitmap, AL_CONST FONT_GLYPH* glyph, int x, int y, int color, int bg)
{
    settle();
    markDrawn(bitmap, x, y, glyph->w, glyph->h);
    if (state.depth == 0 && bitmap == state.bitmap) {
        state.sprites.valid = false;
    }
    const Inside inside;
    state.original->draw_glyph(bitmap, glyph, x, y, color, bg);
}

void clearToColor(BITMAP* bitmap, int color)
{
    const bool watchedWhole = state.depth == 0 && bitmap == state.bitmap && clipsToEdges(bitmap);
    if (watchedWhole && color == 0 && is_memory_bitmap(bitmap)) {
        // The picture is black now; the pixels follow when they are needed.
        state.sprites.reset(true);
        state.deferred = true;
        return;
    }
    settle();
    markEverywhere();
    if (watchedWhole && color == 0) {
        state.drawn.reset(false);
        state.sprites.reset(true);
    }
    const Inside inside;
    state.original->clear_to_color(bitmap, color);
}

void buildTable()
{
    state.table = *state.original;
    state.table.draw_sprite = drawSprite;
    state.table.draw_glyph = drawGlyph;
    state.table.clear_to_color = clearToColor;
    state.table.getpixel = getPixel;
    wrap<&GFX_VTABLE::putpixel>();
    wrap<&GFX_VTABLE::vline>();
    wrap<&GFX_VTABLE::hline>();
    wrap<&GFX_VTABLE::hfill>();
    wrap<&GFX_VTABLE::line>();
    wrap<&GFX_VTABLE::fastline>();
    wrap<&GFX_VTABLE::rectfill>();
    wrap<&GFX_VTABLE::triangle>();
    wrap<&GFX_VTABLE::draw_256_sprite>();
    wrap<&GFX_VTABLE::draw_sprite_v_flip>();
    wrap<&GFX_VTABLE::draw_sprite_h_flip>();
    wrap<&GFX_VTABLE::draw_sprite_vh_flip>();
    wrap<&GFX_VTABLE::draw_trans_sprite>();
    wrap<&GFX_VTABLE::draw_trans_rgba_sprite>();
    wrap<&GFX_VTABLE::draw_lit_sprite>();
    wrap<&GFX_VTABLE::draw_rle_sprite>();
    wrap<&GFX_VTABLE::draw_trans_rle_sprite>();
    wrap<&GFX_VTABLE::draw_trans_rgba_rle_sprite>();
    wrap<&GFX_VTABLE::draw_lit_rle_sprite>();
    wrap<&GFX_VTABLE::draw_character>();
    wrap<&GFX_VTABLE::blit_from_memory>();
    wrap<&GFX_VTABLE::blit_to_memory>();
    wrap<&GFX_VTABLE::blit_from_system>();
    wrap<&GFX_VTABLE::blit_to_system>();
    wrap<&GFX_VTABLE::blit_to_self>();
    wrap<&GFX_VTABLE::blit_to_self_forward>();
    wrap<&GFX_VTABLE::blit_to_self_backward>();
    wrap<&GFX_VTABLE::blit_between_formats>();
    wrap<&GFX_VTABLE::masked_blit>();
    wrap<&GFX_VTABLE::pivot_scaled_sprite_flip>();
    wrap<&GFX_VTABLE::do_stretch_blit>();
    wrap<&GFX_VTABLE::draw_gouraud_sprite>();
    wrap<&GFX_VTABLE::polygon>();
    wrap<&GFX_VTABLE::rect>();
    wrap<&GFX_VTABLE::circle>();
    wrap<&GFX_VTABLE::circlefill>();
    wrap<&GFX_VTABLE::ellipse>();
    wrap<&GFX_VTABLE::ellipsefill>();
    wrap<&GFX_VTABLE::arc>();
    wrap<&GFX_VTABLE::spline>();
    wrap<&GFX_VTABLE::floodfill>();
    wrap<&GFX_VTABLE::polygon3d>();
    wrap<&GFX_VTABLE::polygon3d_f>();
    wrap<&GFX_VTABLE::triangle3d>();
    wrap<&GFX_VTABLE::triangle3d_f>();
    wrap<&GFX_VTABLE::quad3d>();
    wrap<&GFX_VTABLE::quad3d_f>();
    wrap<&GFX_VTABLE::draw_sprite_ex>();
}

}  // namespace

void watchDrawing(BITMAP* bitmap)
{
    if (bitmap == state.bitmap && bitmap->vtable == &state.table) {
        return;
    }
    // A bitmap that still has our table but is no longer the watched one
    // (a bitmap destroyed, another made at its address) is not touched: its
    // entries mark everywhere and pass on to Allegro's own.
    if (bitmap->vtable != &state.table) {
        if (state.original != bitmap->vtable) {
            state.original = bitmap->vtable;
            buildTable();
        }
        bitmap->vtable = &state.table;
    }
    state.bitmap = bitmap;
    state.drawn.reset(true);
    state.changed.reset(true);
    state.sprites.reset(false);
    // What waited for another bitmap is not put into this one; the other
    // one is gone, or nothing of ours reads it again.
    state.deferred = false;
}

void settleDrawing(BITMAP* bitmap)
{
    if (bitmap == state.bitmap) {
        settle();
    }
}

Damage takeDamage(BITMAP* bitmap)
{
    if (bitmap != state.bitmap) {
        return Damage{nullptr, 0, true, nullptr, 0, false};
    }
    // Only the rectangles there are: the lists are long.
    std::copy(state.changed.rects, state.changed.rects + state.changed.count, state.taken.rects);
    state.taken.count = state.changed.count;
    state.taken.everywhere = state.changed.everywhere;
    state.changed.reset(false);
    return Damage{state.taken.rects, state.taken.count, state.taken.everywhere,
                  state.sprites.draws, state.sprites.count, state.sprites.valid};
}
