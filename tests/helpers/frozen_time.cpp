// Preloaded into a run so that its time stands still at FROZEN_TIME
// (seconds since the epoch): its seed is known, and with its monotonic
// clock stopped it shows its first frame and no other.

#include <cstdlib>
#include <ctime>

namespace {

std::time_t frozen()
{
    const char* text = std::getenv("FROZEN_TIME");
    return text ? static_cast<std::time_t>(std::strtoll(text, nullptr, 10)) : 0;
}

}  // namespace

extern "C" {

std::time_t time(std::time_t* out)
{
    const std::time_t now = frozen();
    if (out) {
        *out = now;
    }
    return now;
}

int clock_gettime(clockid_t, timespec* now)
{
    now->tv_sec = frozen();
    now->tv_nsec = 0;
    return 0;
}

}  // extern "C"
