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
#include <sys/timerfd.h>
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
#include "wayland/seat_input.h"

namespace {

// How long the outputs' processes have to end when asked, in all; then
// they are killed. Well within the second a request to end may take.
constexpr int END_WAIT_MS = 500;
// How long a process's lost connection may take to show on the session's
// own, when the compositor went for both.
constexpr int LOSS_WAIT_MS = 300;
// How long the compositor's `resumed` is weighed before it is taken for a
// person's: the outputs' processes' news of the same moment (their input,
// where their focus went) come in meanwhile, on a loaded machine too. Well
// within the second that an input may take to end the saver.
constexpr int WEIGH_MS = 300;

void noteChild(int) {}

struct Child {
    pid_t pid = 0;
    bool shown = false;
    // Its output went: its end is no reason to end the rest.
    bool outputGone = false;
    // What it said it ended on, if it said.
    bool ended = false;
    // Its surface has the pointer's or the keyboard's focus.
    bool pointerFocus = false;
    bool keyboardFocus = false;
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
    void weigh(SeatInput& seat);
    int weighLeftMs() const;
    bool seesEveryDevice(const SeatInput& seat) const;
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
    // A kernel timer, whatever the process's clock: armed while a
    // `resumed` is weighed.
    int weighTimer_ = -1;
    bool weighing_ = false;
    // The seat's devices while a `resumed` is weighed: one that went
    // meanwhile (a virtual keyboard that typed its key and went) is
    // weighed still.
    bool weighedPointer_ = false;
    bool weighedKeyboard_ = false;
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
    children_[output] = Child{pid};
}

void Session::hear(WaylandGlobals& g, const News& news)
{
    auto found = children_.find(news.output);
    Child* child = found == children_.end() ? nullptr : &found->second;
    // Where its focus went decides nothing of the end, whatever it met.
    if (news.kind == OutputNews::PointerIn || news.kind == OutputNews::PointerOut) {
        if (child) {
            child->pointerFocus = news.kind == OutputNews::PointerIn;
        }
        return;
    }
    if (news.kind == OutputNews::KeyboardIn || news.kind == OutputNews::KeyboardOut) {
        if (child) {
            child->keyboardFocus = news.kind == OutputNews::KeyboardIn;
        }
        return;
    }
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
    case OutputNews::PointerIn:
    case OutputNews::PointerOut:
    case OutputNews::KeyboardIn:
    case OutputNews::KeyboardOut:
        // Heard above.
        break;
    }
}

// Whether every device of the seat has its focus on one of the outputs'
// surfaces, and the pointer's own motion comes apart: then a person's
// input reaches an output's process as input of its own, and a `resumed`
// that none of them matched was the compositor's doing (sway's for a
// `cursor set` or a reload). Elsewhere, as with a key at a lock or a click
// where the pointer never entered, the compositor's word is all there is.
bool Session::seesEveryDevice(const SeatInput& seat) const
{
    if (!seat.relative()) {
        return false;
    }
    bool pointer = !weighedPointer_;
    bool keyboard = !weighedKeyboard_;
    for (const auto& entry : children_) {
        pointer = pointer || entry.second.pointerFocus;
        keyboard = keyboard || entry.second.keyboardFocus;
    }
    return pointer && keyboard;
}

// How long the session may sleep: until the weighing ends, while it runs.
int Session::weighLeftMs() const
{
    itimerspec left = {};
    if (!weighing_ || timerfd_gettime(weighTimer_, &left) != 0) {
        return -1;
    }
    // Rounded up, so that the wake finds the timer expired; an expired one
    // is read at once.
    return static_cast<int>(left.it_value.tv_sec * 1000 + (left.it_value.tv_nsec + 999999L) / 1000000L);
}

// A `resumed` is weighed, then taken for a person's input unless every
// device was seen. It comes only once the seat has been idle, as the
// outputs' processes wait for before they show: the session asked first,
// so the seat is idle for it no later than for them.
void Session::weigh(SeatInput& seat)
{
    if (seat.resumed) {
        seat.resumed = false;
        // Without a timer to weigh it by, the compositor's word is taken.
        if (weighTimer_ < 0) {
            decide(0);
            return;
        }
        if (!children_.empty() && !weighing_) {
            itimerspec limit = {};
            limit.it_value.tv_sec = WEIGH_MS / 1000;
            limit.it_value.tv_nsec = static_cast<long>(WEIGH_MS % 1000) * 1000000L;
            timerfd_settime(weighTimer_, 0, &limit, nullptr);
            weighing_ = true;
            weighedPointer_ = weighedKeyboard_ = false;
        }
    }
    weighedPointer_ = weighedPointer_ || seat.pointer;
    weighedKeyboard_ = weighedKeyboard_ || seat.keyboard;
    std::uint64_t expired = 0;
    if (!weighing_ || read(weighTimer_, &expired, sizeof expired) != static_cast<ssize_t>(sizeof expired)) {
        return;
    }
    weighing_ = false;
    if (!seesEveryDevice(seat)) {
        decide(0);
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
    // The compositor's word of a person's input, for the whole seat.
    SeatInput seat;
    weighTimer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (g.seat) {
        seat.watch(g);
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
        if (!waitForCompositor(g, weighLeftMs(), channel_.fd(), &unblocked_)) {
            decide(255, std::string("lost the Wayland display: ") + connectionError(g));
        }
        guard.answer();
        for (News news; channel_.read(&news);) {
            hear(g, news);
        }
        reap();
        weigh(seat);
    }
    endAll();
    if (weighTimer_ >= 0) {
        close(weighTimer_);
    }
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
