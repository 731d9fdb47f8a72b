// A long run: 100 balls in a 640 x 480 box for a million ticks keep every
// value finite and every centre inside the box widened by the largest
// speed seen.

#include <cmath>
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
    for (long tick = 0; tick < TICKS; ++tick) {
        list.moveAll();
        for (Ball* ball = list.head; ball; ball = ball->next) {
            const double speed = std::fabs(static_cast<double>(ball->speed));
            fastest = std::max(fastest, speed);
            // A ball crosses an edge by at most one step before it is turned;
            // a collision may slow it after that step, so the widening is the
            // largest speed seen.
            if (!(std::isfinite(ball->x) && std::isfinite(ball->y) && std::isfinite(ball->angle) &&
                  std::isfinite(ball->speed)) ||
                ball->x < -fastest || ball->y < -fastest || ball->x > WIDTH + fastest ||
                ball->y > HEIGHT + fastest) {
                FAIL() << "tick " << tick << ": ball at " << ball->x << "," << ball->y << " angle " << ball->angle
                       << " speed " << ball->speed;
            }
        }
    }
    RecordProperty("fastest", std::to_string(fastest));
    std::printf("# fastest speed seen over %ld ticks: %.3f px/tick\n", TICKS, fastest);
    list.clear();
    destroy_bitmap(box);
}

}  // namespace
