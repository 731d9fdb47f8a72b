// Preloaded into a run so that pidfd_open fails as it does on kernels
// before 5.3 and under seccomp filters that refuse it: with ENOSYS,
// through syscall() and the C library's own wrapper alike.

#include <sys/syscall.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdarg>

#include <dlfcn.h>

extern "C" {

long syscall(long number, ...)
{
    if (number == SYS_pidfd_open) {
        errno = ENOSYS;
        return -1;
    }
    using Real = long (*)(long, long, long, long, long, long, long);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "syscall"));
    va_list arguments;
    va_start(arguments, number);
    long a[6];
    for (long& argument : a) {
        argument = va_arg(arguments, long);
    }
    va_end(arguments);
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

int pidfd_open(pid_t, unsigned int)
{
    errno = ENOSYS;
    return -1;
}

}  // extern "C"
