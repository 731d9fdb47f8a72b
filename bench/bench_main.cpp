#include <cerrno>
#include <cstdlib>

#include <allegro.h>
#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    // Memory bitmaps and drawing only, as in the preview run.
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
