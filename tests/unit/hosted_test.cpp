// The hosted run's area and scene, without a display: the scale a window
// gets or the settings give, the seed a window gets, and a scene that is
// the full-screen run's for the same seed and area.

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

HostedSettings settingsOf(int balls, int scale = 0)
{
    HostedSettings settings;
    settings.balls = balls;
    settings.scale = scale;
    return settings;
}

std::vector<BallState> afterTicks(int ticks)
{
    for (int i = 0; i < ticks; ++i) {
        tickScene();
    }
    std::vector<BallState> all = balls();
    dropScene();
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
    ASSERT_EQ(startHostedArea(1280, 960, settingsOf(10), static_cast<unsigned>(fixedClock())), 2);
    ASSERT_EQ(backBuffer->w, 640);
    ASSERT_EQ(backBuffer->h, 480);
    EXPECT_EQ(afterTicks(2000), fullScreen);
    ASSERT_EQ(fullScreen.size(), 10u);
}

TEST(HostedScene, BallsStartInsideTheArea)
{
    ASSERT_EQ(startHostedArea(1920, 1080, settingsOf(100), 1), 2);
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
    dropScene();
    EXPECT_TRUE(pastTheMode);
}

TEST(HostedScene, CountTakesTheFirstBallsOfTheSeed)
{
    ASSERT_EQ(startHostedArea(640, 480, settingsOf(10), 1), 1);
    std::vector<BallState> ten = balls();
    dropScene();
    for (const int count : {1, 3, 10}) {
        ASSERT_EQ(startHostedArea(640, 480, settingsOf(count), 1), 1);
        // Newest first: the first balls made are the oldest, at the end.
        const std::vector<BallState> some = balls();
        dropScene();
        ASSERT_EQ(some.size(), static_cast<size_t>(count));
        EXPECT_EQ(some, std::vector<BallState>(ten.end() - count, ten.end())) << count;
    }
}

struct AreaCase {
    int width;
    int height;
    int scale;
    int areaWidth;
    int areaHeight;
};

std::ostream& operator<<(std::ostream& out, const AreaCase& c)
{
    return out << c.width << "x" << c.height << " at scale " << c.scale;
}

class HostedArea : public ::testing::TestWithParam<AreaCase> {};

// A scale from the settings holds even where it leaves less than the
// mode.
TEST_P(HostedArea, ScaleFromTheSettings)
{
    const AreaCase& c = GetParam();
    ASSERT_EQ(startHostedArea(c.width, c.height, settingsOf(10, c.scale), 7), c.scale);
    EXPECT_EQ(backBuffer->w, c.areaWidth);
    EXPECT_EQ(backBuffer->h, c.areaHeight);
    EXPECT_EQ(theBalls.count, 10);
    EXPECT_EQ(SCREEN_W, 0);
    dropScene();
}

INSTANTIATE_TEST_SUITE_P(Settings, HostedArea,
                         ::testing::Values(AreaCase{3840, 2160, 2, 1920, 1080}, AreaCase{3840, 2160, 8, 480, 270},
                                           AreaCase{1920, 1080, 1, 1920, 1080}, AreaCase{1920, 1080, 3, 640, 360},
                                           AreaCase{152, 112, 4, 38, 28}, AreaCase{30, 30, 1, 30, 30},
                                           AreaCase{5, 5, 8, 1, 1}));

// Two monitors' runs start in the same second in different windows: their
// scenes differ. The same time and window give the same scene again.
TEST(HostedSeed, WindowsOfOneSecondDiffer)
{
    // The manual's formula, worked out apart: 1766400000 + 2654435761 x
    // 0x200007 modulo 2^32.
    EXPECT_EQ(hostedSeed(1766400000, 0x200007), 4075647959u);
    EXPECT_EQ(hostedSeed(1766400000, 0), 1766400000u);

    const auto sceneOf = [](std::time_t now, HWND window) {
        startHostedArea(1920, 1080, settingsOf(10), hostedSeed(now, window));
        return afterTicks(0);
    };
    const std::vector<BallState> first = sceneOf(1766400000, 0x200007);
    EXPECT_NE(sceneOf(1766400000, 0x20000b), first);
    EXPECT_NE(sceneOf(1766400001, 0x200007), first);
    EXPECT_EQ(sceneOf(1766400000, 0x200007), first);
}

}  // namespace
