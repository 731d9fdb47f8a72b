#include "balls/velocity.h"

#include <cmath>

double angleOf(float dx, float dy)
{
    // -0 compares equal to 0 as well: a vertical velocity.
    if (dx == 0) {
        return HALF_PI;
    }
    return std::atan(static_cast<double>(dy) / static_cast<double>(dx));
}

double speedOf(float dx, float dy)
{
    const double sign = dx < 0 ? -1.0 : 1.0;
    const double x = dx;
    const double y = dy;
    return std::sqrt(x * x + y * y) * sign;
}
