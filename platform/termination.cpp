// SIGTERM and SIGINT, the way a Linux host asks a running saver to end.

#include <csignal>

#include "platform/platform.h"
#include "platform/windows_internal.h"

namespace {

volatile std::sig_atomic_t requested = 0;
void (*callback)() = nullptr;

void onSignal(int)
{
    requested = 1;
    // The callback only stores into a lock-free atomic flag.
    if (callback) {
        callback();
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
    callback = handler;
    install();
}

void watchForTermination()
{
    install();
}

bool terminationRequested()
{
    return requested != 0;
}
