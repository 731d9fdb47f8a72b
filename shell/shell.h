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
