#pragma once

#include <cmath>

// A velocity (dx, dy), in pixels per motion step, is held as an angle in
// radians and a signed speed: dx = cos(angle) * speed, dy = sin(angle) * speed.
// The angle stays within (-pi/2, pi/2], so the sign of dx travels in the speed.
// All four compute in double precision; callers round where they store.

// atan(dy / dx), or pi/2 when dx is 0 (either sign).
double angleOf(float dx, float dy);
// Length of (dx, dy), negative exactly when dx is below 0.
double speedOf(float dx, float dy);
// Inline, so that where both are taken of one angle the compiler can make
// them one call that gives the cosine and the sine together.
inline double xComponent(float angle, float speed)
{
    return std::cos(static_cast<double>(angle)) * static_cast<double>(speed);
}

inline double yComponent(float angle, float speed)
{
    return std::sin(static_cast<double>(angle)) * static_cast<double>(speed);
}

constexpr double PI = 3.141592653589793;
constexpr double HALF_PI = 1.5707963267948966;
