// The preview inside a window of the host.

#include "scene/scene.h"
#include "shell/shell.h"

int runPreview(HINSTANCE, HINSTANCE, HWND)
{
    return 0;
}

LRESULT CALLBACK previewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}
