// A run is reproducible from its seed: a fixed scenario of many ticks,
// hashed over the bit patterns of every ball's fields, must give the same
// constant. It is what catches a rounding point of the motion step or the
// collision response that moved, was dropped or was added.

#include <cstdint>
#include <cstring>
#include <cstdio>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace {

// FNV-1a over 64 bits.
class Hash {
public:
    void add(float value)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 4; ++i) {
            value_ = (value_ ^ ((bits >> (8 * i)) & 0xff)) * 0x100000001b3ULL;
        }
    }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

// The constant was produced by running this test once on the code as it
// stands (GCC 12, x86-64, glibc 2.36, -ffp-contract=off) and copying the
// value it printed. The scenario touches every rounding point: at 100
// balls on 640 x 480 pairs meet on most ticks. Another C library's atan,
// sqrt, cos or sin may round differently and give another value; then this
// test says so, and the constant is that platform's to record.
constexpr std::uint64_t GOLDEN = 0xf36b520a6f9a1c22ULL;

TEST(Determinism, HundredBallsTenThousandTicksGiveTheGoldenHash)
{
    const FakeScreenSize mode(640, 480);
    BITMAP* area = create_bitmap(640, 480);
    ASSERT_NE(area, nullptr);
    BallList list;
    list.setTarget(area);
    std::srand(20261222);
    for (int i = 0; i < 100; ++i) {
        list.add();
    }
    ASSERT_EQ(list.count, 100);
    for (int tick = 0; tick < 10000; ++tick) {
        list.moveAll();
    }
    Hash hash;
    for (Ball* ball = list.head; ball; ball = ball->next) {
        for (const float field : {ball->x, ball->y, ball->angle, ball->speed, ball->radius}) {
            hash.add(field);
        }
    }
    list.clear();
    destroy_bitmap(area);
    std::printf("hash after 10000 ticks: 0x%016llx\n", static_cast<unsigned long long>(hash.value()));
    EXPECT_EQ(hash.value(), GOLDEN);
}

}  // namespace
