// The copy into a window, on a real X server (skipped without one):
//   a whole copy, as after an exposure, beside the floor of reading every
//   pixel once as 16 bits and writing it once as 32;
//   a frame of a running scene (a tick, the scene drawn, the copy), which
//   sends only what changed, at the window sizes and scales of the preview
//   and the hosted run.
// Reaches the layer's own device contexts for the copy with a scale.

#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

#include <allegro.h>
#include <benchmark/benchmark.h>

#include "fixtures.h"
#include "x11/copy/copy.h"
#include "scene/scene.h"
#include "shell/shell.h"

#include <X11/Xlib.h>

namespace {

// A mapped window of the given size on its own connection.
class TestWindow {
public:
    TestWindow(int width, int height) : display_(XOpenDisplay(nullptr))
    {
        if (!display_) {
            return;
        }
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, 0, 0);
        XMapWindow(display_, window_);
        XSync(display_, False);
        dc_ = openDeviceContext(display_, window_);
    }
    ~TestWindow()
    {
        if (display_) {
            forgetDeviceContext(window_);
            XCloseDisplay(display_);
        }
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HDC dc() const { return dc_; }
    Window window() const { return window_; }
    // Waits until the server has done all that was sent.
    void sync() const { XSync(display_, False); }

private:
    Display* display_;
    Window window_ = 0;
    HDC dc_ = nullptr;
};

// Time on a processor of the X server, in nanoseconds, summed over its
// threads; 0 when scripts/bench.sh did not name the server's process
// (VELMORA_X_SERVER_PID).
long long serverNanoseconds()
{
    const char* pid = std::getenv("VELMORA_X_SERVER_PID");
    if (!pid) {
        return 0;
    }
    const std::string tasks = std::string("/proc/") + pid + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) {
        return 0;
    }
    long long total = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        long long onCpu = 0;
        if (stat >> onCpu) {
            total += onCpu;
        }
    }
    closedir(dir);
    return total;
}

void BM_CopyWhole(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    TestWindow window(width, height);
    if (!window.dc()) {
        state.SkipWithError("no X display");
        return;
    }
    set_gdi_color_format();
    BITMAP* picture = create_bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            putpixel(picture, x, y, makecol(x & 255, y & 255, (x + y) & 255));
        }
    }
    for (auto _ : state) {
        exposeDeviceContext(window.window());
        copyIntoWindow(window.dc(), picture, 0, 0, 1, false);
        window.sync();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * width * height);
    destroy_bitmap(picture);
}
BENCHMARK(BM_CopyWhole)->Args({152, 112})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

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

// One frame of a running scene of n balls in a window of the given size,
// as the hosted run makes it: its area the window over the run's scale.
void BM_RunningFrame(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int balls = static_cast<int>(state.range(2));
    TestWindow window(width, height);
    if (!window.dc()) {
        state.SkipWithError("no X display");
        return;
    }
    set_gdi_color_format();
    HostedSettings settings;
    settings.balls = balls;
    const int scale = startHostedArea(width, height, settings, 1);
    // The first frames send everything.
    for (int i = 0; i < 3; ++i) {
        tickScene();
        drawScene();
        copyIntoWindow(window.dc(), backBuffer, 0, 0, scale, true);
    }
    window.sync();
    const long long serverBefore = serverNanoseconds();
    for (auto _ : state) {
        tickScene();
        drawScene();
        copyIntoWindow(window.dc(), backBuffer, 0, 0, scale, true);
        window.sync();
    }
    // What the server spent on a frame, beside the CPU column's client.
    state.counters["server_us"] =
        static_cast<double>(serverNanoseconds() - serverBefore) / 1000.0 / static_cast<double>(state.iterations());
    state.counters["scale"] = scale;
    dropScene();
}
BENCHMARK(BM_RunningFrame)
    ->Args({152, 112, 2})
    ->Args({1920, 1080, 2})
    ->Args({1920, 1080, 10})
    ->Args({1920, 1080, 100})
    ->Args({3840, 2160, 10})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
