// The preview's copy into a window: the conversion of the 16-bit back
// buffer to the window's visual and the put, beside the floor of reading
// and writing that many pixels once. Needs an X display; skipped without.

#include <cstdint>
#include <vector>

#include <allegro.h>
#include <benchmark/benchmark.h>

#include "platform/platform.h"

namespace {

LRESULT quietProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

void BM_CopyToWindow(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    static bool registered = false;
    if (!registered) {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = quietProc;
        windowClass.lpszClassName = "velmora-bench";
        RegisterClassA(&windowClass);
        registered = true;
    }
    HWND window = CreateWindowExA(0, "velmora-bench", "", 0, 0, 0, width, height, 0, nullptr, nullptr, nullptr);
    if (!window) {
        state.SkipWithError("no X display");
        return;
    }
    ShowWindow(window, SW_SHOW);
    set_gdi_color_format();
    BITMAP* picture = create_bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            putpixel(picture, x, y, makecol(x & 255, y & 255, (x + y) & 255));
        }
    }
    for (auto _ : state) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        draw_to_hdc(dc, picture, 0, 0);
        EndPaint(window, &paint);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * width * height);
    destroy_bitmap(picture);
}
BENCHMARK(BM_CopyToWindow)->Args({152, 112})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

// Every pixel read once as 16 bits and written once as 32.
void BM_CopyFloor(benchmark::State& state)
{
    const size_t pixels = static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(1));
    std::vector<std::uint16_t> from(pixels, 0x1234);
    std::vector<std::uint32_t> to(pixels);
    for (auto _ : state) {
        for (size_t i = 0; i < pixels; ++i) {
            to[i] = from[i];
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pixels));
}
BENCHMARK(BM_CopyFloor)->Args({152, 112})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

}  // namespace
