// The scene tick and the frame, each beside a floor: the least work that
// the system's own rules ask for, measured in the same run.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <allegro.h>
#include <benchmark/benchmark.h>

#include "balls/velocity.h"
#include "fixtures.h"
#include "scene/scene.h"

namespace {

// A scene of n balls on a back buffer of the given size: sparse at
// 640 x 480, crowded in a box where the balls touch all the time.
struct SceneFixture {
    SceneFixture(int n, int width, int height) : size(width, height)
    {
        backBuffer = create_bitmap(width, height);
        std::srand(12345);
        theBalls.setTarget(backBuffer);
        for (int i = 0; i < n; ++i) {
            theBalls.add();
        }
        // Past the start, into the scene's steady state.
        for (int i = 0; i < 200; ++i) {
            theBalls.moveAll();
        }
    }
    ~SceneFixture()
    {
        endScene();
        destroy_bitmap(backBuffer);
        backBuffer = nullptr;
    }
    FakeScreenSize size;
};

constexpr int SPARSE = 640;
// Side of the crowded box, in pixels: 100 balls of about 29 px in 200 x 200.
constexpr int CROWDED = 200;

void tick(benchmark::State& state, int side)
{
    const int n = static_cast<int>(state.range(0));
    SceneFixture scene(n, side, side == SPARSE ? 480 : side);
    for (auto _ : state) {
        tickScene();
        benchmark::ClobberMemory();
    }
    state.counters["pairs"] = n * (n - 1) / 2;
}

void BM_TickSparse(benchmark::State& state)
{
    tick(state, SPARSE);
}
void BM_TickCrowded(benchmark::State& state)
{
    tick(state, CROWDED);
}

// The mandated work of one tick alone: for every pair one cosine and one
// sine of the later ball, and for every ball two cosines, two sines, one
// arctangent and one square root, on the scene's own angles and speeds.
void BM_TickFloor(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    SceneFixture scene(n, SPARSE, 480);
    std::vector<float> angles;
    std::vector<float> speeds;
    for (Ball* ball = theBalls.head; ball; ball = ball->next) {
        angles.push_back(ball->angle);
        speeds.push_back(ball->speed);
    }
    for (auto _ : state) {
        double sum = 0;
        for (int a = 0; a < n; ++a) {
            sum += std::cos(static_cast<double>(angles[a])) * speeds[a];
            sum += std::sin(static_cast<double>(angles[a])) * speeds[a];
            for (int b = a + 1; b < n; ++b) {
                sum += std::cos(static_cast<double>(angles[b])) * speeds[b];
                sum += std::sin(static_cast<double>(angles[b])) * speeds[b];
            }
            sum += std::cos(static_cast<double>(angles[a])) * speeds[a];
            sum += std::sin(static_cast<double>(angles[a])) * speeds[a];
            sum += std::atan(static_cast<double>(speeds[a]) / (angles[a] + 3));
            sum += std::sqrt(static_cast<double>(speeds[a]) * speeds[a] + 1);
        }
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_TickSparse)->Arg(2)->Arg(10)->Arg(100);
BENCHMARK(BM_TickCrowded)->Arg(2)->Arg(10)->Arg(100);
BENCHMARK(BM_TickFloor)->Arg(2)->Arg(10)->Arg(100);

void BM_DrawScene(benchmark::State& state)
{
    SceneFixture scene(static_cast<int>(state.range(0)), SPARSE, 480);
    for (auto _ : state) {
        drawScene();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawScene)->Arg(10)->Arg(100);

// A whole frame of the full-screen run: the scene drawn, then the whole
// back buffer copied to a 640 x 480 16-bit bitmap standing for the screen.
void BM_Frame(benchmark::State& state)
{
    SceneFixture scene(static_cast<int>(state.range(0)), SPARSE, 480);
    BITMAP* standIn = create_bitmap(640, 480);
    for (auto _ : state) {
        drawScene();
        blit(backBuffer, standIn, 0, 0, 0, 0, 640, 480);
        benchmark::ClobberMemory();
    }
    destroy_bitmap(standIn);
}
BENCHMARK(BM_Frame)->Arg(10)->Arg(100);

// One copy of the 614,400-byte frame.
void BM_FrameFloor(benchmark::State& state)
{
    std::vector<char> from(640 * 480 * 2, 1);
    std::vector<char> to(640 * 480 * 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(from.size()));
}
BENCHMARK(BM_FrameFloor);

}  // namespace
