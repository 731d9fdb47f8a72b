// velmora-wayland: the saver on Wayland compositors with layer-shell, for
// an idle daemon (swayidle, hypridle) or a person to start. Every output
// is covered by the hosted run's scene at that output's size, with balls
// of its own, until a key, a button, a scroll, a touch or a pointer motion.
//
//   velmora-wayland [--count N] [--scale N] [--fps]
//
// The scene is one a process (theBalls, backBuffer), so the session runs
// one process a output: itself again, as velmora-wayland --output-id ID,
// where ID is the compositor's name of the output's global. The session
// starts one for each output there is and each that comes, stops the one
// of an output that goes, and ends them all together: when one of them
// has seen input (it ends with 0), when the session is asked to end, or
// when the compositor has gone. One session a Wayland display: a second
// ends at once with 0.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "posix/termination.h"
#include "shell/hosted_options.h"
#include "shell/shell.h"
#include "wayland/globals.h"
#include "wayland/output_view.h"

namespace {

constexpr char USAGE[] = "[--count N] [--scale N] [--fps]";

// How an output's process tells the session how it ended, beside 0 (input
// or a request to end) and 255 (a failure it has said).
constexpr int OUTPUT_GONE_STATUS = 3;
constexpr int LOST_STATUS = 4;

// How long an output's process may take to end when asked: checks 2 ms
// apart, counted rather than timed.
constexpr int END_CHECKS = 1000;

struct Options {
    HostedSettings run;
    // Only on the one output with this global name (an output's process).
    long outputId = -1;
};

int refuse(const char* problem, const char* what = nullptr)
{
    return refuseCommandLine(USAGE, problem, what);
}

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
            *status = refuse(problem, what);
            return false;
        case OptionRead::NotASetting:
            break;
        }
        const char* name = optionName(argv[i]);
        if (name && std::strcmp(name, "output-id") == 0) {
            int value = 0;
            if (i + 1 >= argc || !readSetting(argv[i + 1], 0, 0x7fffffff, &value)) {
                *status = refuse("--output-id takes the number of an output's global, not", i + 1 < argc ? argv[i + 1] : "");
                return false;
            }
            options->outputId = value;
            ++i;
            continue;
        }
        *status = refuse(name ? "unknown option" : "unexpected argument", argv[i]);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// One output's process.

int runOnOutput(const Options& options)
{
    int result = -1;
    try {
        result = runHostedSaver(static_cast<HWND>(options.outputId), options.run);
    } catch (const std::bad_alloc&) {
        reportFailure("out of memory");
    }
    switch (outputViewEnding()) {
    case OutputEnding::Input:
        return 0;
    case OutputEnding::OutputGone:
        return OUTPUT_GONE_STATUS;
    case OutputEnding::Lost:
        return LOST_STATUS;
    case OutputEnding::None:
        break;
    }
    return result == 0 ? 0 : 255;
}

// ---------------------------------------------------------------------------
// The session.

struct Child {
    pid_t pid;
    int pidfd;
    // Its output went: its end is no reason to end the rest.
    bool outputGone;
};

class Session {
public:
    Session(int argc, char** argv) : argv_(argv, argv + argc) {}
    ~Session() { endAll(); }

    int run(WaylandGlobals& g);

private:
    void start(std::uint32_t output);
    // Handles the end of the output's process; false when that ends the
    // session, with its status in *status.
    bool ended(std::uint32_t output, int* status);
    void endAll();

    std::vector<std::string> argv_;
    std::map<std::uint32_t, Child> children_;
};

void Session::start(std::uint32_t output)
{
    // The same program on one output, with the same settings.
    std::vector<std::string> args = {argv_[0], "--output-id", std::to_string(output)};
    args.insert(args.end(), argv_.begin() + 1, argv_.end());
    std::vector<char*> pointers;
    pointers.reserve(args.size() + 1);
    for (std::string& arg : args) {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    const pid_t session = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        reportFailure("cannot start the process for output %u: %s", output, std::strerror(errno));
        return;
    }
    if (pid == 0) {
        // A session that is killed takes its outputs' processes along.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != session) {
            _exit(0);
        }
        execv("/proc/self/exe", pointers.data());
        reportFailure("cannot run itself for output %u: %s", output, std::strerror(errno));
        _exit(255);
    }
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    children_[output] = Child{pid, pidfd, false};
}

bool Session::ended(std::uint32_t output, int* status)
{
    Child child = children_[output];
    children_.erase(output);
    int raw = 0;
    waitpid(child.pid, &raw, 0);
    if (child.pidfd >= 0) {
        close(child.pidfd);
    }
    const int code = WIFEXITED(raw) ? WEXITSTATUS(raw) : 255;
    if (child.outputGone || code == OUTPUT_GONE_STATUS) {
        return true;
    }
    if (WIFSIGNALED(raw)) {
        // It could not say why itself.
        reportFailure("the process for output %u ended with signal %d", output, WTERMSIG(raw));
    }
    if (code == LOST_STATUS) {
        reportFailure("lost the Wayland display: the compositor has gone");
        *status = 255;
        return false;
    }
    // Input on one output ends them all; so does a failure, which that
    // process has said.
    *status = code == 0 ? 0 : 255;
    return false;
}

void Session::endAll()
{
    for (auto& entry : children_) {
        kill(entry.second.pid, SIGTERM);
    }
    int checks = END_CHECKS;
    for (auto& entry : children_) {
        Child& child = entry.second;
        int raw = 0;
        while (waitpid(child.pid, &raw, WNOHANG) == 0) {
            if (--checks <= 0) {
                kill(child.pid, SIGKILL);
                waitpid(child.pid, &raw, 0);
                break;
            }
            usleep(2000);
        }
        if (child.pidfd >= 0) {
            close(child.pidfd);
        }
    }
    children_.clear();
}

int Session::run(WaylandGlobals& g)
{
    for (;;) {
        for (const std::uint32_t output : g.outputsAdded) {
            start(output);
        }
        g.outputsAdded.clear();
        for (const std::uint32_t output : g.outputsRemoved) {
            auto found = children_.find(output);
            if (found != children_.end()) {
                found->second.outputGone = true;
                kill(found->second.pid, SIGTERM);
            }
        }
        g.outputsRemoved.clear();
        if (terminationRequested()) {
            return 0;
        }
        std::vector<int> fds;
        std::vector<std::uint32_t> outputs;
        for (const auto& entry : children_) {
            if (entry.second.pidfd >= 0) {
                fds.push_back(entry.second.pidfd);
                outputs.push_back(entry.first);
            }
        }
        std::unique_ptr<bool[]> ready(new bool[fds.size() + 1]());
        const bool alive = waitForCompositor(g, -1, fds.data(), static_cast<int>(fds.size()), ready.get());
        for (std::size_t i = 0; i < fds.size(); ++i) {
            int status = 0;
            if (ready[i] && !ended(outputs[i], &status)) {
                return status;
            }
        }
        if (!alive) {
            reportFailure("lost the Wayland display: the compositor has gone");
            return 255;
        }
    }
}

// The guard's name for this Wayland display: a name, not a path.
std::string guardName()
{
    std::string name = "velmora-wayland-";
    for (const char* c = std::getenv("WAYLAND_DISPLAY"); c && *c; ++c) {
        name += *c == '/' ? '_' : *c;
    }
    return name;
}

int runSession(int argc, char** argv)
{
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (!display || !*display) {
        reportFailure("no Wayland display: WAYLAND_DISPLAY is not set");
        return 255;
    }
    HANDLE guard = CreateMutexA(nullptr, TRUE, guardName().c_str());
    if (!guard) {
        reportFailure("cannot take the guard in the runtime directory");
        return 255;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // Idle daemons can fire twice: the one there is goes on.
        CloseHandle(guard);
        return 0;
    }
    WaylandGlobals globals;
    const char* whyNot = "";
    int status = 255;
    if (!connectToCompositor(globals, &whyNot)) {
        reportFailure("%s", whyNot);
    } else {
        Session session(argc, argv);
        status = session.run(globals);
    }
    ReleaseMutex(guard);
    CloseHandle(guard);
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    watchForTermination();
    Options options;
    int status = 0;
    if (!readOptions(argc, argv, &options, &status)) {
        return status;
    }
    try {
        return options.outputId >= 0 ? runOnOutput(options) : runSession(argc, argv);
    } catch (const std::bad_alloc&) {
        reportFailure("out of memory");
        return 255;
    }
}
