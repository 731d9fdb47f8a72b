// The two message boxes, and the texts the user sees.

#include "shell/shell.h"

const char* const SAVER_TITLE = "Velmora";
const char* const GUARD_NAME = "Velmora";
const char* const PREVIEW_CLASS_NAME = "sspreview";
const char* const CONTROLS_TEXT = "Sipkami HORE a DOLE pridavajte alebo uberajte objekty";
const char* const NO_PASSWORD_TEXT = "Sorry, tento screensaver nepodporuje heslovanie";

int showControlsMessage(HINSTANCE, HINSTANCE, HWND parentWindow)
{
    MessageBoxA(parentWindow, CONTROLS_TEXT, SAVER_TITLE, MB_OK);
    return 0;
}

int showNoPasswordMessage(HINSTANCE, HINSTANCE, HWND parentWindow)
{
    MessageBoxA(parentWindow, NO_PASSWORD_TEXT, SAVER_TITLE, MB_OK);
    return 0;
}
