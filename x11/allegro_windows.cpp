// The library's Windows-only calls that copy a bitmap into a device
// context, on the copy into an X window.

#include "x11/allegro_windows.h"

#include "x11/copy/copy.h"
#include "x11/window_state.h"

void set_gdi_color_format()
{
    // The window system's order: red in the high bits.
    _rgb_r_shift_15 = 10;
    _rgb_g_shift_15 = 5;
    _rgb_b_shift_15 = 0;
    _rgb_r_shift_16 = 11;
    _rgb_g_shift_16 = 5;
    _rgb_b_shift_16 = 0;
    _rgb_r_shift_24 = 16;
    _rgb_g_shift_24 = 8;
    _rgb_b_shift_24 = 0;
    _rgb_r_shift_32 = 16;
    _rgb_g_shift_32 = 8;
    _rgb_b_shift_32 = 0;
}

void set_palette_to_hdc(HDC, PALETTE)
{
    // True-colour pixels need no palette.
}

void draw_to_hdc(HDC dc, BITMAP* bitmap, int x, int y)
{
    if (dc && !deviceContextDrawable(dc)) {
        failWindowSystem("the window is not TrueColor at 16, 24 or 32 bits per pixel; velmora draws in true colour only");
    } else if (!copyIntoWindow(dc, bitmap, x, y, 1, false)) {
        failWindowSystem("out of memory for the copy into the window");
    }
}
