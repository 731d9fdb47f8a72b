// OutputSize::measure: the surface's size in the output's pixels from what
// the output and the compositor said, one case a row. The tests reach the
// Wayland target's internals (wayland/), which no program but its own uses.

#include <gtest/gtest.h>

#include "wayland/output_size.h"

namespace {

struct Said {
    const char* what;
    int wholeScale;
    int modeWidth;
    int modeHeight;
    bool quarterTurned;
    int logicalWidth;
    int logicalHeight;
    // In 120ths; 0 where the compositor gave none.
    unsigned preferredScale;
    // The layer's configure.
    int surfaceWidth;
    int surfaceHeight;
    int width;
    int height;
    int wholeScaleOut;
};

const Said CASES[] = {
    {"nothing said: one pixel for one", 1, 0, 0, false, 0, 0, 0, 1920, 1080, 1920, 1080, 1},
    {"a whole scale alone", 2, 0, 0, false, 0, 0, 0, 960, 540, 1920, 1080, 2},
    {"the mode beside the logical size", 2, 3840, 2160, false, 1920, 1080, 0, 1920, 1080, 3840, 2160, 2},
    // 2560 / 1.5 cut to 1706: the scale the compositor maps it at, not
    // the mode's width.
    {"a cut logical size read as 120ths", 1, 2560, 1440, false, 1706, 960, 0, 1706, 960, 2559, 1440, 0},
    {"a preferred scale that agrees", 1, 3840, 2160, false, 2560, 1440, 180, 2560, 1440, 3840, 2160, 0},
    {"a preferred scale from before a change", 2, 3840, 2160, false, 2560, 1440, 240, 2560, 1440, 3840, 2160, 0},
    {"a preferred scale without xdg-output", 1, 0, 0, false, 0, 0, 180, 1280, 720, 1920, 1080, 0},
    {"a preferred scale over the whole one", 2, 0, 0, false, 0, 0, 120, 1280, 720, 1280, 720, 1},
    {"a half pixel rounded away from zero", 1, 0, 0, false, 0, 0, 150, 2, 2, 3, 3, 0},
    {"an output turned a quarter", 1, 1920, 1080, true, 540, 960, 0, 540, 960, 1080, 1920, 2},
    {"an output turned a quarter, its scale preferred", 1, 1920, 1080, true, 540, 960, 240, 540, 960, 1080, 1920,
     2},
    {"no surface yet", 2, 3840, 2160, false, 1920, 1080, 240, 0, 0, 0, 0, 0},
};

void nothing(void*) {}

TEST(OutputSizeTest, MeasuresTheSurfaceInTheOutputsPixels)
{
    for (const Said& c : CASES) {
        SCOPED_TRACE(c.what);
        OutputSize size(nothing, nullptr);
        size.wholeScale = c.wholeScale;
        size.modeWidth = c.modeWidth;
        size.modeHeight = c.modeHeight;
        size.quarterTurned = c.quarterTurned;
        size.logicalWidth = c.logicalWidth;
        size.logicalHeight = c.logicalHeight;
        size.preferredScale = c.preferredScale;
        const SurfaceGeometry g = size.measure(c.surfaceWidth, c.surfaceHeight);
        EXPECT_EQ(g.logicalWidth, c.surfaceWidth);
        EXPECT_EQ(g.logicalHeight, c.surfaceHeight);
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, c.height);
        EXPECT_EQ(g.wholeScale, c.wholeScaleOut);
    }
}

}  // namespace
