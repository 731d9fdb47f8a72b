// The layer's connection to the X server: a lost display, reading what
// the server sent.

#include "x11/x_connection.h"

#include "posix/posix_host.h"
#include "x11/x11_host.h"
#include "posix/termination.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

namespace {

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

void watchForLostDisplay()
{
    XSetIOErrorHandler(endForLostDisplay);
    // A write to a server that has gone would end the process with
    // SIGPIPE before Xlib could see the error; so it sees it.
    signal(SIGPIPE, SIG_IGN);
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
