#include "balls/ball.h"
#include "balls/velocity.h"

// Elastic response along the line of centres, mass = radius squared. Only
// velocities change: overlapping balls are never pushed apart, and a pair
// responds only on the tick on which it comes into contact.
//
// Each intermediate value is rounded to float exactly where it is named
// below; the run is reproducible from its seed, so these points matter.
void Ball::collideWithRest()
{
    // Our velocity as it was at the start of the walk, for every entry test.
    const float aVx = static_cast<float>(xComponent(angle, speed));
    const float aVy = static_cast<float>(yComponent(angle, speed));

    for (Ball* other = next; other != nullptr; other = other->next) {
        const float bVx = static_cast<float>(xComponent(other->angle, other->speed));
        const float bVy = static_cast<float>(yComponent(other->angle, other->speed));

        const double reach = static_cast<double>(radius) + other->radius;
        const double dX = static_cast<double>(x) - other->x;
        const double dY = static_cast<double>(y) - other->y;
        if (dX * dX + dY * dY > reach * reach) {
            continue;
        }

        // Where the two were one step ago: a pair that touched then as well
        // is passing through and gets no second response.
        const double eX = (static_cast<double>(x) - aVx) - (static_cast<double>(other->x) - bVx);
        const double eY = (static_cast<double>(y) - aVy) - (static_cast<double>(other->y) - bVy);
        if (!(eX * eX + eY * eY > reach * reach)) {
            continue;
        }

        const float dXf = static_cast<float>(dX);
        const float dYf = static_cast<float>(dY);
        const float m = static_cast<float>(angleOf(dXf, dYf));

        // Components along (t) and across (u) the line of centres.
        const float deltaA = static_cast<float>(static_cast<double>(angle) - m);
        const float deltaB = static_cast<float>(static_cast<double>(other->angle) - m);
        const float tA = static_cast<float>(xComponent(deltaA, speed));
        const float uA = static_cast<float>(yComponent(deltaA, speed));
        const float tB = static_cast<float>(xComponent(deltaB, other->speed));
        const float uB = static_cast<float>(yComponent(deltaB, other->speed));

        const double massA = static_cast<double>(radius) * radius;
        const double massB = static_cast<double>(other->radius) * other->radius;
        const float rel = static_cast<float>(static_cast<double>(tA) - tB);
        const double c = ((massA - massB) * rel) / (massA + massB);
        const float cf = static_cast<float>(c);
        const double d = ((rel - c) * massA) / massB;
        const float df = static_cast<float>(d);
        const float nA = static_cast<float>(static_cast<double>(tB) + cf);
        const float nB = static_cast<float>(static_cast<double>(tB) + df);

        angle = static_cast<float>(m + angleOf(nA, uA));
        speed = static_cast<float>(speedOf(nA, uA));
        other->angle = static_cast<float>(m + angleOf(nB, uB));
        other->speed = static_cast<float>(speedOf(nB, uB));
    }
}
