// SIGTERM, SIGINT, SIGHUP and SIGQUIT: the ways a Linux host, a terminal
// or a user asks a running saver to end. From the process's first moment
// each is recorded as a request rather than ending the process where it
// stands, so that every run ends through its own teardown.

#include "posix/termination.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>

#include "posix/posix_host.h"

namespace {

constexpr int WATCHED[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

struct TerminationState {
    // The signal of the first request, 0 before one came.
    volatile std::sig_atomic_t signal = 0;
    void (*volatile callback)() = nullptr;
    // Written on every request, so that a wait on it wakes.
    int pipe[2] = {-1, -1};
};

TerminationState state;

void onSignal(int number)
{
    if (state.signal == 0) {
        state.signal = number;
    }
    if (state.pipe[1] >= 0) {
        const char byte = 1;
        const ssize_t written = write(state.pipe[1], &byte, 1);
        static_cast<void>(written);
    }
    // The callback only stores into a lock-free atomic flag.
    if (state.callback) {
        state.callback();
    }
}

void install()
{
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait for the next message wakes up to see it.
    action.sa_flags = 0;
    for (const int number : WATCHED) {
        sigaction(number, &action, nullptr);
    }
}

sigset_t watchedSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int number : WATCHED) {
        sigaddset(&set, number);
    }
    return set;
}

}  // namespace

void watchForTermination()
{
    if (state.pipe[0] < 0 && ::pipe2(state.pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        state.pipe[0] = state.pipe[1] = -1;
    }
    install();
}

void watchForTerminationAfresh()
{
    for (int& end : state.pipe) {
        if (end >= 0) {
            close(end);
            end = -1;
        }
    }
    state.signal = 0;
    watchForTermination();
}

void onTerminationRequest(void (*handler)())
{
    state.callback = handler;
    install();
    if (state.signal != 0 && handler) {
        handler();
    }
}

void holdTermination()
{
    const sigset_t set = watchedSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void resumeTermination()
{
    // Allegro put handlers of its own in place of ours meanwhile.
    install();
    const sigset_t set = watchedSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

bool terminationRequested()
{
    return state.signal != 0;
}

int terminationFd()
{
    return state.pipe[0];
}

int terminationExitStatus(int result)
{
    const int number = state.signal;
    // The status a shell shows for a process these signals ended, but
    // without the core dump that SIGQUIT's own action leaves.
    return number == SIGHUP || number == SIGQUIT ? 128 + number : result;
}
