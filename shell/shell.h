#pragma once

#include <atomic>

#include "platform/platform.h"

constexpr int FULL_SCREEN_WIDTH = 640;
constexpr int FULL_SCREEN_HEIGHT = 480;
constexpr int COLOUR_DEPTH = 16;

constexpr int PREVIEW_DEFAULT_SIZE = 256;
constexpr std::uintptr_t PREVIEW_TIMER_ID = 1;
// Milliseconds between two preview ticks.
constexpr UINT PREVIEW_TICK_MS = 15;

extern const char* const SAVER_TITLE;
extern const char* const GUARD_NAME;
extern const char* const PREVIEW_CLASS_NAME;
extern const char* const CONTROLS_TEXT;
extern const char* const NO_PASSWORD_TEXT;

// Non-zero while the display belongs to the program; set to 0 by
// onSwitchOut, which the library may call from a thread of its own.
extern std::atomic<int> displayActive;
void onSwitchOut();

// The four requests; each returns the process exit code.
int runSaver(HINSTANCE instance, HINSTANCE previousInstance, HWND parentWindow);
int runPreview(HINSTANCE instance, HINSTANCE previousInstance, HWND parentWindow);
int showControlsMessage(HINSTANCE instance, HINSTANCE previousInstance, HWND parentWindow);
int showNoPasswordMessage(HINSTANCE instance, HINSTANCE previousInstance, HWND parentWindow);

LRESULT CALLBACK previewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Every run's way out: the scene emptied, the back buffer destroyed and,
// where the run holds one, the guard released. Returns result.
int endRun(HANDLE guard, int result);

// The saver inside a window that a Linux screensaver daemon hands over:
// the full-screen run's scene, with the given number of balls, on an area
// the window's size divided by hostedScale, paced at the retrace counter's
// 70 ticks a second, optionally with the frame rate in a corner. Returns
// 0 when the window goes or the process is asked to end, -1 when the run
// can't start or loses its display.
int runHostedSaver(HWND hostWindow, int balls, bool showFrameRate);

// The hosted run's start on a window of width x height: the back buffer at
// the window's size divided by the scale, the saver's scene on it, started
// and ticked once as the full-screen run does. Returns the scale, or 0
// when the back buffer can't be made.
int startHostedArea(int width, int height, int balls);

// The enlargement of the hosted run's area: the largest whole number s of
// at least 1 with width / s and height / s no smaller than the full-screen
// mode's 640 x 480.
int hostedScale(int width, int height);

// Ticks a second of the full-screen run's retrace counter.
constexpr int RETRACE_RATE = 70;
