#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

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
// onSwitchOut, which Allegro may call from a thread of its own.
extern std::atomic<int> displayActive;
void onSwitchOut();

// The four requests; each returns the process exit code.
int runSaver(HINSTANCE instance, HINSTANCE previousInstance, HWND parentWindow);
int runPreview(HINSTANCE instance, HINSTANCE previousInstance, HWND parentWindow);
int showControlsMessage(HINSTANCE instance, HINSTANCE previousInstance, HWND parentWindow);
int showNoPasswordMessage(HINSTANCE instance, HINSTANCE previousInstance, HWND parentWindow);

LRESULT CALLBACK previewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The scene emptied and the back buffer destroyed: a run that starts its
// scene afresh (the hosted run on a new size) and every run's way out.
void dropScene();
// Every run's way out: the scene dropped and, where the run holds one, the
// guard released. Returns result.
int endRun(HANDLE guard, int result);

// What a Linux screensaver daemon's settings ask of the hosted run.
struct HostedSettings {
    // Balls at the start, 1 to MAX_BALLS.
    int balls = 10;
    // The enlargement, 1 to MAX_HOSTED_SCALE; 0 for hostedScale's choice.
    int scale = 0;
    // The frame rate in a corner.
    bool showFrameRate = false;
};

constexpr int MAX_HOSTED_SCALE = 8;

// The saver inside a window that a Linux screensaver daemon hands over:
// the full-screen run's scene, as the settings ask, on an area the
// window's size divided by the scale, paced at the retrace counter's 70
// ticks a second. Returns 0 when the window goes or the process is asked
// to end, -1 when the run can't start or go on.
int runHostedSaver(HWND hostWindow, const HostedSettings& settings);
struct HostedView;
// The same run on a view that the caller opened, seeded from hostWindow;
// the view is left open for the caller to close after 0 and abandon after
// -1, so that it can first read from the view how the run ended.
int runHostedScene(HostedView* view, HWND hostWindow, const HostedSettings& settings);

// The hosted run's start on a window of width x height: the back buffer at
// the window's size divided by the scale, the saver's scene on it seeded
// with seed, started and ticked once as the full-screen run does. Returns
// the scale, or 0 when the back buffer can't be made.
int startHostedArea(int width, int height, const HostedSettings& settings, unsigned seed);

// The enlargement of the hosted run's area when the settings leave it
// open: the largest whole number s of at least 1 with width / s and
// height / s no smaller than the full-screen mode's 640 x 480.
int hostedScale(int width, int height);

// The seed of a hosted run that starts at calendar time now in window:
// (now + 2654435761 x window) modulo 2^32. The daemons start one run per
// monitor in the same second; the window tells them apart (on Wayland the
// output, by hostOfOutput), and a run can still be replayed from its start
// time and its window.
unsigned hostedSeed(std::time_t now, HWND window);

// Ticks a second of the full-screen run's retrace counter.
constexpr int RETRACE_RATE = 70;
