#pragma once

// Allegro's Windows-only facilities that the shell uses, given their
// X11 form: the three full-screen driver names and the copy of a bitmap
// into a device context. set_gdi_color_format is the POSIX host's.

#include <allegro.h>

#include "posix/posix_host.h"
#include "posix/win32.h"

// The Windows driver's name, this X11 driver: the accelerated DGA2 driver.
#define GFX_DIRECTX_ACCEL GFX_XDGA2
// The Windows driver's name, this X11 driver: the software DGA2 driver.
#define GFX_DIRECTX_SOFT GFX_XDGA2_SOFT
// The Windows driver's name, this X11 driver: the plain full-screen driver,
// which every X server can give.
#define GFX_DIRECTX_SAFE GFX_XWINDOWS_FULLSCREEN

// True-colour pixels need no palette: does nothing.
void set_palette_to_hdc(HDC dc, PALETTE palette);
// Copies the whole of a 16-bit bitmap into the device context's window with
// its top-left corner at x, y. Only what differs from what that window last
// received is sent; after an exposure the whole bitmap is.
void draw_to_hdc(HDC dc, BITMAP* bitmap, int x, int y);
