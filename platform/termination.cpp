// SIGTERM and SIGINT, the way a Linux host asks a running saver to end.

#include <csignal>

#include "platform/termination.h"

#include "platform/posix_host.h"

namespace {

struct TerminationState {
    volatile std::sig_atomic_t requested = 0;
    void (*callback)() = nullptr;
};

TerminationState state;

void onSignal(int)
{
    state.requested = 1;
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
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace

void onTerminationRequest(void (*handler)())
{
    state.callback = handler;
    install();
}

void watchForTermination()
{
    install();
}

bool terminationRequested()
{
    return state.requested != 0;
}
