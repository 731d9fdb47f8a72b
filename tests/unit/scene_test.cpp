/*
 * Runs the global ball list, the tick and the drawing against an in-memory bitmap and checks the
 * counts, links, pixels and keyboard state they leave behind. A typical case fills theBalls, sets
 * held keys and a waiting press, calls tickScene or drawScene, then walks the list from its head.
 * All of this goes through globals, so the fixture gives them a known state before a test and
 * empties the list before the bitmap its balls point at is destroyed.
 */
#include <cmath>
#include <cstdlib>
#include <set>

#include <ostream>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "scene/scene.h"

namespace {

// The scene's globals as a run leaves them, with a back buffer of its own.
class Scene : public ::testing::Test {
protected:
    void SetUp() override
    {
        backBuffer = create_bitmap(640, 480);
        ASSERT_NE(backBuffer, nullptr);
        // endScene keeps the list's target, so without this the list could still point at the
        // bitmap an earlier test destroyed.
        theBalls.setTarget(backBuffer);
        quitRequested = 0;
        releaseKeys();
    }
    void TearDown() override
    {
        endScene();
        releaseKeys();
        destroy_bitmap(backBuffer);
        backBuffer = nullptr;
    }
    static void releaseKeys()
    {
        // Held keys and waiting presses are separate state: clearing only one would let the other
        // leak into the next test.
        key[KEY_ESC] = key[KEY_UP] = key[KEY_DOWN] = 0;
        clear_keybuf();
    }
    static void fill(int n)
    {
        for (int i = 0; i < n; ++i) {
            theBalls.add();
        }
    }
    // Follows the links instead of trusting count, so comparing the two shows a ball that was lost
    // or never linked.
    static int reachable()
    {
        int n = 0;
        for (Ball* ball = theBalls.head; ball; ball = ball->next) {
            ++n;
        }
        return n;
    }
};

TEST(BallListFresh, BallsTakeTheScreenOfItsConstruction)
{
    // Made before any mode, the list's target is what screen was then.
    BITMAP* standIn = create_bitmap(40, 40);
    BITMAP* saved = screen;
    screen = standIn;
    BallList list;
    // Put back before add, so a ball that targets standIn proves the list kept the pointer from
    // its construction and does not read screen again.
    screen = saved;
    list.add();
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.head->target, standIn);
    list.clear();
    EXPECT_EQ(list.head, nullptr);
    destroy_bitmap(standIn);
}

TEST_F(Scene, StartOperationsAddTheirBallsOnBackBuffer)
{
    struct {
        void (*start)();
        int balls;
    } cases[] = {{startSaverScene, 10}, {startPreviewScene, 2}};
    for (const auto& c : cases) {
        // With no target to begin with, backBuffer can only come from the start operation itself.
        theBalls.setTarget(nullptr);
        c.start();
        EXPECT_EQ(theBalls.count, c.balls);
        EXPECT_EQ(reachable(), c.balls);
        EXPECT_EQ(theBalls.target, backBuffer);
        for (Ball* ball = theBalls.head; ball; ball = ball->next) {
            EXPECT_EQ(ball->target, backBuffer);
        }
        endScene();
        EXPECT_EQ(theBalls.count, 0);
        EXPECT_EQ(theBalls.head, nullptr);
        EXPECT_EQ(theBalls.target, backBuffer);
    }
}

TEST_F(Scene, AddStopsAtTheCapWithoutDrawingRandomNumbers)
{
    fill(MAX_BALLS - 1);
    EXPECT_EQ(theBalls.count, MAX_BALLS - 1);
    theBalls.add();
    EXPECT_EQ(theBalls.count, MAX_BALLS);
    // If the refused add drew a number, the rand call below would be one step further on and no
    // longer match next[0].
    const std::vector<int> next = randSequence(77, 1);
    theBalls.add();
    EXPECT_EQ(theBalls.count, MAX_BALLS);
    EXPECT_EQ(reachable(), MAX_BALLS);
    EXPECT_EQ(std::rand(), next[0]);
}

TEST_F(Scene, AddPutsTheNewBallFirstAndRemoveTakesItAgain)
{
    fill(3);
    Ball* second = theBalls.head;
    theBalls.add();
    Ball* newest = theBalls.head;
    EXPECT_EQ(newest->next, second);
    theBalls.removeFirst();
    EXPECT_EQ(theBalls.head, second);
    EXPECT_EQ(theBalls.count, 3);
}

TEST_F(Scene, RemoveAndClearOnAnEmptyListDoNothing)
{
    theBalls.removeFirst();
    theBalls.clear();
    EXPECT_EQ(theBalls.head, nullptr);
    EXPECT_EQ(theBalls.count, 0);
}

TEST_F(Scene, BallThatCannotBeMadeIsNotAdded)
{
    fill(2);
    // Allegro has no 3-bit bitmaps, so the ball's image cannot be created. The depth goes back to
    // 16 at once, since later bitmaps depend on it.
    set_color_depth(3);
    theBalls.add();
    set_color_depth(16);
    EXPECT_EQ(theBalls.count, 2);
    EXPECT_EQ(reachable(), 2);
}

TEST_F(Scene, NewTargetReachesOnlyLaterBalls)
{
    fill(2);
    BITMAP* other = create_bitmap(10, 10);
    theBalls.setTarget(other);
    theBalls.add();
    EXPECT_EQ(theBalls.head->target, other);
    EXPECT_EQ(theBalls.head->next->target, backBuffer);
    EXPECT_EQ(theBalls.head->next->next->target, backBuffer);
    endScene();
    EXPECT_EQ(theBalls.target, other);
    destroy_bitmap(other);
}

// What one tick does with the keyboard: the keys held, whether a press is
// waiting, and the count of balls before and after.
struct KeyCase {
    const char* name;
    bool esc;
    bool up;
    bool down;
    bool pressWaiting;
    int before;
    int after;
    int quit;
};

std::ostream& operator<<(std::ostream& out, const KeyCase& c)
{
    return out << c.name;
}

class SceneKeys : public Scene, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SceneKeys, TickReadsTheKeysOnlyWhenAPressIsWaiting)
{
    const KeyCase& c = GetParam();
    fill(c.before);
    key[KEY_ESC] = c.esc;
    key[KEY_UP] = c.up;
    key[KEY_DOWN] = c.down;
    if (c.pressWaiting) {
        // Any key's press will do; the tests look at what is held.
        simulate_keypress(KEY_SPACE << 8);
    }
    tickScene();
    EXPECT_EQ(theBalls.count, c.after) << c.name;
    EXPECT_EQ(reachable(), c.after) << c.name;
    EXPECT_EQ(quitRequested, c.quit) << c.name;
    // A waiting press is always used up; none is never made.
    EXPECT_FALSE(keypressed()) << c.name;
}

// UpAndDownAtTheCap fixes the order of the two keys: at MAX_BALLS, Up is refused and Down then
// removes one, giving MAX_BALLS - 1, while Down first would end at MAX_BALLS. The names become
// test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneKeys,
    ::testing::Values(KeyCase{"NoPressWhileAllHeld", true, true, true, false, 10, 10, 0},
                      KeyCase{"UpAdds", false, true, false, true, 10, 11, 0},
                      KeyCase{"DownRemoves", false, false, true, true, 10, 9, 0},
                      KeyCase{"UpReleasedFirst", false, false, false, true, 10, 10, 0},
                      KeyCase{"UpAndDownCancel", false, true, true, true, 10, 10, 0},
                      KeyCase{"UpAndDownAtTheCap", false, true, true, true, MAX_BALLS, MAX_BALLS - 1, 0},
                      KeyCase{"UpAtTheCap", false, true, false, true, MAX_BALLS, MAX_BALLS, 0},
                      KeyCase{"DownOnEmpty", false, false, true, true, 0, 0, 0},
                      KeyCase{"EscQuitsAndStillActs", true, true, false, true, 10, 11, 1}),
    [](const ::testing::TestParamInfo<KeyCase>& param) { return std::string(param.param.name); });

TEST_F(Scene, QuitStaysRequested)
{
    key[KEY_ESC] = 1;
    simulate_keypress(KEY_ESC << 8);
    tickScene();
    // The second tick reads a press without Esc and the third finds none; neither may reset the
    // request.
    key[KEY_ESC] = 0;
    simulate_keypress(KEY_SPACE << 8);
    tickScene();
    tickScene();
    EXPECT_EQ(quitRequested, 1);
}

TEST_F(Scene, WaitingPressIsLeftAloneWithoutAKeyHeld)
{
    // No press waiting: the key buffer is not touched at all.
    key[KEY_UP] = 1;
    tickScene();
    EXPECT_EQ(theBalls.count, 0);
    simulate_keypress(KEY_SPACE << 8);
    key[KEY_UP] = 0;
    // Now a press waits but nothing is held: the tick must still take it from the buffer.
    tickScene();
    EXPECT_FALSE(keypressed());
}

TEST_F(Scene, TickMovesEveryBallOnce)
{
    fill(5);
    std::vector<std::pair<float, float>> before;
    for (Ball* ball = theBalls.head; ball; ball = ball->next) {
        before.emplace_back(ball->x, ball->y);
    }
    tickScene();
    size_t i = 0;
    for (Ball* ball = theBalls.head; ball; ball = ball->next, ++i) {
        const double step = std::fabs(ball->speed);
        // Speed may be negative, so the distance is compared with its size: at -5 a ball covers 5,
        // and one moved twice would cover about 10. Positions pair up by index because a tick
        // without a press adds and removes nothing.
        EXPECT_NEAR(std::hypot(ball->x - before[i].first, ball->y - before[i].second), step, 1e-3);
    }
}

TEST_F(Scene, DrawingAnEmptySceneLeavesBlack)
{
    // White first, so that black pixels can only come from drawScene.
    clear_to_color(backBuffer, makecol(255, 255, 255));
    drawScene();
    for (int row = 0; row < backBuffer->h; ++row) {
        for (int column = 0; column < backBuffer->w; ++column) {
            ASSERT_EQ(getpixel(backBuffer, column, row), 0);
        }
    }
}

TEST_F(Scene, OlderBallIsDrawnInFront)
{
    fill(2);
    Ball* newer = theBalls.head;
    Ball* older = newer->next;
    newer->x = older->x = 100;
    newer->y = older->y = 100;
    drawScene();
    // The centre pixel of each image lies on (100, 100).
    const int r = static_cast<int>(older->radius);
    EXPECT_EQ(getpixel(backBuffer, 100, 100), getpixel(older->image, r, r));
}

TEST_F(Scene, SameSecondSameBallsAnotherSecondOthers)
{
    // Both starts seed from the calendar clock in whole seconds.
    const auto start = [](std::time_t (*clock)()) {
        seedClock = clock;
        startSaverScene();
        std::vector<float> balls;
        for (Ball* ball = theBalls.head; ball; ball = ball->next) {
            // Five floats a ball, 50 for the ten balls, compared exactly below: the same seed must
            // repeat every value, not just come close.
            balls.insert(balls.end(), {ball->x, ball->y, ball->radius, ball->angle, ball->speed});
        }
        endScene();
        return balls;
    };
    std::time_t (*saved)() = seedClock;
    const std::vector<float> first = start(fixedClock);
    const std::vector<float> again = start(fixedClock);
    const std::vector<float> later = start([] { return fixedClock() + 1; });
    seedClock = saved;
    EXPECT_EQ(first, again);
    EXPECT_NE(first, later);
}

}  // namespace
