// The layer's connection to the X server: errors trapped around requests,
// a lost display, reading what the server sent.

#include "platform/x_connection.h"

#include "platform/posix_host.h"
#include "platform/termination.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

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

// Xlib ends the process once this returns, with 1; a lost display is a
// failure of the run like any other, -1, with its reason. Only what is
// safe in any state of the program.
int endForLostDisplay(Display*)
{
    static const char reason[] = ": lost the X display\n";
    // One line assembled by hand: nothing that formats is safe here.
    char line[128];
    std::size_t length = 0;
    for (const char* c = program_invocation_short_name; *c && length < sizeof line - sizeof reason; ++c) {
        line[length++] = *c;
    }
    for (const char c : reason) {
        line[length++] = c;
    }
    const ssize_t written = write(STDERR_FILENO, line, length - 1);
    static_cast<void>(written);
    _exit(255);
}

}  // namespace

void installXErrorHandler()
{
    if (!state.installed) {
        XSetErrorHandler(recordError);
        state.installed = true;
    }
}

void watchForLostDisplay()
{
    XSetIOErrorHandler(endForLostDisplay);
    // A write to a server that has gone would end the process with
    // SIGPIPE before Xlib could see the error; so it sees it.
    signal(SIGPIPE, SIG_IGN);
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

bool readFromServer(Display* display)
{
    pollfd watch = {ConnectionNumber(display), POLLIN, 0};
    if (poll(&watch, 1, 0) > 0) {
        if (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            return false;
        }
        char byte;
        if (recv(watch.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
            return false;
        }
        XEventsQueued(display, QueuedAfterReading);
    }
    return true;
}

bool waitForServer(Display* display, const std::chrono::steady_clock::time_point* deadline)
{
    timespec timeout = {0, 0};
    if (deadline) {
        const auto left = *deadline - std::chrono::steady_clock::now();
        const long long nanoseconds = std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
        timeout = {static_cast<time_t>(nanoseconds / 1000000000), static_cast<long>(nanoseconds % 1000000000)};
    }
    pollfd watch[2] = {{ConnectionNumber(display), POLLIN, 0}, {terminationFd(), POLLIN, 0}};
    const int ready = ppoll(watch, terminationFd() >= 0 ? 2 : 1, deadline ? &timeout : nullptr, nullptr);
    return ready > 0 && watch[0].revents != 0;
}
