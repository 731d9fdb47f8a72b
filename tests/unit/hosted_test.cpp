// The hosted run's area and scene, without a display: the scale a window
// gets, and a scene that is the full-screen run's for the same seed and
// area.

#include <vector>

#include <ostream>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "shell/shell.h"

namespace {

struct ScaleCase {
    int width;
    int height;
    int scale;
};

std::ostream& operator<<(std::ostream& out, const ScaleCase& c)
{
    return out << c.width << "x" << c.height;
}

class HostedScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(HostedScale, LargestWholeScaleThatKeepsTheMode)
{
    EXPECT_EQ(hostedScale(GetParam().width, GetParam().height), GetParam().scale);
}

INSTANTIATE_TEST_SUITE_P(Windows, HostedScale,
                         ::testing::Values(ScaleCase{1920, 1080, 2}, ScaleCase{2560, 1440, 3},
                                           ScaleCase{3840, 2160, 4}, ScaleCase{1280, 1024, 2},
                                           ScaleCase{1366, 768, 1}, ScaleCase{1280, 959, 1},
                                           ScaleCase{1279, 960, 1}, ScaleCase{640, 480, 1},
                                           ScaleCase{152, 112, 1}, ScaleCase{1, 1, 1}));

// Every ball's fields, newest first.
struct BallState {
    float x;
    float y;
    float angle;
    float speed;
    float radius;
    bool operator==(const BallState& o) const
    {
        return x == o.x && y == o.y && angle == o.angle && speed == o.speed && radius == o.radius;
    }
};

std::ostream& operator<<(std::ostream& out, const BallState& b)
{
    return out << "(" << b.x << ", " << b.y << ") r" << b.radius;
}

std::vector<BallState> balls()
{
    std::vector<BallState> all;
    for (Ball* ball = theBalls.head; ball; ball = ball->next) {
        all.push_back({ball->x, ball->y, ball->angle, ball->speed, ball->radius});
    }
    return all;
}

std::vector<BallState> afterTicks(int ticks)
{
    for (int i = 0; i < ticks; ++i) {
        tickScene();
    }
    std::vector<BallState> all = balls();
    endRun(nullptr, 0);
    return all;
}

TEST(HostedScene, IsTheFullScreenScene)
{
    const FixedSeedClock clock;
    // The full-screen run on its 640 x 480 mode ...
    std::vector<BallState> fullScreen;
    {
        const FakeScreenSize mode(640, 480);
        backBuffer = create_bitmap(640, 480);
        startSaverScene();
        tickScene();
        fullScreen = afterTicks(2000);
    }
    // ... and the hosted run on a window whose area is that mode.
    ASSERT_EQ(startHostedArea(1280, 960, 10), 2);
    ASSERT_EQ(backBuffer->w, 640);
    ASSERT_EQ(backBuffer->h, 480);
    EXPECT_EQ(afterTicks(2000), fullScreen);
    ASSERT_EQ(fullScreen.size(), 10u);
}

TEST(HostedScene, BallsStartInsideTheArea)
{
    const FixedSeedClock clock;
    ASSERT_EQ(startHostedArea(1920, 1080, 100), 2);
    ASSERT_EQ(theBalls.count, 100);
    bool pastTheMode = false;
    // Started inside, then one tick on: at most one step of 10 pixels out.
    for (const BallState& b : balls()) {
        EXPECT_GE(b.x, b.radius - 10);
        EXPECT_LE(b.x, 960 - b.radius + 10);
        EXPECT_GE(b.y, b.radius - 10);
        EXPECT_LE(b.y, 540 - b.radius + 10);
        pastTheMode = pastTheMode || b.x > 640 || b.y > 480;
    }
    // The stand-in size is gone once the scene has started.
    EXPECT_EQ(SCREEN_W, 0);
    endRun(nullptr, 0);
    EXPECT_TRUE(pastTheMode);
}

TEST(HostedScene, CountTakesTheFirstBallsOfTheSeed)
{
    const FixedSeedClock clock;
    ASSERT_EQ(startHostedArea(640, 480, 10), 1);
    std::vector<BallState> ten = balls();
    endRun(nullptr, 0);
    for (const int count : {1, 3, 10}) {
        ASSERT_EQ(startHostedArea(640, 480, count), 1);
        // Newest first: the first balls made are the oldest, at the end.
        const std::vector<BallState> some = balls();
        endRun(nullptr, 0);
        ASSERT_EQ(some.size(), static_cast<size_t>(count));
        EXPECT_EQ(some, std::vector<BallState>(ten.end() - count, ten.end())) << count;
    }
}

}  // namespace
