// Preloaded into a run so that its time stands still at FROZEN_TIME
// (seconds since the epoch): its seed is known, and with its monotonic
// clock stopped it shows its first frame and no other. Where
// FROZEN_CLOCK_FILE names a file, the clocks stand that many nanoseconds
// (a decimal number, read at every call) past FROZEN_TIME, so that a test
// moves the run on by exactly the ticks it wants; time() stays put, and
// with it every seed.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace {

std::time_t frozen()
{
    const char* text = std::getenv("FROZEN_TIME");
    return text ? static_cast<std::time_t>(std::strtoll(text, nullptr, 10)) : 0;
}

long long advanced()
{
    const char* path = std::getenv("FROZEN_CLOCK_FILE");
    if (!path) {
        return 0;
    }
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    char text[32] = {};
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    return got > 0 ? std::strtoll(text, nullptr, 10) : 0;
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
    const long long past = advanced();
    now->tv_sec = frozen() + static_cast<std::time_t>(past / 1000000000LL);
    now->tv_nsec = static_cast<long>(past % 1000000000LL);
    return 0;
}

}  // extern "C"
