#include <cerrno>
#include <cstdlib>

#include <allegro.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Memory bitmaps and drawing only, as in the preview run.
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        return 2;
    }
    set_color_depth(16);
    return RUN_ALL_TESTS();
}
