// The session of velmora-wayland: one process an output, started, watched
// and ended together. The session says the one line of a failure, whoever
// met it: an output's process sends its line here (channel.h), and only
// the first that decides the end is said.
//
// Its outputs' processes are watched through SIGCHLD, which is blocked
// except while the session sleeps, so that any number of them, on any
// kernel, wake it when they end.

#include "wayland/session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <wayland-client.h>

#include "posix/posix_host.h"
#include "posix/termination.h"
#include "wayland/channel.h"
#include "wayland/display_guard.h"
#include "wayland/globals.h"

namespace {

// How long the outputs' processes have to end when asked, in all; then
// they are killed. Well within the second a request to end may take.
constexpr int END_WAIT_MS = 500;
// How long a process's lost connection may take to show on the session's
// own, when the compositor went for both.
constexpr int LOSS_WAIT_MS = 300;

void noteChild(int) {}

struct Child {
    pid_t pid = 0;
    bool shown = false;
    // Its output went: its end is no reason to end the rest.
    bool outputGone = false;
    // What it said it ended on, if it said.
    bool ended = false;
};

class Session {
public:
    Session(int argc, char** argv, int readyFd) : argv_(argv, argv + argc), readyFd_(readyFd) {}
    ~Session() { endAll(); }

    int run(WaylandGlobals& g, const DisplayGuard& guard);

private:
    void start(std::uint32_t output);
    void hear(WaylandGlobals& g, const News& news);
    void reap();
    void endAll();
    void tellReady();
    // The end is decided by the first that comes: a status, and a line.
    void decide(int status, const std::string& line = std::string())
    {
        if (status_ < 0) {
            status_ = status;
            line_ = line;
        }
    }

    std::vector<std::string> argv_;
    int readyFd_;
    SessionChannel channel_;
    std::map<std::uint32_t, Child> children_;
    int status_ = -1;
    std::string line_;
    sigset_t unblocked_;
};

void Session::start(std::uint32_t output)
{
    // The same program on one output, with the same settings.
    std::vector<char*> pointers;
    pointers.reserve(argv_.size() + 1);
    for (std::string& arg : argv_) {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    const pid_t session = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        decide(255, "cannot start the process for output " + std::to_string(output) + ": " + std::strerror(errno));
        return;
    }
    if (pid == 0) {
        // A session that is killed takes its outputs' processes along.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != session) {
            _exit(0);
        }
        sigprocmask(SIG_SETMASK, &unblocked_, nullptr);
        if (channel_.handDown(output)) {
            execv("/proc/self/exe", pointers.data());
        }
        // Said by the session, as an output's process would have it said.
        char line[256];
        std::snprintf(line, sizeof line, "cannot run itself for output %u: %s", output, std::strerror(errno));
        channel_.tellFailure(output, line);
        _exit(255);
    }
    children_[output] = Child{pid, false, false, false};
}

void Session::hear(WaylandGlobals& g, const News& news)
{
    auto found = children_.find(news.output);
    Child* child = found == children_.end() ? nullptr : &found->second;
    // The process of an output that went was asked to end: how it ended
    // decides nothing for the rest.
    if (child && child->outputGone && news.kind != OutputNews::Shown) {
        child->ended = true;
        return;
    }
    switch (news.kind) {
    case OutputNews::Shown:
        if (child) {
            child->shown = true;
        }
        break;
    case OutputNews::PersonsInput:
    case OutputNews::AskedToEnd:
        if (child) {
            child->ended = true;
        }
        decide(0);
        break;
    case OutputNews::OutputGone:
        if (child) {
            child->ended = child->outputGone = true;
        }
        break;
    case OutputNews::Failed:
        if (child) {
            child->ended = true;
        }
        decide(255, news.text);
        break;
    case OutputNews::ConnectionLost: {
        if (child) {
            child->ended = true;
        }
        // The compositor gone shows on the session's connection too, a
        // moment later at most: then that is said, once for all.
        pollfd own = {wl_display_get_fd(g.display), POLLIN, 0};
        const bool gone = poll(&own, 1, LOSS_WAIT_MS) > 0 && (own.revents & (POLLHUP | POLLERR));
        decide(255, gone ? "lost the Wayland display: the compositor has gone"
                         : "the connection of the process for output " + std::to_string(news.output) +
                               " failed: " + news.text);
        break;
    }
    }
}

void Session::reap()
{
    for (;;) {
        int raw = 0;
        const pid_t pid = waitpid(-1, &raw, WNOHANG);
        if (pid <= 0) {
            return;
        }
        for (auto it = children_.begin(); it != children_.end(); ++it) {
            if (it->second.pid != pid) {
                continue;
            }
            const std::uint32_t output = it->first;
            const Child child = it->second;
            children_.erase(it);
            if (child.outputGone || child.ended) {
                break;
            }
            // It said nothing of its end.
            if (WIFSIGNALED(raw)) {
                decide(255, "the process for output " + std::to_string(output) + " ended with signal " +
                                std::to_string(WTERMSIG(raw)) + " (" + strsignal(WTERMSIG(raw)) + ")");
            } else if (WEXITSTATUS(raw) != 0) {
                decide(255, "the process for output " + std::to_string(output) + " ended with status " +
                                std::to_string(WEXITSTATUS(raw)));
            } else {
                decide(0);
            }
            break;
        }
    }
}

void Session::endAll()
{
    for (auto& entry : children_) {
        kill(entry.second.pid, SIGTERM);
    }
    // Counted in waits of 2 ms rather than timed.
    for (int waited = 0; !children_.empty(); waited += 2) {
        for (auto it = children_.begin(); it != children_.end();) {
            int raw = 0;
            if (waitpid(it->second.pid, &raw, WNOHANG) != 0) {
                it = children_.erase(it);
            } else {
                ++it;
            }
        }
        if (children_.empty()) {
            break;
        }
        if (waited >= END_WAIT_MS) {
            for (auto& entry : children_) {
                kill(entry.second.pid, SIGKILL);
                int raw = 0;
                waitpid(entry.second.pid, &raw, 0);
            }
            children_.clear();
            break;
        }
        usleep(2000);
    }
}

void Session::tellReady()
{
    if (readyFd_ < 0) {
        return;
    }
    for (const auto& entry : children_) {
        if (!entry.second.shown && !entry.second.ended) {
            return;
        }
    }
    const char ready = 'r';
    const ssize_t written = write(readyFd_, &ready, 1);
    static_cast<void>(written);
    close(readyFd_);
    readyFd_ = -1;
}

int Session::run(WaylandGlobals& g, const DisplayGuard& guard)
{
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGCHLD);
    sigprocmask(SIG_BLOCK, &blocked, &unblocked_);
    sigdelset(&unblocked_, SIGCHLD);
    struct sigaction action = {};
    action.sa_handler = noteChild;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_NOCLDSTOP;
    sigaction(SIGCHLD, &action, nullptr);
    if (!channel_.open()) {
        reportFailure("cannot make the sockets to the outputs' processes: %s", std::strerror(errno));
        return 255;
    }
    while (status_ < 0) {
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
            decide(0);
            break;
        }
        tellReady();
        if (status_ >= 0) {
            break;
        }
        // The session's own connection first: where it went, that is the
        // news, whatever the outputs' processes met on theirs.
        if (!waitForCompositor(g, -1, channel_.fd(), &unblocked_)) {
            decide(255, std::string("lost the Wayland display: ") + connectionError(g));
        }
        guard.answer();
        for (News news; channel_.read(&news);) {
            hear(g, news);
        }
        reap();
    }
    endAll();
    // Their last news, said before they went, may decide nothing now.
    if (status_ != 0 && !line_.empty()) {
        reportFailure("%s", line_.c_str());
    }
    return status_;
}

}  // namespace

int runSession(int argc, char** argv, int readyFd)
{
    const char* whyNot = "";
    WaylandGlobals globals;
    switch (connectToCompositor(globals, &whyNot)) {
    case Connection::Made:
        break;
    case Connection::Refused:
        reportFailure("%s", whyNot);
        return 255;
    case Connection::Interrupted:
        return 0;
    }
    // One session a compositor, however its socket is reached; none for a
    // display that never answered.
    DisplayGuard guard;
    std::string whyNotGuarded;
    switch (guard.take(globals.socketPath, &whyNotGuarded)) {
    case GuardTaken::Taken:
        break;
    case GuardTaken::Held:
        // Idle daemons can fire twice: the one there is goes on.
        return 0;
    case GuardTaken::Failed:
        reportFailure("%s", whyNotGuarded.c_str());
        return 255;
    }
    Session session(argc, argv, readyFd);
    return session.run(globals, guard);
}
