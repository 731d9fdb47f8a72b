#include "balls/ball.h"

#include <cmath>
#include <cstdlib>

#include <allegro.h>

#include "balls/velocity.h"

namespace {

// A random offset in [0, span) for a start coordinate, span being the screen
// size less the ball's diameter. A screen exactly one diameter wide leaves
// one place only, the middle; the value is still drawn so that every ball
// takes the same eight values from rand().
int startOffset(int span)
{
    const int value = std::rand();
    return span == 0 ? 0 : value % span;
}

int maskColour()
{
    return makecol(255, 0, 255);
}

}  // namespace

Ball::Ball()
    : target(nullptr), image(nullptr), x(0), y(0), angle(0), speed(0), radius(0), next(nullptr)
{
    radius = static_cast<float>(std::rand() % 10 + 10);
    const int diameter = 2 * static_cast<int>(radius);
    x = static_cast<float>(startOffset(SCREEN_W - diameter) + static_cast<double>(radius));
    y = static_cast<float>(startOffset(SCREEN_H - diameter) + static_cast<double>(radius));
    // One of 100 directions from -pi/2 to pi/2 - pi/100.
    const int k = std::rand() % 100;
    angle = static_cast<float>(((k * PI) / 100) - HALF_PI);
    speed = static_cast<float>(std::rand() % 20 - 10);
    // Replaced by the list's target as soon as the ball joins it.
    target = screen;
    buildImage();
}

Ball::~Ball()
{
    if (image) {
        destroy_bitmap(image);
    }
}

void Ball::buildImage()
{
    const double r = radius;
    const int side = static_cast<int>(r + r);
    image = create_bitmap(side, side);
    BITMAP* mask = image ? create_bitmap(side, side) : nullptr;
    if (!mask) {
        if (image) {
            destroy_bitmap(image);
            image = nullptr;
        }
        // Keep the draws of a whole ball, so that the balls after it are
        // the same as they would have been: the colour's three, unused.
        for (int draw = 0; draw < 3; ++draw) {
            static_cast<void>(std::rand());
        }
        return;
    }
    clear_bitmap(image);

    const int red = std::rand() % 256;
    const int green = std::rand() % 256;
    const int blue = std::rand() % 255;

    // Filled circles from the reach e down to radius 0, each brighter than
    // the last, around a highlight up and to the left of the centre.
    const float e = static_cast<float>(r * 1.7);
    const int c = static_cast<int>((r + r) / 3);
    // g is a float on purpose: its fraction sets the shading of every circle.
    for (float g = e; g >= 0; g = static_cast<float>(static_cast<double>(g) - 1)) {  // NOLINT(clang-analyzer-security.FloatLoopCounter)
        const double f = 255 - ((255 * static_cast<double>(g)) / e);
        const int shadeRed = static_cast<int>((red * f) / 255);
        const int shadeGreen = static_cast<int>((green * f) / 255);
        const int shadeBlue = static_cast<int>((blue * f) / 255);
        circlefill(image, c, c, static_cast<int>(g), makecol(shadeRed, shadeGreen, shadeBlue));
    }

    // Everything outside the disc of radius r - 1 becomes colour 0 ...
    clear_bitmap(mask);
    circlefill(mask, static_cast<int>(r), static_cast<int>(r), static_cast<int>(r - 1), maskColour());
    draw_sprite(image, mask, 0, 0);
    destroy_bitmap(mask);

    // ... and colour 0 becomes the colour that sprite drawing skips.
    const int transparent = maskColour();
    for (int row = 0; row < image->h; ++row) {
        for (int column = 0; column < image->w; ++column) {
            if (getpixel(image, column, row) == 0) {
                putpixel(image, column, row, transparent);
            }
        }
    }
}

void Ball::draw()
{
    // Integer halves; the differences truncate toward zero.
    const int halfWidth = image->w / 2;
    const int halfHeight = image->h / 2;
    const int left = static_cast<int>(static_cast<double>(x) - halfWidth);
    const int top = static_cast<int>(static_cast<double>(y) - halfHeight);
    draw_sprite(target, image, left, top);
}

void Ball::move()
{
    collideWithRest();

    float dx = static_cast<float>(xComponent(angle, speed));
    float dy = static_cast<float>(yComponent(angle, speed));

    // Turned, never moved back: tests use the position before this step.
    // Where both tests of an axis hold, the later one wins.
    const double left = static_cast<double>(x) - radius;
    const double right = static_cast<double>(x) + radius;
    const double top = static_cast<double>(y) - radius;
    const double bottom = static_cast<double>(y) + radius;
    if (target->w < right) {
        dx = -std::fabs(dx);
    }
    if (left < 0) {
        dx = std::fabs(dx);
    }
    if (target->h < bottom) {
        dy = -std::fabs(dy);
    }
    if (top < 0) {
        dy = std::fabs(dy);
    }

    x = static_cast<float>(static_cast<double>(x) + dx);
    y = static_cast<float>(static_cast<double>(y) + dy);

    // Store the velocity the ball has just advanced with.
    angle = static_cast<float>(angleOf(dx, dy));
    speed = static_cast<float>(speedOf(dx, dy));
}

void Ball::setTarget(BITMAP* bitmap)
{
    target = bitmap;
}
