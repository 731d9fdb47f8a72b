#pragma once

#include <cstdint>
#include <ctime>

#include <allegro.h>

#include "balls/ball.h"

constexpr int MAX_BALLS = 100;

// The live balls, newest first, linked through each ball's own next field.
// Owns its balls; emptied by endScene, never by its own destruction.
class BallList {
public:
    Ball* head;
    // Given to every ball as it is added.
    BITMAP* target;
    std::int32_t count;

    BallList();

    // Does nothing when the list is full or no ball could be made.
    void add();
    // Does nothing when the list is empty.
    void removeFirst();
    void moveAll();
    void drawAll();
    // Balls already in the list keep their target.
    void setTarget(BITMAP* bitmap);
    void clear();
};

extern BallList theBalls;
// Off-screen 16-bit picture that every ball is drawn onto; created and
// destroyed by the runs.
extern BITMAP* backBuffer;
// Set to 1 by tickScene on ESC.
extern int quitRequested;
// The calendar time, in whole seconds, that each start seeds rand() with:
// time(NULL), unless a test stands in a clock of its own.
extern std::time_t (*seedClock)();

// Seed rand() from the clock, target backBuffer, add 10 balls.
void startSaverScene();
// The same with 2 balls.
void startPreviewScene();
// The same with the given number of balls (within MAX_BALLS) and seed: the
// saver's scene as a Linux daemon's settings ask for it.
void startHostedScene(int balls, unsigned seed);
// Move every ball, then read the keyboard: ESC quits, UP adds, DOWN removes.
void tickScene();
// Clear backBuffer to black and draw every ball onto it.
void drawScene();
void endScene();
