// Windows, messages, timers and painting on the layer's own X connection.

#include "platform/platform.h"

LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}
