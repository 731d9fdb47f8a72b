#pragma once

// A velocity (dx, dy), in pixels per motion step, is held as an angle in
// radians and a signed speed: dx = cos(angle) * speed, dy = sin(angle) * speed.
// The angle stays within (-pi/2, pi/2], so the sign of dx travels in the speed.
// All four compute in double precision; callers round where they store.

// atan(dy / dx), or pi/2 when dx is 0 (either sign).
double angleOf(float dx, float dy);
// Length of (dx, dy), negative exactly when dx is below 0.
double speedOf(float dx, float dy);
double xComponent(float angle, float speed);
double yComponent(float angle, float speed);

constexpr double PI = 3.141592653589793;
constexpr double HALF_PI = 1.5707963267948966;
