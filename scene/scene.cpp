/*
 * Keeps the balls in one linked list and drives them for the runs, which create backBuffer before
 * they call a start function. Starting seeds rand() and fills the list; after that tickScene moves
 * the balls and takes keys, and drawScene paints the result. The two share only the list, so ticks
 * may run without a draw between them.
 */
#include "scene/scene.h"

#include <cstdlib>
#include <ctime>
#include <new>

namespace {

constexpr int SAVER_BALLS = 10;
constexpr int PREVIEW_BALLS = 2;

std::time_t calendarClock()
{
    return std::time(nullptr);
}

void startScene(int balls, unsigned seed)
{
    std::srand(seed);
    // Before the adds: a ball takes the list's target as it is added, and a later setTarget
    // doesn't reach it.
    theBalls.setTarget(backBuffer);
    for (int i = 0; i < balls; ++i) {
        theBalls.add();
    }
}

}  // namespace

BallList theBalls;
BITMAP* backBuffer = nullptr;
int quitRequested = 0;
std::time_t (*seedClock)() = calendarClock;

BallList::BallList() : head(nullptr), target(screen), count(0) {}

void BallList::add()
{
    if (count == MAX_BALLS) {
        return;
    }
    Ball* ball = new (std::nothrow) Ball;
    if (!ball) {
        return;
    }
    // A ball without its image can never be drawn.
    if (!ball->image) {
        delete ball;
        return;
    }
    // Counted only once the ball is sure to be linked, so count matches the list's length.
    ++count;
    ball->next = head;
    head = ball;
    ball->setTarget(target);
}

void BallList::removeFirst()
{
    if (!head) {
        return;
    }
    Ball* ball = head;
    // The link is read before the delete frees the ball that holds it.
    head = ball->next;
    delete ball;
    --count;
}

void BallList::moveAll()
{
    for (Ball* ball = head; ball != nullptr; ball = ball->next) {
        ball->move();
    }
}

void BallList::drawAll()
{
    // Later draws paint over earlier ones: the oldest ball ends on top.
    for (Ball* ball = head; ball != nullptr; ball = ball->next) {
        ball->draw();
    }
}

void BallList::setTarget(BITMAP* bitmap)
{
    target = bitmap;
}

void BallList::clear()
{
    while (head) {
        removeFirst();
    }
}

void startSaverScene()
{
    startScene(SAVER_BALLS, static_cast<unsigned>(seedClock()));
}

void startPreviewScene()
{
    startScene(PREVIEW_BALLS, static_cast<unsigned>(seedClock()));
}

void startHostedScene(int balls, unsigned seed)
{
    startScene(balls, seed);
}

void tickScene()
{
    theBalls.moveAll();
    if (!keypressed()) {
        return;
    }
    // Three independent tests of what is held down now, not of which key
    // the waiting press came from.
    if (key[KEY_ESC]) {
        quitRequested = 1;
    }
    if (key[KEY_UP]) {
        theBalls.add();
    }
    if (key[KEY_DOWN]) {
        theBalls.removeFirst();
    }
    // Without this the same press would still be waiting at the next tick, and a held UP would add
    // a ball on every tick.
    clear_keybuf();
}

void drawScene()
{
    clear_bitmap(backBuffer);
    theBalls.drawAll();
}

void endScene()
{
    theBalls.clear();
}
