// What the copy into a window finds to send, without a display: the areas
// where a frame of sprites changed, and where pixels differ from the
// shadow.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "x11/copy/frame_changes.h"

std::ostream& operator<<(std::ostream& out, const Area& a)
{
    return out << "[" << a.left << "," << a.top << " - " << a.right << "," << a.bottom << ")";
}

namespace {

// Two sprites, told apart by address only.
char SPRITE_A;
char SPRITE_B;

Placement at(const void* sprite, int x, int y, int size = 10, unsigned version = 1)
{
    return Placement{sprite, version, Area{x, y, x + size, y + size}};
}

struct SpriteCase {
    const char* what;
    std::vector<Placement> before;
    std::vector<Placement> after;
    std::vector<Area> areas;
};

std::ostream& operator<<(std::ostream& out, const SpriteCase& c)
{
    return out << c.what;
}

class SpriteChanges : public ::testing::TestWithParam<SpriteCase> {};

TEST_P(SpriteChanges, AreasToDrawAgain)
{
    const SpriteCase& c = GetParam();
    EXPECT_EQ(spriteChanges(c.before, c.after, 100, 80), c.areas);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, SpriteChanges,
    ::testing::Values(
        SpriteCase{"nothing moved", {at(&SPRITE_A, 5, 5), at(&SPRITE_B, 50, 5)},
                   {at(&SPRITE_A, 5, 5), at(&SPRITE_B, 50, 5)}, {}},
        SpriteCase{"a step: one area over both places", {at(&SPRITE_A, 5, 5)}, {at(&SPRITE_A, 7, 4)},
                   {Area{5, 4, 17, 15}}},
        SpriteCase{"a jump: each place alone", {at(&SPRITE_A, 5, 5)}, {at(&SPRITE_A, 60, 40)},
                   {Area{5, 5, 15, 15}, Area{60, 40, 70, 50}}},
        SpriteCase{"one more", {at(&SPRITE_A, 5, 5)}, {at(&SPRITE_A, 5, 5), at(&SPRITE_B, 30, 30)},
                   {Area{30, 30, 40, 40}}},
        SpriteCase{"one fewer", {at(&SPRITE_A, 5, 5), at(&SPRITE_B, 30, 30)}, {at(&SPRITE_A, 5, 5)},
                   {Area{30, 30, 40, 40}}},
        SpriteCase{"two change places in the order", {at(&SPRITE_A, 5, 5), at(&SPRITE_B, 8, 8)},
                   {at(&SPRITE_B, 8, 8), at(&SPRITE_A, 5, 5)}, {Area{5, 5, 18, 18}}},
        SpriteCase{"two steps side by side: one area", {at(&SPRITE_A, 0, 0), at(&SPRITE_B, 5, 0)},
                   {at(&SPRITE_A, 1, 0), at(&SPRITE_B, 6, 0)}, {Area{0, 0, 16, 10}}},
        SpriteCase{"two steps corner to corner: two areas", {at(&SPRITE_A, 0, 0), at(&SPRITE_B, 9, 9)},
                   {at(&SPRITE_A, 1, 0), at(&SPRITE_B, 10, 9)}, {Area{0, 0, 11, 10}, Area{9, 9, 20, 19}}},
        SpriteCase{"new pixels where it stands", {at(&SPRITE_A, 5, 5, 10, 1)}, {at(&SPRITE_A, 5, 5, 10, 2)},
                   {Area{5, 5, 15, 15}}},
        SpriteCase{"half past an edge: clipped", {at(&SPRITE_A, -4, 75)}, {at(&SPRITE_A, -3, 74)},
                   {Area{0, 74, 7, 80}}},
        SpriteCase{"wholly outside", {at(&SPRITE_A, 100, 5)}, {at(&SPRITE_A, 101, 5)}, {}}));

// A 6 x 6 sprite at 10, 10 that covers a diamond: row r the columns from
// |r - 3| to 6 - |r - 3|, so its top row nothing.
Placement diamondAt10()
{
    std::vector<std::uint16_t> pixels(36, 0);
    for (int y = 1; y < 6; ++y) {
        const int inset = std::abs(y - 3);
        for (int x = inset; x < 6 - inset; ++x) {
            pixels[static_cast<size_t>(y) * 6 + x] = 1;
        }
    }
    return Placement{&SPRITE_A, 1, Area{10, 10, 16, 16},
                     std::make_shared<const std::vector<RowExtent>>(rowExtents(pixels.data(), 6, 6, 0))};
}

TEST(CoveredWithin, TheSmallestAreaThatHoldsThePlacementsPixelsThere)
{
    const Placement diamond = diamondAt10();
    // The whole sprite: its top row holds nothing.
    EXPECT_EQ(coveredWithin(diamond, Area{0, 0, 40, 40}), (Area{10, 11, 16, 16}));
    // Its left column is covered in the middle row only.
    EXPECT_EQ(coveredWithin(diamond, Area{10, 0, 11, 40}), (Area{10, 13, 11, 14}));
    // Two columns at the right: the middle rows, and the rows one off.
    EXPECT_EQ(coveredWithin(diamond, Area{14, 10, 16, 16}), (Area{14, 12, 16, 15}));
    EXPECT_TRUE(coveredWithin(diamond, Area{10, 10, 12, 12}).empty());
    EXPECT_TRUE(coveredWithin(diamond, Area{20, 0, 30, 40}).empty());
    // With no extents, or extents that are not its rows: all of its part.
    Placement whole = diamond;
    whole.rows = nullptr;
    EXPECT_EQ(coveredWithin(whole, Area{10, 10, 12, 12}), (Area{10, 10, 12, 12}));
    whole.rows = std::make_shared<const std::vector<RowExtent>>(3, RowExtent{0, 0});
    EXPECT_EQ(coveredWithin(whole, Area{8, 8, 12, 12}), (Area{10, 10, 12, 12}));
}

TEST(PlacementIndex, FindsWhatOverlapsAsALookAtEveryPlacementWould)
{
    // Fixed seeds: frames of sprites of many widths, some empty or past
    // the edges, and areas anywhere, some empty.
    std::mt19937 random(3);
    PlacementIndex index;
    std::vector<size_t> found;
    for (int trial = 0; trial < 100; ++trial) {
        std::vector<Placement> frame;
        const int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) {
            const int x = static_cast<int>(random() % 120) - 20;
            const int y = static_cast<int>(random() % 80) - 20;
            frame.push_back(Placement{&SPRITE_A, 1,
                                      Area{x, y, x + static_cast<int>(random() % 30), y + static_cast<int>(random() % 30)}});
        }
        index.reset(frame);
        for (int k = 0; k < 20; ++k) {
            const int x = static_cast<int>(random() % 120) - 20;
            const int y = static_cast<int>(random() % 80) - 20;
            const Area area{x, y, x + static_cast<int>(random() % 40), y + static_cast<int>(random() % 40)};
            std::vector<size_t> expected;
            for (size_t i = 0; i < frame.size(); ++i) {
                // What is empty meets nothing.
                if (!frame[i].area.empty() && !area.empty() && frame[i].area.overlaps(area)) {
                    expected.push_back(i);
                }
            }
            index.meeting(area, found);
            ASSERT_EQ(found, expected) << "trial " << trial << ", area " << area;
        }
    }
}

// A bitmap's rows over a vector of pixels.
class Pixels {
public:
    Pixels(int width, int height) : width_(width), pixels_(static_cast<size_t>(width) * height)
    {
        for (int y = 0; y < height; ++y) {
            rows_.push_back(pixels_.data() + static_cast<size_t>(y) * width);
        }
    }
    std::uint16_t& at(int x, int y) { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    const std::uint16_t* const* rows() const { return rows_.data(); }

private:
    int width_;
    std::vector<std::uint16_t> pixels_;
    std::vector<const std::uint16_t*> rows_;
};

constexpr int WIDTH = 70;
constexpr int HEIGHT = 40;

Damage damageOf(const std::vector<DamageRect>& rects, bool everywhere = false)
{
    return Damage{rects.data(), static_cast<int>(rects.size()), everywhere, nullptr, 0, false};
}

class ShadowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shadow.reset(WIDTH, HEIGHT);
        // The window receives everything once.
        for (const Area& area : shadow.changes(frame.rows(), damageOf({}, true), true)) {
            shadow.keep(frame.rows(), area);
        }
    }

    std::vector<Area> changesAndKeep(const Damage& damage)
    {
        std::vector<Area> areas = shadow.changes(frame.rows(), damage, false);
        for (const Area& area : areas) {
            shadow.keep(frame.rows(), area);
        }
        return areas;
    }

    Shadow shadow;
    Pixels frame{WIDTH, HEIGHT};
};

TEST_F(ShadowTest, EverythingIsOneAreaABandDownToAPartBand)
{
    const std::vector<Area> areas = shadow.changes(frame.rows(), damageOf({}, true), true);
    EXPECT_EQ(areas, (std::vector<Area>{{0, 0, WIDTH, 16}, {0, 16, WIDTH, 32}, {0, 32, WIDTH, HEIGHT}}));
}

TEST_F(ShadowTest, FindsExactlyWhatDiffersOnceAndNoMore)
{
    frame.at(20, 5) = 0x1234;
    frame.at(23, 9) = 0x4321;
    // A change in the last, narrower tile.
    frame.at(69, 39) = 0xffff;
    const std::vector<Area> areas = changesAndKeep(damageOf({}, true));
    EXPECT_EQ(areas, (std::vector<Area>{{20, 5, 24, 10}, {69, 39, 70, 40}}));
    EXPECT_TRUE(changesAndKeep(damageOf({}, true)).empty());
}

TEST_F(ShadowTest, NeighbouringTilesMakeOneAreaAndApartTilesTwo)
{
    // Tiles 0 and 1 touch; tile 3 stands apart.
    frame.at(14, 2) = 1;
    frame.at(17, 3) = 1;
    frame.at(50, 4) = 1;
    EXPECT_EQ(changesAndKeep(damageOf({}, true)), (std::vector<Area>{{14, 2, 18, 4}, {50, 4, 51, 5}}));
}

TEST_F(ShadowTest, LooksOnlyWhereTheDamageSays)
{
    frame.at(5, 5) = 7;
    frame.at(40, 30) = 7;
    // Only the second is in the damage: the first is not drawn again, and
    // a damaged rectangle with nothing changed in it costs nothing.
    EXPECT_EQ(changesAndKeep(damageOf({{38, 28, 5, 5}, {60, 0, 5, 5}})), (std::vector<Area>{{40, 30, 41, 31}}));
    EXPECT_TRUE(changesAndKeep(damageOf({})).empty());
}

TEST_F(ShadowTest, ExtentsGrowOverRowsOfATile)
{
    // Row by row, the left edge moves left and the right edge right.
    frame.at(40, 1) = 1;
    frame.at(36, 2) = 1;
    frame.at(44, 3) = 1;
    frame.at(38, 4) = 1;
    EXPECT_EQ(changesAndKeep(damageOf({}, true)), (std::vector<Area>{{36, 1, 45, 5}}));
}

}  // namespace
