// A run's refusals and failures, said on standard error in the form of
// every Linux program: the program's name, a colon, the reason.

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "posix/posix_host.h"

void reportFailure(const char* format, ...)
{
    // One line whole, written at once, so that lines of two processes on
    // one terminal never interleave.
    char line[512];
    int used = std::snprintf(line, sizeof line, "%s: ", program_invocation_short_name);
    va_list arguments;
    va_start(arguments, format);
    // Started just above; the analyser loses track of it in the fortified
    // vsnprintf.
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
    const int reason = std::vsnprintf(line + used, sizeof line - used, format, arguments);
    va_end(arguments);
    used += reason > 0 ? reason : 0;
    if (used > static_cast<int>(sizeof line) - 2) {
        used = sizeof line - 2;
    }
    line[used] = '\n';
    line[used + 1] = '\0';
    std::fputs(line, stderr);
}
