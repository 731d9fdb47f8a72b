// A long run: 100 balls in a 640 x 480 box for a million ticks keep every
// value finite and every centre inside the box widened by the largest
// speed seen.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "scene/scene.h"

namespace {

TEST(Soak, MillionTicksOfAHundredBalls)
{
    constexpr int WIDTH = 640;
    constexpr int HEIGHT = 480;
    constexpr long TICKS = 1000000;
    FakeScreenSize size(WIDTH, HEIGHT);
    BITMAP* box = create_bitmap(WIDTH, HEIGHT);
    ASSERT_NE(box, nullptr);
    BallList list;
    list.setTarget(box);
    std::srand(20261222);
    for (int i = 0; i < MAX_BALLS; ++i) {
        list.add();
    }
    ASSERT_EQ(list.count, MAX_BALLS);
    double fastest = 0;
    EXPECT_EQ(runBoxed(list, WIDTH, HEIGHT, TICKS, fastest), "");
    RecordProperty("fastest", std::to_string(fastest));
    std::printf("# fastest speed seen over %ld ticks: %.3f px/tick\n", TICKS, fastest);
    list.clear();
    destroy_bitmap(box);
}

}  // namespace
