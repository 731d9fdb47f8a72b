#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <ostream>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "scene/scene.h"

namespace {

// Balls chained in list order on a large target, released at the end.
class Collision : public ::testing::Test {
protected:
    void SetUp() override
    {
        target = create_bitmap(1000, 1000);
        ASSERT_NE(target, nullptr);
        std::srand(1);
    }
    void TearDown() override
    {
        for (Ball* ball : balls) {
            delete ball;
        }
        destroy_bitmap(target);
    }
    Ball* add(float x, float y, float dx, float dy, float radius)
    {
        Ball* ball = placeBall(target, x, y, dx, dy, radius);
        if (!balls.empty()) {
            balls.back()->next = ball;
        }
        balls.push_back(ball);
        return ball;
    }
    static double vx(const Ball* ball) { return xComponent(ball->angle, ball->speed); }
    static double vy(const Ball* ball) { return yComponent(ball->angle, ball->speed); }

    BITMAP* target = nullptr;
    std::vector<Ball*> balls;
};

// Two balls on one horizontal line, A moving into B: the velocities after,
// and where the response fixes a direction exactly, that direction.
struct HeadOnCase {
    const char* name;
    float ax, adx, ar;
    float bx, bdx, br;
    double aVx, bVx;
    std::optional<float> aSpeed, aAngle, bSpeed, bAngle;
};

std::ostream& operator<<(std::ostream& out, const HeadOnCase& c)
{
    return out << c.name;
}

class CollisionHeadOn : public Collision, public ::testing::WithParamInterface<HeadOnCase> {};

TEST_P(CollisionHeadOn, ExchangesTheNormalPartsByMass)
{
    const HeadOnCase& c = GetParam();
    Ball* a = add(c.ax, 100, c.adx, 0, c.ar);
    Ball* b = add(c.bx, 100, c.bdx, 0, c.br);
    a->collideWithRest();
    EXPECT_NEAR(vx(a), c.aVx, 1e-5);
    EXPECT_NEAR(vx(b), c.bVx, 1e-5);
    EXPECT_NEAR(vy(a), 0, 1e-5);
    EXPECT_NEAR(vy(b), 0, 1e-5);
    if (c.aSpeed) {
        EXPECT_EQ(a->speed, *c.aSpeed);
    }
    if (c.aAngle) {
        EXPECT_FLOAT_EQ(a->angle, *c.aAngle);
    }
    if (c.bSpeed) {
        EXPECT_FLOAT_EQ(b->speed, *c.bSpeed);
    }
    if (c.bAngle) {
        EXPECT_FLOAT_EQ(b->angle, *c.bAngle);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CollisionHeadOn,
    ::testing::Values(
        // Masses 361 and 100: A keeps 261/461 of its speed (2.26464) and B
        // takes 722/461 of it (6.26464), both straight on.
        HeadOnCase{"LargePushesASmallOneAhead", 100, 4, 19, 129, 0, 10, 4.0 * 261 / 461, 4.0 * 722 / 461, {}, 0.0F, {},
            0.0F},
        HeadOnCase{"EqualBallsExchangeTheirSpeeds", 100, 3, 12, 124, -3, 12, -3, 3, {}, {}, {}, {}},
        // A stopped ball keeps the tangent's direction, a quarter turn on.
        HeadOnCase{"EqualBallsOneAtRestStopTheMovingOne", 100, 5, 15, 130, 0, 15, 0, 5, 0.0F,
            static_cast<float>(-0.0 + HALF_PI), 5.0F, 0.0F}),
    [](const ::testing::TestParamInfo<HeadOnCase>& param) { return std::string(param.param.name); });

// A moving ball (3, 2) meets a resting one of its size whose centre lies at
// (16, 12) from it: the line of centres has m = atan(0.75), the moving ball's
// normal part is 3.6 and its tangential part -0.2. Whichever stands first,
// the moving ball keeps |u| along m + pi/2 (its negative u changes sign) and
// the resting one leaves along m with the normal part.
TEST_F(Collision, MovingMeetsRestingOfTheSameSizeInEitherOrder)
{
    const float m = static_cast<float>(std::atan(0.75));
    for (const bool movingFirst : {true, false}) {
        for (Ball* ball : balls) {
            delete ball;
        }
        balls.clear();
        Ball* moving = nullptr;
        Ball* resting = nullptr;
        if (movingFirst) {
            moving = add(100, 100, 3, 2, 10);
            resting = add(116, 112, 0, 0, 10);
        } else {
            resting = add(116, 112, 0, 0, 10);
            moving = add(100, 100, 3, 2, 10);
        }
        balls.front()->collideWithRest();
        EXPECT_NEAR(moving->speed, 0.2, 1e-5) << movingFirst;
        EXPECT_NEAR(moving->angle, m + HALF_PI, 1e-6) << movingFirst;
        EXPECT_NEAR(resting->speed, 3.6, 1e-5) << movingFirst;
        EXPECT_NEAR(resting->angle, m, 1e-6) << movingFirst;
    }
}

struct EntryCase {
    const char* name;
    float bx;
    float by;
    float ax;
    bool responds;
};

// A moves along x at ax, exactly representable, so the stepped-back
// separation is exact; B rests at (bx, by) against A at (100, 100), R = 20.
std::ostream& operator<<(std::ostream& out, const EntryCase& c)
{
    return out << c.name;
}

class CollisionEntry : public Collision, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(CollisionEntry, ContactOnEqualityEntryOnlyWhenStrictlyApart)
{
    const EntryCase& c = GetParam();
    Ball* a = add(100, 100, c.ax, 0, 10);
    Ball* b = add(c.bx, c.by, 0, 0, 10);
    const float angleBefore = a->angle;
    a->collideWithRest();
    EXPECT_EQ(a->angle != angleBefore || b->speed != 0, c.responds) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, CollisionEntry,
                         ::testing::Values(
                             // Centres exactly R apart touch; one step ago (13, -16) apart.
                             EntryCase{"ExactlyRApartResponds", 112, 116, -25, true},
                             // One step ago exactly R apart: no response.
                             EntryCase{"SteppedBackExactlyRIsNoEntry", 112, 116, -24, false},
                             EntryCase{"JustOutOfReach", 112, 116.01f, -25, false},
                             // Both were already touching: passing through.
                             EntryCase{"AlreadyOverlapping", 105, 100, 2, false}),
                         [](const ::testing::TestParamInfo<EntryCase>& param) { return std::string(param.param.name); });

// The entry test steps each centre back by its velocity with each
// component rounded to float. Each case is a stepped-back separation so
// close to R that keeping one component in double precision would decide
// the other way; they were found by a search over speeds near 1 and the
// angles at which the separation crosses R. A at (100, 100) and B at
// (120, 100), both of radius 10, touch exactly; one of them moves.
struct RoundingCase {
    const char* name;
    bool aMoves;
    std::uint32_t speedBits;
    std::uint32_t angleBits;
    bool responds;
};

std::ostream& operator<<(std::ostream& out, const RoundingCase& c)
{
    return out << c.name;
}

float fromBits(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

class CollisionEntryRounding : public Collision, public ::testing::WithParamInterface<RoundingCase> {};

TEST_P(CollisionEntryRounding, EveryVelocityComponentIsRoundedToFloat)
{
    const RoundingCase& c = GetParam();
    Ball* a = add(100, 100, 0, 0, 10);
    Ball* b = add(120, 100, 0, 0, 10);
    Ball* mover = c.aMoves ? a : b;
    mover->speed = fromBits(c.speedBits);
    mover->angle = fromBits(c.angleBits);
    const float speedBefore = mover->speed;
    a->collideWithRest();
    EXPECT_EQ(mover->speed != speedBefore, c.responds) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, CollisionEntryRounding,
                         ::testing::Values(RoundingCase{"AVx", true, 0x3f83573f, 0x3fcc5887, true},
                                           RoundingCase{"AVy", true, 0x3f81930c, 0x3fcc4d38, false},
                                           RoundingCase{"BVx", false, 0x3f83cd36, 0x3fc5c43b, true},
                                           RoundingCase{"BVy", false, 0x3f80d1b7, 0x3fc5d753, false}),
                         [](const ::testing::TestParamInfo<RoundingCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(Collision, CoincidentCentresUseTheVerticalLine)
{
    // In contact with m = pi/2; a response only when one step back they
    // were apart. A's normal part is then 0 and it leaves along m + pi/2.
    Ball* slow = add(100, 100, 5, 0, 10);
    add(100, 100, 0, 0, 10);
    slow->collideWithRest();
    EXPECT_EQ(slow->angle, 0);
    EXPECT_EQ(slow->speed, 5);

    Ball* fast = add(300, 300, 30, 0, 10);
    Ball* still = add(300, 300, 0, 0, 10);
    fast->collideWithRest();
    EXPECT_FLOAT_EQ(fast->angle, static_cast<float>(static_cast<float>(HALF_PI) + HALF_PI));
    EXPECT_FLOAT_EQ(fast->speed, 30);
    EXPECT_NEAR(still->speed, 0, 1e-5);
}

TEST_F(Collision, SecondContactEntersByTheOldVelocityRespondsWithTheNew)
{
    // After B, A moves (0, 3). C is entered by A's velocity from the start
    // of the walk, (4, 3), which the new one would not pass; the response
    // then works with (0, 3) and sends C off with -2.4 along m.
    Ball* a = add(100, 100, 4, 3, 10);
    Ball* b = add(120, 100, 0, 0, 10);
    Ball* c = add(112, 84, 0, 0, 10);
    a->collideWithRest();
    EXPECT_NEAR(vx(b), 4, 1e-5);
    EXPECT_NEAR(vy(b), 0, 1e-5);
    EXPECT_NEAR(vx(c), -1.44, 1e-5);
    EXPECT_NEAR(vy(c), 1.92, 1e-5);
    EXPECT_NEAR(vx(a) + vx(b) + vx(c), 4, 1e-5);
    EXPECT_NEAR(vy(a) + vy(b) + vy(c), 3, 1e-5);
}

TEST_F(Collision, OverlappingBallsPassThroughAndSeparate)
{
    Ball* a = add(100, 100, -3, 0, 10);
    Ball* b = add(110, 100, 3, 0, 10);
    for (int tick = 0; tick < 10; ++tick) {
        a->move();
        b->move();
    }
    EXPECT_FLOAT_EQ(static_cast<float>(vx(a)), -3);
    EXPECT_FLOAT_EQ(static_cast<float>(vx(b)), 3);
    EXPECT_GT(b->x - a->x, 20);
}

TEST_F(Collision, LastBallAndLoneBallTestNothing)
{
    Ball* lone = add(100, 100, 2, 1, 10);
    const float angle = lone->angle;
    const float speed = lone->speed;
    lone->collideWithRest();
    EXPECT_EQ(lone->angle, angle);
    EXPECT_EQ(lone->speed, speed);
}

// Momentum and kinetic energy kept by one response, over mass ratios and
// directions.
TEST_F(Collision, ResponseKeepsMomentumAndEnergy)
{
    int responses = 0;
    for (float ra = 10; ra <= 19; ra += 3) {
        for (float rb = 10; rb <= 19; rb += 1) {
            for (int k = 0; k < 24; ++k) {
                const double line = k * PI / 12;
                for (Ball* ball : balls) {
                    delete ball;
                }
                balls.clear();
                // B touches A along the line; both move toward each other
                // with a part across it as well.
                // Just inside reach, so that float rounding of the place keeps them in contact.
                const double reach = (ra + rb) * 0.999;
                const float bx = static_cast<float>(300 + reach * std::cos(line));
                const float by = static_cast<float>(300 + reach * std::sin(line));
                const double nx = std::cos(line);
                const double ny = std::sin(line);
                Ball* a = add(300, 300, static_cast<float>(3 * nx - 1.5 * ny), static_cast<float>(3 * ny + 1.5 * nx),
                              ra);
                Ball* b = add(bx, by, static_cast<float>(-2 * nx + 0.7 * ny), static_cast<float>(-2 * ny - 0.7 * nx),
                              rb);
                const double ma = ra * ra;
                const double mb = rb * rb;
                const double px = ma * vx(a) + mb * vx(b);
                const double py = ma * vy(a) + mb * vy(b);
                const double energy = ma * (vx(a) * vx(a) + vy(a) * vy(a)) + mb * (vx(b) * vx(b) + vy(b) * vy(b));
                const float angleBefore = a->angle;
                a->collideWithRest();
                ASSERT_NE(a->angle, angleBefore) << ra << " " << rb << " " << k;
                ++responses;
                const double scale = ma + mb;
                EXPECT_NEAR((ma * vx(a) + mb * vx(b)) / scale, px / scale, 1e-5) << ra << " " << rb << " " << k;
                EXPECT_NEAR((ma * vy(a) + mb * vy(b)) / scale, py / scale, 1e-5) << ra << " " << rb << " " << k;
                const double after =
                    ma * (vx(a) * vx(a) + vy(a) * vy(a)) + mb * (vx(b) * vx(b) + vy(b) * vy(b));
                EXPECT_NEAR(after / energy, 1.0, 1e-5) << ra << " " << rb << " " << k;
            }
        }
    }
    EXPECT_EQ(responses, 4 * 10 * 24);
}

// A crowded box run for many ticks keeps every value finite and every
// centre within the box widened by the largest speed seen.
TEST(CollisionScene, CrowdedBoxStaysFiniteAndInside)
{
    constexpr int SIDE = 200;
    FakeScreenSize size(SIDE, SIDE);
    BITMAP* box = create_bitmap(SIDE, SIDE);
    ASSERT_NE(box, nullptr);
    BallList list;
    list.setTarget(box);
    std::srand(4242);
    for (int i = 0; i < 60; ++i) {
        list.add();
    }
    double fastest = 0;
    for (Ball* ball = list.head; ball; ball = ball->next) {
        fastest = std::max(fastest, std::fabs(static_cast<double>(ball->speed)));
    }
    EXPECT_EQ(runBoxed(list, SIDE, SIDE, 20000, fastest), "");
    list.clear();
    destroy_bitmap(box);
}

}  // namespace
