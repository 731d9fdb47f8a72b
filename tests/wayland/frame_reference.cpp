// What an output of width x height must show in the hosted run that starts
// at calendar time TIME on the output whose global the compositor names
// GLOBAL, seeded as that run seeds itself: the hosted run's frame after TICKS ticks (1, its first
// frame, unless given), enlarged by the run's scale, black where it does
// not reach, as a binary PPM on standard output. On standard error, how
// many balls that frame cuts at its left or top edge, where a view shows
// only part of a ball.
//
//   frame_reference WIDTH HEIGHT TIME GLOBAL [COUNT [TICKS]]

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <allegro.h>

#include "frames/pixels.h"
#include "scene/scene.h"
#include "shell/shell.h"

int main(int argc, char** argv)
{
    if (argc < 5 || argc > 7) {
        std::fprintf(stderr, "usage: frame_reference WIDTH HEIGHT TIME GLOBAL [COUNT [TICKS]]\n");
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    HostedSettings settings;
    const auto time = static_cast<std::time_t>(std::strtoll(argv[3], nullptr, 10));
    const auto output = static_cast<OutputGlobalName>(std::strtoul(argv[4], nullptr, 10));
    settings.balls = argc >= 6 ? std::atoi(argv[5]) : settings.balls;
    const long ticks = argc == 7 ? std::atol(argv[6]) : 1;
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(COLOUR_DEPTH);
    set_gdi_color_format();
    const int scale = startHostedArea(width, height, settings, hostedSeed(time, hostOfOutput(output)));
    if (scale == 0) {
        return 1;
    }
    // The area's start ran the first tick.
    for (long tick = 1; tick < ticks; ++tick) {
        tickScene();
    }
    drawScene();
    int cut = 0;
    for (const Ball* ball = theBalls.head; ball; ball = ball->next) {
        if (static_cast<int>(static_cast<double>(ball->x) - ball->image->w / 2) < 0 ||
            static_cast<int>(static_cast<double>(ball->y) - ball->image->h / 2) < 0) {
            ++cut;
        }
    }
    std::fprintf(stderr, "cut %d\n", cut);
    std::vector<unsigned char> image(static_cast<std::size_t>(width) * height * 3, 0);
    for (int y = 0; y < backBuffer->h * scale && y < height; ++y) {
        const std::uint16_t* row = row565(backBuffer, y / scale);
        for (int x = 0; x < backBuffer->w * scale && x < width; ++x) {
            const std::uint32_t rgb = expand565(row[x / scale]);
            unsigned char* out = &image[(static_cast<std::size_t>(y) * width + x) * 3];
            out[0] = static_cast<unsigned char>(rgb >> 16);
            out[1] = static_cast<unsigned char>(rgb >> 8);
            out[2] = static_cast<unsigned char>(rgb);
        }
    }
    std::printf("P6\n%d %d\n255\n", width, height);
    std::fwrite(image.data(), 1, image.size(), stdout);
    endRun(nullptr, 0);
    return 0;
}
