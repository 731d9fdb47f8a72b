#pragma once

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include <allegro.h>

#include "balls/ball.h"
#include "balls/velocity.h"
#include "posix/posix_host.h"
#include "scene/scene.h"

// Stands in a graphics mode of the given size for SCREEN_W and SCREEN_H,
// through the layer's stand-in that the hosted run uses; no mode is set.
class FakeScreenSize {
public:
    FakeScreenSize(int width, int height) { standInScreenSize(width, height); }
    ~FakeScreenSize() { standInScreenSize(0, 0); }
    FakeScreenSize(const FakeScreenSize&) = delete;
    FakeScreenSize& operator=(const FakeScreenSize&) = delete;
};

// A calendar clock that stands still, for starts that seed alike.
inline std::time_t fixedClock()
{
    return 1766400000;
}

// Stands in fixedClock for the scene's seeding while it lives.
class FixedSeedClock {
public:
    FixedSeedClock() : saved_(seedClock) { seedClock = fixedClock; }
    ~FixedSeedClock() { seedClock = saved_; }
    FixedSeedClock(const FixedSeedClock&) = delete;
    FixedSeedClock& operator=(const FixedSeedClock&) = delete;

private:
    std::time_t (*saved_)();
};

// The next n values rand() would give after srand(seed).
inline std::vector<int> randSequence(unsigned seed, int n)
{
    std::srand(seed);
    std::vector<int> values;
    for (int i = 0; i < n; ++i) {
        values.push_back(std::rand());
    }
    std::srand(seed);
    return values;
}

// A ball with the given place and velocity (dx, dy) on the given target;
// its image and radius come from creation unless a radius is given.
inline Ball* placeBall(BITMAP* target, float x, float y, float dx, float dy, float radius = 0)
{
    Ball* ball = new Ball;
    ball->setTarget(target);
    ball->x = x;
    ball->y = y;
    ball->angle = static_cast<float>(angleOf(dx, dy));
    ball->speed = static_cast<float>(speedOf(dx, dy));
    if (radius > 0) {
        ball->radius = radius;
    }
    return ball;
}

inline int maskColour()
{
    return makecol(255, 0, 255);
}

// Runs the list for the given number of ticks and checks after each one
// that every value is finite and every centre lies inside the box widened
// by the largest speed seen so far: a ball crosses an edge by at most one
// step before it is turned, and a collision may slow it after that step.
// fastest is read as the widening to start from and left as the largest
// speed seen. Returns "" or a description of the first ball that broke out.
inline std::string runBoxed(BallList& list, int width, int height, long ticks, double& fastest)
{
    for (long tick = 0; tick < ticks; ++tick) {
        list.moveAll();
        for (Ball* ball = list.head; ball; ball = ball->next) {
            fastest = std::max(fastest, std::fabs(static_cast<double>(ball->speed)));
            if (!(std::isfinite(ball->x) && std::isfinite(ball->y) && std::isfinite(ball->angle) &&
                  std::isfinite(ball->speed)) ||
                ball->x < -fastest || ball->y < -fastest || ball->x > width + fastest || ball->y > height + fastest) {
                std::ostringstream out;
                out << "tick " << tick << ": ball at " << ball->x << "," << ball->y << " angle " << ball->angle
                    << " speed " << ball->speed << ", widening " << fastest;
                return out.str();
            }
        }
    }
    return "";
}
