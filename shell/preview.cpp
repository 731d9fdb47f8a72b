// The preview: two balls inside a window of the host, driven by a window
// timer through the window system's message loop.

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "scene/scene.h"
#include "shell/shell.h"
#include "shell/window_number.h"

namespace {

// Milliseconds between two looks at whether the host is still there.
constexpr UINT HOST_CHECK_MS = 150;

}  // namespace

int runPreview(HINSTANCE instance, HINSTANCE previousInstance, HWND parentWindow)
{
    if (!previousInstance) {
        WNDCLASSA windowClass;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = previewWindowProc;
        windowClass.cbClsExtra = 0;
        windowClass.cbWndExtra = 0;
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.hbrBackground = nullptr;
        windowClass.lpszMenuName = nullptr;
        windowClass.lpszClassName = PREVIEW_CLASS_NAME;
        RegisterClassA(&windowClass);
    }

    int width = PREVIEW_DEFAULT_SIZE;
    int height = PREVIEW_DEFAULT_SIZE;
    if (parentWindow) {
        RECT area;
        // A number that names no window has no size to make a bitmap from.
        if (!GetClientRect(parentWindow, &area)) {
            // As the request gave it: the reading keeps the sign.
            reportFailure("window %ld names no window on the display (or there is no display)",
                          numberOfWindow(parentWindow));
            return -1;
        }
        width = static_cast<int>(area.right);
        height = static_cast<int>(area.bottom);
    }

    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(COLOUR_DEPTH);
    set_gdi_color_format();

    backBuffer = create_bitmap(width, height);
    // The scene draws into the back buffer from its first step on.
    if (!backBuffer) {
        reportFailure("out of memory for the back buffer");
        return -1;
    }
    startPreviewScene();
    tickScene();

    HWND window = CreateWindowExA(0, PREVIEW_CLASS_NAME, "", WS_CHILD, 0, 0, width, height, parentWindow, nullptr,
                                  instance, nullptr);
    // Without a window no message would ever come to end the loop: no
    // parent given, or the host gone before the window could be made.
    if (!window) {
        if (parentWindow) {
            reportFailure("cannot make the preview's window inside window %ld", numberOfWindow(parentWindow));
        } else {
            reportFailure("no window to draw in: the preview needs its host's window id, as /p ID");
        }
        return endRun(nullptr, -1);
    }
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);

    // A host normally takes the preview's window along when it goes, and
    // the window's WM_DESTROY ends the loop. One that went while the
    // preview was being made can leave the window behind, or take it
    // without that message: a timer of the thread's own, not the window's,
    // looks whether both are still there.
    const std::uintptr_t hostCheck = SetTimer(0, 0, HOST_CHECK_MS, nullptr);
    MSG message;
    BOOL fetched;
    bool windowGone = false;
    while ((fetched = GetMessageA(&message, 0, 0, 0)) > 0) {
        if (message.hwnd == 0 && message.message == WM_TIMER && message.wParam == hostCheck) {
            if (!IsWindow(window)) {
                windowGone = true;
                break;
            }
            if (parentWindow && !IsWindow(parentWindow)) {
                DestroyWindow(window);
            }
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    if (hostCheck) {
        KillTimer(0, hostCheck);
    }
    // The quit message carries the result; a lost display ends the run too.
    int result = -1;
    if (windowGone) {
        result = 0;
    } else if (fetched == 0) {
        result = static_cast<int>(message.wParam);
    }
    return endRun(nullptr, result);
}

LRESULT CALLBACK previewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        SetTimer(window, PREVIEW_TIMER_ID, PREVIEW_TICK_MS, nullptr);
        return 0;
    case WM_TIMER:
        tickScene();
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        drawScene();
        set_palette_to_hdc(dc, default_palette);
        draw_to_hdc(dc, backBuffer, 0, 0);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY:
        KillTimer(window, PREVIEW_TIMER_ID);
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
