// velmora-wayland: the saver on Wayland compositors with layer-shell, for
// an idle daemon (swayidle, hypridle) or a person to start. Every output
// is covered by the hosted run's scene at that output's size, with balls
// of its own, until a key, a button, a scroll, a touch or a pointer motion.
//
//   velmora-wayland [--count N] [--scale N] [--fps] [-f | --daemonize]
//
// The session (session.h) runs one process an output: this program again,
// which knows itself as an output's process by what the session hands it
// (channel.h), never by anything on a command line. With --daemonize the
// command returns once every output shows the saver and leaves it
// running, so that an idle daemon that waits for its commands goes on to
// its next (a locker's timeout, before-sleep) while the saver shows.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "posix/termination.h"
#include "shell/hosted_options.h"
#include "shell/shell.h"
#include "wayland/channel.h"
#include "wayland/globals.h"
#include "wayland/output_view.h"
#include "wayland/session.h"

namespace {

constexpr char USAGE[] = "[--count N] [--scale N] [--fps] [-f | --daemonize]";

struct Options {
    HostedSettings run;
    bool daemonize = false;
};

// False on a bad command line, after saying why, with its status.
bool readOptions(int argc, char** argv, Options* options, int* status)
{
    for (int i = 1; i < argc; ++i) {
        const char* problem = nullptr;
        const char* what = nullptr;
        switch (readHostedOption(argc, argv, &i, &options->run, &problem, &what)) {
        case OptionRead::Taken:
            continue;
        case OptionRead::Refused:
            *status = refuseCommandLine(USAGE, problem, what);
            return false;
        case OptionRead::NotASetting:
            break;
        }
        const char* name = optionName(argv[i]);
        if (name && (std::strcmp(argv[i], "-f") == 0 || std::strcmp(name, "daemonize") == 0)) {
            options->daemonize = true;
            continue;
        }
        *status = refuseCommandLine(USAGE, name ? "unknown option" : "unexpected argument", argv[i]);
        return false;
    }
    return true;
}

// Descriptors 0 to 2 closed at the start would be the first the program
// opens, and a failure's line would go into the compositor's socket.
void keepStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            // The lowest free descriptor: this one.
            open("/dev/null", O_RDWR);
        }
    }
}

// ---------------------------------------------------------------------------
// One output's process.

void sayToSession(const char* line)
{
    tellSession(OutputNews::Failed, line);
}

int runOnOutput(OutputGlobalName output, const HostedSettings& settings)
{
    // Its name where ps and top show it, rather than the exe that started it.
    prctl(PR_SET_NAME, "velmora-wayland");
    reportFailuresTo(sayToSession);
    OutputRunEnd end;
    try {
        end = runOnOutputView(output, settings);
    } catch (const std::bad_alloc&) {
        reportFailure("out of memory");
    }
    switch (end.ending) {
    case OutputEnding::PersonsInput:
        tellSession(OutputNews::PersonsInput);
        return 0;
    case OutputEnding::AskedToEnd:
        tellSession(OutputNews::AskedToEnd);
        return 0;
    case OutputEnding::OutputGone:
        tellSession(OutputNews::OutputGone);
        return 0;
    case OutputEnding::ConnectionLost:
        tellSession(OutputNews::ConnectionLost, end.loss.c_str());
        return 255;
    case OutputEnding::Failed:
        break;
    }
    // It has said why.
    return 255;
}

// ---------------------------------------------------------------------------
// --daemonize: the command's process waits for the word that every output
// shows the saver, which goes on in a process of its own; if that process
// ends first, its status is the command's.

int daemonize(int* readyFd)
{
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC) != 0) {
        reportFailure("cannot start in the background: %s", std::strerror(errno));
        return 255;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        reportFailure("cannot start in the background: %s", std::strerror(errno));
        return 255;
    }
    if (pid == 0) {
        close(pipe[0]);
        // Its requests to end are its own from now on.
        watchForTerminationAfresh();
        // Out of the daemon's session: no terminal's hang-up reaches it.
        setsid();
        *readyFd = pipe[1];
        return -1;
    }
    close(pipe[1]);
    for (;;) {
        pollfd watch[2] = {{pipe[0], POLLIN, 0}, {terminationFd(), POLLIN, 0}};
        poll(watch, 2, -1);
        int raw = 0;
        if (terminationRequested()) {
            // Asked to end before it showed: the saver ends too.
            kill(pid, SIGTERM);
            waitpid(pid, &raw, 0);
            return WIFEXITED(raw) ? WEXITSTATUS(raw) : 255;
        }
        char byte = 0;
        const ssize_t got = watch[0].revents ? read(pipe[0], &byte, 1) : -1;
        if (got == 1) {
            return 0;
        }
        if (got == 0) {
            // A status says it all (a failure said its line); a signal
            // said nothing, and is said here.
            waitpid(pid, &raw, 0);
            if (WIFSIGNALED(raw)) {
                reportFailure("the saver ended with signal %d (%s) before it showed", WTERMSIG(raw),
                              strsignal(WTERMSIG(raw)));
                return 255;
            }
            return WIFEXITED(raw) ? WEXITSTATUS(raw) : 255;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    keepStandardDescriptors();
    keepWaylandLogQuiet();
    watchForTermination();
    // A reader of its standard error that has gone costs only that line.
    signal(SIGPIPE, SIG_IGN);
    OutputGlobalName output = 0;
    const Role role = outputRole(&output);
    Options options;
    int status = 0;
    if (!readOptions(argc, argv, &options, &status)) {
        return status;
    }
    if (role == Role::Impostor) {
        return refuseCommandLine(USAGE, "VELMORA_WAYLAND_OUTPUT is velmora-wayland's own; unset it");
    }
    try {
        if (role == Role::Output) {
            return runOnOutput(output, options.run);
        }
        int readyFd = -1;
        if (options.daemonize) {
            status = daemonize(&readyFd);
            if (status >= 0) {
                return status;
            }
        }
        return runSession(argc, argv, readyFd);
    } catch (const std::bad_alloc&) {
        reportFailure("out of memory");
        return 255;
    }
}
