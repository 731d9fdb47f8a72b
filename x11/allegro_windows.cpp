// Allegro's Windows-only calls that copy a bitmap into a device
// context, on the copy into an X window.

#include "x11/allegro_windows.h"

#include "x11/copy/copy.h"
#include "x11/window_state.h"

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
