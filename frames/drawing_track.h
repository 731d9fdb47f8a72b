#pragma once

// For the copies into a window: where the bitmap that a copy reads
// was drawn into since the last copy, so that the copy looks at those parts
// alone, and a clear to black that blackens only what is not black already.

struct BITMAP;

// A rectangle in bitmap pixels.
struct DamageRect {
    int x;
    int y;
    int width;
    int height;
};

// A 16-bit memory sprite drawn whole into the bitmap, unclipped but by
// the bitmap's edges, at x, y.
struct SpriteDrawn {
    const BITMAP* sprite;
    int x;
    int y;
};

// Where a bitmap may have changed: a list of rectangles, or everywhere.
// And, when the bitmap holds nothing but black with sprites drawn on it
// since it was last cleared, those sprites in the order they were drawn.
struct Damage {
    const DamageRect* rects;
    int count;
    bool everywhere;
    const SpriteDrawn* sprites;
    int spriteCount;
    bool spritesOnly;
};

// From now on the bitmap's drawing is watched, until another bitmap is; a
// bitmap watched already is left as it is. A bitmap that starts being
// watched counts as changed everywhere, and its sprites are known from its
// next clear to black on.
void watchDrawing(BITMAP* bitmap);

// A clear to black of the watched bitmap, and the sprites drawn after it,
// wait to be drawn into its pixels until something reads them through
// Allegro or draws something else. A reader of its rows (bitmap->line)
// calls this first: what waits is drawn now.
void settleDrawing(BITMAP* bitmap);

// Where the watched bitmap may have changed since the last call, and the
// sprites it holds; valid until the next call or drawing. Everywhere, and
// not sprites only, for a bitmap that is not the one watched.
Damage takeDamage(BITMAP* bitmap);
