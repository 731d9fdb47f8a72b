#include <cctype>
#include <cmath>
#include <string>
#include <memory>
#include <set>

#include <ostream>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace {

// Balls of three seeds on a 640 x 480 mode, as the C library's rand()
// gives them: radius, centre, one of the 100 directions, speed.
struct CreationCase {
    unsigned seed;
    float radius;
    float x;
    float y;
    // k * pi / 100 - pi / 2 for the k drawn.
    float angle;
    float speed;
};

TEST(BallCreation, DrawsEightValuesInOrder)
{
    const FakeScreenSize size(640, 480);
    const CreationCase cases[] = {{1, 13, 175, 64, -1.0995574f, 3},
                                  {7, 17, 398, 88, 0.659734428f, -5},
                                  {12345, 19, 544, 132, 0.0314159282f, -9}};
    for (const CreationCase& c : cases) {
        const std::vector<int> r = randSequence(c.seed, 9);
        std::unique_ptr<Ball> ball(new Ball);
        EXPECT_EQ(ball->radius, c.radius) << c.seed;
        EXPECT_EQ(ball->x, c.x) << c.seed;
        EXPECT_EQ(ball->y, c.y) << c.seed;
        EXPECT_EQ(ball->angle, c.angle) << c.seed;
        EXPECT_EQ(ball->speed, c.speed) << c.seed;
        EXPECT_EQ(ball->target, screen);
        EXPECT_EQ(ball->next, nullptr);
        // Red, green and blue were the last three: the next value is the ninth.
        EXPECT_EQ(std::rand(), r[8]) << c.seed;
    }
}

TEST(BallCreation, StartPositionsStayInTheirRanges)
{
    for (const bool hasMode : {true, false}) {
        std::unique_ptr<FakeScreenSize> size(hasMode ? new FakeScreenSize(640, 480) : nullptr);
        std::srand(99);
        std::set<float> radii;
        for (int i = 0; i < 2000; ++i) {
            Ball ball;
            const float r = ball.radius;
            radii.insert(r);
            ASSERT_GE(r, 10);
            ASSERT_LE(r, 19);
            ASSERT_GE(ball.x, r);
            ASSERT_GE(ball.y, r);
            ASSERT_LE(ball.x, hasMode ? 639 - r : 3 * r - 1);
            ASSERT_LE(ball.y, hasMode ? 479 - r : 3 * r - 1);
            ASSERT_GE(ball.angle, static_cast<float>(-HALF_PI));
            ASSERT_LE(ball.angle, static_cast<float>(HALF_PI - PI / 100));
            ASSERT_GE(ball.speed, -10);
            ASSERT_LE(ball.speed, 9);
        }
        EXPECT_EQ(radii.size(), 10u);
    }
}

TEST(BallCreation, ScreenOneDiameterWideCentresTheBall)
{
    // 20 pixels leave a ball of radius 10 one place only; other radii still
    // get a place and nothing divides by zero.
    FakeScreenSize size(20, 20);
    std::srand(5);
    int seen = 0;
    for (int i = 0; i < 200; ++i) {
        Ball ball;
        if (ball.radius == 10) {
            EXPECT_EQ(ball.x, 10);
            EXPECT_EQ(ball.y, 10);
            ++seen;
        }
    }
    EXPECT_GT(seen, 0);
}

TEST(BallCreation, SameSeedGivesTheSameBalls)
{
    FakeScreenSize size(640, 480);
    std::srand(2024);
    Ball a;
    std::srand(2024);
    Ball b;
    EXPECT_EQ(a.radius, b.radius);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.angle, b.angle);
    EXPECT_EQ(a.speed, b.speed);
    for (int row = 0; row < a.image->h; ++row) {
        for (int column = 0; column < a.image->w; ++column) {
            ASSERT_EQ(getpixel(a.image, column, row), getpixel(b.image, column, row));
        }
    }
}

TEST(BallCreation, ImageThatCannotBeCreatedLeavesNone)
{
    // No bitmap can be made at an unknown colour depth.
    set_color_depth(3);
    std::srand(1);
    const std::vector<int> r = randSequence(1, 9);
    Ball ball;
    set_color_depth(16);
    EXPECT_EQ(ball.image, nullptr);
    // The colours are still drawn, so the balls after it stay the same.
    EXPECT_EQ(std::rand(), r[8]);
}

TEST(BallImage, ShadedDiscOnTheMaskColour)
{
    std::srand(3);
    for (int i = 0; i < 60; ++i) {
        Ball ball;
        const int r = static_cast<int>(ball.radius);
        ASSERT_EQ(ball.image->w, 2 * r);
        ASSERT_EQ(ball.image->h, 2 * r);
        for (int k = 0; k < 2 * r; ++k) {
            ASSERT_EQ(getpixel(ball.image, k, 0), maskColour());
            ASSERT_EQ(getpixel(ball.image, 0, k), maskColour());
        }
        // Outside the disc of radius r - 1 around (r, r): all mask colour.
        for (int row = 0; row < 2 * r; ++row) {
            for (int column = 0; column < 2 * r; ++column) {
                const int ddx = column - r;
                const int ddy = row - r;
                if (ddx * ddx + ddy * ddy > r * r) {
                    ASSERT_EQ(getpixel(ball.image, column, row), maskColour()) << column << "," << row;
                }
            }
        }
        EXPECT_NE(getpixel(ball.image, r, r), maskColour());
        // Nothing but colour 0 ever turns into the mask colour, and colour 0
        // is never left behind.
        for (int row = 0; row < 2 * r; ++row) {
            for (int column = 0; column < 2 * r; ++column) {
                ASSERT_NE(getpixel(ball.image, column, row), 0);
            }
        }
    }
}

TEST(BallImage, HighlightIsTheBaseColourForAWholeReach)
{
    // Radius 10 reaches e = 17 exactly, so the last circle is the base colour.
    for (unsigned seed = 1; seed < 400; ++seed) {
        const std::vector<int> r = randSequence(seed, 8);
        if (r[0] % 10 != 0) {
            continue;
        }
        Ball ball;
        const int base = makecol(r[5] % 256, r[6] % 256, r[7] % 255);
        if (base == 0) {
            continue;
        }
        const int c = static_cast<int>((10.0 + 10.0) / 3);
        EXPECT_EQ(getpixel(ball.image, c, c), base) << seed;
        return;
    }
    FAIL() << "no seed gave a ball of radius 10";
}

TEST(BallImage, DarkBallShowsNoPixel)
{
    // A base colour that packs to 0 at 16 bits: every shade does as well.
    // 181287 is the first seed of glibc's rand() that gives one (0, 1, 0),
    // found once by trying every seed from 1 on.
    constexpr unsigned darkSeed = 181287;
    const std::vector<int> r = randSequence(darkSeed, 8);
    ASSERT_EQ(makecol(r[5] % 256, r[6] % 256, r[7] % 255), 0) << "the seed no longer gives a dark ball";
    Ball ball;
    for (int row = 0; row < ball.image->h; ++row) {
        for (int column = 0; column < ball.image->w; ++column) {
            ASSERT_EQ(getpixel(ball.image, column, row), maskColour());
        }
    }
}

class BallDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        target = create_bitmap(100, 100);
        ASSERT_NE(target, nullptr);
        std::srand(11);
    }
    void TearDown() override { destroy_bitmap(target); }

    // The target's pixels after drawing a fresh ball at (x, 50).
    std::vector<int> drawnAt(Ball& ball, float x)
    {
        clear_bitmap(target);
        ball.x = x;
        ball.y = 50;
        ball.draw();
        std::vector<int> pixels;
        for (int row = 0; row < target->h; ++row) {
            for (int column = 0; column < target->w; ++column) {
                pixels.push_back(getpixel(target, column, row));
            }
        }
        return pixels;
    }

    BITMAP* target = nullptr;
};

TEST_F(BallDrawing, LeftEdgeTruncatesTowardZero)
{
    Ball ball;
    ball.setTarget(target);
    const float r = ball.radius;
    const std::vector<int> atRadius = drawnAt(ball, r);
    EXPECT_EQ(drawnAt(ball, r - 0.99f), atRadius);
    EXPECT_EQ(drawnAt(ball, r + 0.99f), atRadius);
    EXPECT_NE(drawnAt(ball, r + 1), atRadius);
    EXPECT_NE(drawnAt(ball, r - 1), atRadius);
}

// One motion step from (x, y) with velocity (dx, dy), on a target of the
// given size: where the ball ends and the velocity it stores. The
// velocities are (+-3, +-4), of speed 5 and angle +-atan(4/3).
struct BounceCase {
    const char* name;
    int width;
    int height;
    float x;
    float y;
    float radius;
    float dx;
    float dy;
    float endX;
    float endY;
    float angle;
    float speed;
};

std::ostream& operator<<(std::ostream& out, const BounceCase& c)
{
    return out << c.name;
}

class BallBounce : public ::testing::TestWithParam<BounceCase> {};

TEST_P(BallBounce, TurnsTheComponentAndAdvances)
{
    const BounceCase& c = GetParam();
    BITMAP* target = create_bitmap(c.width, c.height);
    ASSERT_NE(target, nullptr);
    std::srand(1);
    std::unique_ptr<Ball> ball(placeBall(target, c.x, c.y, c.dx, c.dy, c.radius));
    ball->move();
    // Within a few ulps: the components come back from angle and speed.
    EXPECT_FLOAT_EQ(ball->x, c.endX) << c.name;
    EXPECT_FLOAT_EQ(ball->y, c.endY) << c.name;
    EXPECT_FLOAT_EQ(ball->angle, c.angle) << c.name;
    EXPECT_FLOAT_EQ(ball->speed, c.speed) << c.name;
    destroy_bitmap(target);
}

constexpr float STEEP = 0.927295218f;

INSTANTIATE_TEST_SUITE_P(
    Cases, BallBounce,
    ::testing::Values(
        BounceCase{"free flight", 640, 480, 300, 200, 10, 3, -4, 303, 196, -STEEP, 5},
        BounceCase{"past the right edge", 640, 480, 632, 200, 10, 3, 4, 629, 204, -STEEP, -5},
        BounceCase{"past the left edge", 640, 480, 8, 200, 10, -3, 4, 11, 204, STEEP, 5},
        BounceCase{"past the bottom edge", 640, 480, 300, 475, 10, 3, 4, 303, 471, -STEEP, 5},
        BounceCase{"past the top edge", 640, 480, 300, 5, 10, 3, -4, 303, 9, STEEP, 5},
        BounceCase{"into a corner", 640, 480, 635, 475, 10, 3, 4, 632, 471, STEEP, -5},
        // The tests are strict: an edge exactly on the target's edge is not turned.
        BounceCase{"touching the right edge", 640, 480, 630, 200, 10, 3, 4, 633, 204, STEEP, 5},
        BounceCase{"touching the left edge", 640, 480, 10, 200, 10, -3, 4, 7, 204, -STEEP, -5},
        // Past an edge but already heading inward: kept.
        BounceCase{"past the right edge heading in", 640, 480, 635, 200, 10, -3, 4, 632, 204, -STEEP, -5},
        // Larger than the target on both axes: the later test wins.
        BounceCase{"wider than the target", 15, 15, 7, 7, 10, -3, -4, 10, 11, STEEP, 5},
        BounceCase{"wider than the target, heading out", 15, 15, 7, 7, 10, 3, 4, 10, 11, STEEP, 5}),
    [](const ::testing::TestParamInfo<BounceCase>& param) {
        std::string name = param.param.name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    });

TEST(BallMotion, RestingBallStaysAndPointsDown)
{
    BITMAP* target = create_bitmap(640, 480);
    std::srand(1);
    std::unique_ptr<Ball> ball(placeBall(target, 100, 100, 0, 0, 10));
    for (int i = 0; i < 5; ++i) {
        ball->move();
    }
    EXPECT_EQ(ball->x, 100);
    EXPECT_EQ(ball->y, 100);
    EXPECT_EQ(ball->angle, static_cast<float>(HALF_PI));
    EXPECT_EQ(ball->speed, 0);
    destroy_bitmap(target);
}

TEST(BallMotion, StraightUpKeepsGoingUpAfterTheFirstStep)
{
    // Stored with angle pi/2 (as a float) and a negative speed, a vertical
    // velocity comes out of its first step with a tiny dx of its own sign.
    BITMAP* target = create_bitmap(640, 480);
    std::srand(1);
    std::unique_ptr<Ball> ball(placeBall(target, 100, 300, 0, 0, 10));
    ball->angle = static_cast<float>(HALF_PI);
    ball->speed = -5;
    for (int i = 0; i < 3; ++i) {
        ball->move();
    }
    EXPECT_NEAR(ball->x, 100, 1e-3);
    EXPECT_NEAR(ball->y, 285, 1e-3);
    destroy_bitmap(target);
}

}  // namespace
