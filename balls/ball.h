#pragma once

// Allegro's bitmap. Declared, not included: Allegro's inline maths
// headers keep the compiler from taking a cosine and a sine of one angle in
// a single call, which the collision loop relies on for its speed.
struct BITMAP;

// One ball of the scene: a shaded disc that moves in a straight line,
// bounces off the edges of its target and collides with the balls after it.
class Ball {
public:
    // Drawn onto and bounced within; borrowed, never destroyed here.
    BITMAP* target;
    // Pre-rendered sprite, 2 * radius square; owned. Null only when it could
    // not be created, and such a ball never joins a list.
    BITMAP* image;
    // Centre, in pixels of the target.
    float x;
    float y;
    // Velocity, in radians and signed pixels per step (see velocity.h).
    float angle;
    float speed;
    // Whole number from 10 to 19, in pixels.
    float radius;
    // Written only by the ball list.
    Ball* next;

    // A random ball: draws radius, x, y, angle and speed from rand(), then
    // red, green and blue while rendering the image.
    Ball();
    ~Ball();
    Ball(const Ball&) = delete;
    Ball& operator=(const Ball&) = delete;

    void buildImage();
    void draw();
    // One motion step: collisions with the later balls, bounce, advance.
    void move();
    void setTarget(BITMAP* bitmap);
    void collideWithRest();
};
