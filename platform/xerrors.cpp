/*
 * Records X errors instead of letting Xlib exit; a trap's first sync flushes out earlier errors
 * before the code is cleared, its second collects the bracketed requests' own.
 */
#include "platform/xerrors.h"

namespace {

int lastErrorCode = 0;

int recordError(Display*, XErrorEvent* event)
{
    lastErrorCode = event->error_code;
    return 0;
}

}  // namespace

void installXErrorHandler()
{
    static bool installed = false;
    if (!installed) {
        XSetErrorHandler(recordError);
        installed = true;
    }
}

void beginXErrorTrap(Display* display)
{
    installXErrorHandler();
    XSync(display, False);
    lastErrorCode = 0;
}

bool endXErrorTrap(Display* display)
{
    XSync(display, False);
    return lastErrorCode == 0;
}
