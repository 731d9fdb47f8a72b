// The two message boxes, and the texts the user sees.

#include "shell/shell.h"

const char* const SAVER_TITLE = "Velmora";
const char* const GUARD_NAME = "Velmora";
const char* const PREVIEW_CLASS_NAME = "sspreview";
const char* const CONTROLS_TEXT = "Sipkami HORE a DOLE pridavajte alebo uberajte objekty";
const char* const NO_PASSWORD_TEXT = "Sorry, tento screensaver nepodporuje heslovanie";

namespace {

// A box owned by a number that names no window would not show at all:
// it shows without an owner then.
void showBox(HWND parentWindow, const char* text)
{
    MessageBoxA(IsWindow(parentWindow) ? parentWindow : 0, text, SAVER_TITLE, MB_OK);
}

}  // namespace

int showControlsMessage(HINSTANCE, HINSTANCE, HWND parentWindow)
{
    showBox(parentWindow, CONTROLS_TEXT);
    return 0;
}

int showNoPasswordMessage(HINSTANCE, HINSTANCE, HWND parentWindow)
{
    showBox(parentWindow, NO_PASSWORD_TEXT);
    return 0;
}
