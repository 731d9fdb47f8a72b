/*
 * Checks the conversion of a velocity (dx, dy) into an angle and a signed speed, and back again.
 * The angle stays within the right half plane, so leftward motion shows as a negative speed, and a
 * dx of zero gets the upper bound HALF_PI. The table tests the forward results; the later tests
 * narrow to float and go back through xComponent and yComponent.
 */
#include <cmath>

#include <ostream>

#include <gtest/gtest.h>

#include "balls/velocity.h"

namespace {

struct Encoding {
    float dx;
    float dy;
    double angle;
    double speed;
};

std::ostream& operator<<(std::ostream& out, const Encoding& c)
{
    return out << "(" << c.dx << ", " << c.dy << ")";
}

class VelocityEncoding : public ::testing::TestWithParam<Encoding> {};

TEST_P(VelocityEncoding, AngleAndSignedSpeed)
{
    const Encoding& c = GetParam();
    EXPECT_DOUBLE_EQ(angleOf(c.dx, c.dy), c.angle);
    EXPECT_DOUBLE_EQ(speedOf(c.dx, c.dy), c.speed);
}

// (-3, 4) gives atan(-4/3), about -0.927, with speed -5: the cosine 0.6 and the sine -0.8 times -5
// are -3 and 4 again.
INSTANTIATE_TEST_SUITE_P(
    Cases, VelocityEncoding,
    ::testing::Values(
        // Vertical velocities lose the sign of dy: both come back pointing down.
        Encoding{0.0f, 5.0f, HALF_PI, 5.0}, Encoding{0.0f, -5.0f, HALF_PI, 5.0},
        // -0 counts as 0.
        Encoding{-0.0f, 3.0f, HALF_PI, 3.0}, Encoding{-0.0f, -3.0f, HALF_PI, 3.0},
        Encoding{0.0f, 0.0f, HALF_PI, 0.0},
        // The sign of dx travels in the speed.
        Encoding{-3.0f, 4.0f, std::atan(-4.0 / 3.0), -5.0}, Encoding{3.0f, 4.0f, std::atan(4.0 / 3.0), 5.0},
        Encoding{-3.0f, -4.0f, std::atan(4.0 / 3.0), -5.0}));

TEST(Velocity, RoundTripGivesBackTheComponents)
{
    // No pair has a dx of zero, since (0, -5) would come back as about (0, 5).
    const float pairs[][2] = {{-3, 4}, {3, 4}, {3, -4}, {-3, -4}, {0.25f, -9}, {-9, 0.25f}, {7, 0}, {-7, 0}};
    for (const auto& p : pairs) {
        const float angle = static_cast<float>(angleOf(p[0], p[1]));
        const float speed = static_cast<float>(speedOf(p[0], p[1]));
        EXPECT_NEAR(xComponent(angle, speed), p[0], 1e-5) << p[0] << "," << p[1];
        EXPECT_NEAR(yComponent(angle, speed), p[1], 1e-5) << p[0] << "," << p[1];
        EXPECT_GT(angle, -HALF_PI);
        // The bound is narrowed too: the float nearest pi/2 exceeds the double, so it would fail
        // against HALF_PI itself.
        EXPECT_LE(angle, static_cast<float>(HALF_PI));
    }
}

TEST(Velocity, FloatNearestHalfPiLeavesATinyDxOfTheOppositeSign)
{
    // The float nearest pi/2 lies just above it, so its cosine is negative.
    const float angle = static_cast<float>(HALF_PI);
    EXPECT_LT(xComponent(angle, 5.0f), 0.0);
    EXPECT_GT(xComponent(angle, -5.0f), 0.0);
    EXPECT_NEAR(xComponent(angle, 5.0f), -5 * 4.37e-8, 1e-9);
}

}  // namespace
