// What both Linux targets' copies make of 16-bit pixels (frames/pixels.h)
// and how their sprite caches know a sprite again (frames/sprite_pixels.h).

#include <cstdint>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include <allegro.h>

#include "frames/pixels.h"
#include "frames/sprite_pixels.h"

namespace {

struct EnlargeCase {
    int scale;
    bool withTable;
    // Widened pixels with the alpha byte set, the mask colour transparent:
    // a Wayland sprite's image.
    bool asSprite = false;
};

std::ostream& operator<<(std::ostream& out, const EnlargeCase& c)
{
    return out << "x" << c.scale << (c.withTable ? ", table" : "") << (c.asSprite ? ", sprite" : "");
}

class Enlarge : public ::testing::TestWithParam<EnlargeCase> {
protected:
    void SetUp() override
    {
        const EnlargeCase c = GetParam();
        if (c.withTable) {
            for (std::uint32_t p = 0; p < 65536; ++p) {
                table.push_back(p * 3 + 1);
            }
            widening.table = table.data();
        }
        if (c.asSprite) {
            widening.alpha = 0xff000000u;
            widening.masked = true;
            widening.mask = MASK;
        }
    }

    // Each pixel as it is meant to come out, one at a time.
    std::uint32_t expected(std::uint16_t from) const
    {
        const EnlargeCase c = GetParam();
        if (c.asSprite && from == MASK) {
            return 0;
        }
        return c.withTable ? table[from] : expand565(from) | (c.asSprite ? 0xff000000u : 0u);
    }

    static constexpr std::uint16_t MASK = 0xf81f;
    const std::vector<std::uint16_t> source = {0x0000, 0xffff, 0xf800, 0x07e0, 0x001f, 0x8410, MASK, 0x1234};
    std::vector<std::uint32_t> table;
    Widening widening;
};

TEST_P(Enlarge, EachPixelRepeatedScaleTimes)
{
    const EnlargeCase c = GetParam();
    const auto count = static_cast<int>(source.size());
    // One past the end, to see that nothing is written beyond the row.
    std::vector<std::uint32_t> wide(source.size() * c.scale + 1, 0xdeadbeef);
    std::vector<std::uint16_t> narrow(source.size() * c.scale + 1, 0xbeef);
    enlargeRow32(widening, source.data(), count, c.scale, wide.data());
    enlargeRow16(widening, source.data(), count, c.scale, narrow.data());
    for (int i = 0; i < count * c.scale; ++i) {
        const std::uint32_t want = expected(source[i / c.scale]);
        ASSERT_EQ(wide[i], want) << "pixel " << i;
        ASSERT_EQ(narrow[i], static_cast<std::uint16_t>(want)) << "pixel " << i;
    }
    EXPECT_EQ(wide.back(), 0xdeadbeef);
    EXPECT_EQ(narrow.back(), 0xbeef);
}

TEST_P(Enlarge, EachPixelABlockOfScaleRows)
{
    const EnlargeCase c = GetParam();
    const auto count = static_cast<int>(source.size());
    // Rows wider than the block, their ends untouched.
    const std::size_t stride = source.size() * c.scale + 3;
    std::vector<std::uint32_t> rows(stride * c.scale, 0xdeadbeef);
    enlargeRowBlock32(widening, source.data(), count, c.scale, rows.data(), stride);
    for (int y = 0; y < c.scale; ++y) {
        for (std::size_t x = 0; x < stride; ++x) {
            const std::uint32_t want =
                x < source.size() * c.scale ? expected(source[x / c.scale]) : 0xdeadbeef;
            ASSERT_EQ(rows[y * stride + x], want) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, Enlarge,
                         ::testing::Values(EnlargeCase{1, false}, EnlargeCase{2, false}, EnlargeCase{3, false},
                                           EnlargeCase{4, false}, EnlargeCase{5, false}, EnlargeCase{1, true},
                                           EnlargeCase{3, true}, EnlargeCase{6, true}, EnlargeCase{1, false, true},
                                           EnlargeCase{2, false, true}, EnlargeCase{4, false, true}));

TEST(Widen565, ChannelsRepeatTheirTopBits)
{
    EXPECT_EQ(expand565(0x0000), 0x000000u);
    EXPECT_EQ(expand565(0xffff), 0xffffffu);
    EXPECT_EQ(expand565(0xf800), 0xff0000u);
    EXPECT_EQ(expand565(0x07e0), 0x00ff00u);
    EXPECT_EQ(expand565(0x8410), 0x848284u);
}

// A sprite kept is known again only with its size and every pixel.
TEST(SpritePixels, SameOnlyWithEveryPixel)
{
    BITMAP* sprite = create_bitmap(6, 5);
    clear_to_color(sprite, makecol(20, 200, 60));
    SpritePixels kept;
    kept.keep(sprite);
    EXPECT_TRUE(kept.same(sprite));
    // The last pixel of the last row.
    putpixel(sprite, 5, 4, makecol(20, 200, 68));
    EXPECT_FALSE(kept.same(sprite));
    kept.keep(sprite);
    EXPECT_TRUE(kept.same(sprite));
    BITMAP* wider = create_bitmap(7, 5);
    clear_to_color(wider, makecol(20, 200, 60));
    EXPECT_FALSE(kept.same(wider));
    destroy_bitmap(wider);
    destroy_bitmap(sprite);
}

}  // namespace
