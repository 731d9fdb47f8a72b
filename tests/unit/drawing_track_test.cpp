// The watch on what is drawn into a bitmap (frames/drawing_track.h), with
// no window: what waits to be drawn reaches the rows when settled, and
// watching a bitmap again loses nothing of what was seen.

#include <gtest/gtest.h>

#include <allegro.h>

#include "frames/drawing_track.h"

namespace {

constexpr int WIDTH = 40;
constexpr int HEIGHT = 30;

// A small sprite: a filled square with a corner in the mask colour.
BITMAP* makeSprite(int colour)
{
    BITMAP* sprite = create_bitmap(8, 8);
    clear_to_color(sprite, makecol(255, 0, 255));
    rectfill(sprite, 1, 1, 7, 7, colour);
    putpixel(sprite, 7, 7, makecol(255, 0, 255));
    return sprite;
}

// A frame as the scene draws one: black, then sprites, one cut by the
// left edge.
void drawFrame(BITMAP* target, BITMAP* a, BITMAP* b)
{
    clear_to_color(target, 0);
    draw_sprite(target, a, 5, 4);
    draw_sprite(target, b, -3, 20);
    draw_sprite(target, a, 9, 6);
}

class DrawingTrack : public ::testing::Test {
protected:
    void SetUp() override
    {
        watched = create_bitmap(WIDTH, HEIGHT);
        reference = create_bitmap(WIDTH, HEIGHT);
        a = makeSprite(makecol(200, 40, 10));
        b = makeSprite(makecol(10, 90, 250));
        // Something other than black where no sprite of the frame lands.
        rectfill(watched, 20, 0, 39, 29, makecol(255, 255, 255));
    }
    void TearDown() override
    {
        destroy_bitmap(b);
        destroy_bitmap(a);
        destroy_bitmap(reference);
        destroy_bitmap(watched);
    }

    BITMAP* watched = nullptr;
    BITMAP* reference = nullptr;
    BITMAP* a = nullptr;
    BITMAP* b = nullptr;
};

TEST_F(DrawingTrack, SettledRowsHoldTheFrameOfSprites)
{
    watchDrawing(watched);
    drawFrame(watched, a, b);
    drawFrame(reference, a, b);
    // Still a frame of sprites: nothing read or drew anything else.
    const Damage damage = takeDamage(watched);
    ASSERT_TRUE(damage.spritesOnly);
    ASSERT_EQ(damage.spriteCount, 3);
    settleDrawing(watched);
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            // Straight from the rows, as the copies read them.
            ASSERT_EQ(reinterpret_cast<const unsigned short*>(watched->line[y])[x],
                      reinterpret_cast<const unsigned short*>(reference->line[y])[x])
                << x << "," << y;
        }
    }
}

TEST_F(DrawingTrack, WatchingAgainKeepsWhatWasSeen)
{
    watchDrawing(watched);
    drawFrame(watched, a, b);
    EXPECT_TRUE(takeDamage(watched).everywhere) << "a watch that starts counts as changed everywhere";
    // A copy watches the bitmap at every frame: a frame later, only where
    // the sprites were and are.
    watchDrawing(watched);
    drawFrame(watched, a, b);
    const Damage damage = takeDamage(watched);
    EXPECT_FALSE(damage.everywhere);
    EXPECT_TRUE(damage.spritesOnly);
    EXPECT_EQ(damage.spriteCount, 3);
}

}  // namespace
