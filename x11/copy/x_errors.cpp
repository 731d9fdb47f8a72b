// X errors trapped around requests that may fail: the copy's own, and the
// layer's for windows that someone else owns.

#include "x11/copy/x_errors.h"

namespace {

struct XErrorsState {
    int lastErrorCode = 0;
    bool installed = false;
};

XErrorsState state;

int recordError(Display*, XErrorEvent* event)
{
    state.lastErrorCode = event->error_code;
    return 0;
}

}  // namespace

void installXErrorHandler()
{
    if (!state.installed) {
        XSetErrorHandler(recordError);
        state.installed = true;
    }
}

void beginXErrorTrap(Display* display)
{
    installXErrorHandler();
    XSync(display, False);
    state.lastErrorCode = 0;
}

bool endXErrorTrap(Display* display)
{
    XSync(display, False);
    return state.lastErrorCode == 0;
}

bool readWindowAttributes(Display* display, Window window, XWindowAttributes* attributes)
{
    beginXErrorTrap(display);
    const Status status = XGetWindowAttributes(display, window, attributes);
    return endXErrorTrap(display) && status != 0;
}
