/*
 * Records X errors instead of letting Xlib exit, and reads waiting events without blocking. A trap
 * syncs at both ends, so its result covers just the requests between.
 */
#include "platform/x_connection.h"

#include <poll.h>
#include <sys/socket.h>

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

bool readFromServer(Display* display)
{
    pollfd watch = {ConnectionNumber(display), POLLIN, 0};
    if (poll(&watch, 1, 0) > 0) {
        if (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            return false;
        }
        char byte;
        // Peeking leaves the byte for Xlib. A result of 0 means that the server closed the
        // connection, where Xlib's own read would end the process.
        if (recv(watch.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
            return false;
        }
        XEventsQueued(display, QueuedAfterReading);
    }
    return true;
}
