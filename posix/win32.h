#pragma once

// The Win32 subset that the shell is written against, made real on POSIX:
// types, the entry, the message box, the single-instance guard, windows,
// messages, timers and painting. The X11 target gives all of it on Xlib;
// the Wayland target builds only the hosted run, which takes its types
// from here.

#include <cstdint>

// ---------------------------------------------------------------------------
// Types

struct InstanceTag;
typedef InstanceTag* HINSTANCE;
// Under X11 a window is named by its X window id; 0 is no window. The
// Wayland target has no windows of this kind: where the hosted run takes
// one, it is given an output (posix_host.h, hostOfOutput).
typedef unsigned long HWND;
typedef void* HANDLE;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef unsigned int UINT;
typedef unsigned long DWORD;
typedef int BOOL;
typedef std::uintptr_t WPARAM;
typedef std::intptr_t LPARAM;
typedef std::intptr_t LRESULT;
typedef void* HICON;
typedef void* HCURSOR;
typedef void* HBRUSH;
typedef void* HMENU;
typedef const void* LPVOID;
typedef void (*TIMERPROC)(HWND, UINT, std::uintptr_t, DWORD);
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);

struct DeviceContext;
typedef DeviceContext* HDC;

struct SECURITY_ATTRIBUTES;

struct RECT {
    long left;
    long top;
    long right;
    long bottom;
};

struct POINT {
    long x;
    long y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

// ---------------------------------------------------------------------------
// Constants. The values are the layer's own, except where the system fixes one.

// TRUE as Allegro has it (-1), so that either header may come first.
#ifndef TRUE
#define TRUE (-1)
#define FALSE 0
#endif

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;

constexpr UINT MB_OK = 0;
constexpr int IDOK = 1;

constexpr UINT WM_CREATE = 1;
constexpr UINT WM_DESTROY = 2;
constexpr UINT WM_PAINT = 3;
constexpr UINT WM_QUIT = 4;
constexpr UINT WM_TIMER = 5;

constexpr UINT CS_VREDRAW = 0x1;
constexpr UINT CS_HREDRAW = 0x2;

constexpr DWORD WS_CHILD = 0x40000000UL;

constexpr int SW_SHOW = 5;
constexpr int SW_SHOWDEFAULT = 10;

// Stand-ins for the resource ids of the stock icon and cursor.
#define IDI_APPLICATION (reinterpret_cast<LPCSTR>(32512))
#define IDC_ARROW (reinterpret_cast<LPCSTR>(32512))

#define WINAPI
#define CALLBACK

// ---------------------------------------------------------------------------
// The program's entry, defined by the shell and called by the layer's main()
// with what follows the program's name: the arguments joined by single blanks.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);

// The program's own thread has no active window: always 0.
HWND GetActiveWindow();

// The whole command line: the program's name, quoted, then the arguments
// joined by single blanks, as the entry gave them to WinMain.
LPSTR GetCommandLineA();

// A modal box with the text, the title and one OK button, transient for the
// owner where one is given. Without a display it writes both to stderr.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// The single-instance guard: an advisory lock on a file named after the
// guard in the user's runtime directory. The lock goes with the process, so
// a run that crashed never blocks the next one. Returns a handle, or null
// when the lock file can't be opened safely; when another process holds the
// lock, a handle that does not own it and ERROR_ALREADY_EXISTS.
HANDLE CreateMutexA(SECURITY_ATTRIBUTES* attributes, BOOL initialOwner, LPCSTR name);
DWORD GetLastError();
BOOL ReleaseMutex(HANDLE mutex);
BOOL CloseHandle(HANDLE object);

// ---------------------------------------------------------------------------
// Windows, messages, timers and painting, on the layer's own X connection.

HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
unsigned short RegisterClassA(const WNDCLASSA* windowClass);
// False when the window names no window (or no display can be opened).
BOOL GetClientRect(HWND window, RECT* rect);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Whether the window exists: one of ours that is not being destroyed, or
// any window on the display.
BOOL IsWindow(HWND window);
// Destroys one of our windows; its WM_DESTROY comes through the loop.
BOOL DestroyWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
// Returns 0 on the quit message, -1 when the display is gone or nothing
// could ever arrive, and 1 otherwise.
BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);
// Without a window (0), a timer of the thread's own, with a new id, whose
// WM_TIMER has no window.
std::uintptr_t SetTimer(HWND window, std::uintptr_t id, UINT milliseconds, TIMERPROC callback);
BOOL KillTimer(HWND window, std::uintptr_t id);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
void PostQuitMessage(int exitCode);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
