// Preloaded by scripts/measure.py into the programs it measures, to count
// the frames they show into a counter shared by all their processes (the
// file FRAME_COUNTER, eight bytes):
//   - velmora-wayland: its requests for a frame callback, one a frame it
//     commits (wl_surface.frame);
//   - velmora-hack: its sleeps, one a frame (the hosted run sleeps once a
//     frame, and draws after every sleep that a tick ends).
// Everything else goes on to the real calls unchanged.

// The file defines ppoll itself, where the fortified C library would give
// an inline one of its own: a second definition, which clang 14 refuses.
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <wayland-client.h>

namespace {

std::uint64_t* counter()
{
    static std::uint64_t* shared = [] {
        const char* path = std::getenv("FRAME_COUNTER");
        if (!path) {
            return static_cast<std::uint64_t*>(nullptr);
        }
        const int fd = open(path, O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            return static_cast<std::uint64_t*>(nullptr);
        }
        void* mapped = mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        return mapped == MAP_FAILED ? nullptr : static_cast<std::uint64_t*>(mapped);
    }();
    return shared;
}

void count()
{
    if (std::uint64_t* shared = counter()) {
        __atomic_fetch_add(shared, 1, __ATOMIC_RELAXED);
    }
}

// wl_surface.frame's opcode.
constexpr std::uint32_t SURFACE_FRAME = 3;
// The most arguments a request has, as libwayland counts them.
constexpr int MAX_ARGS = 20;

}  // namespace

extern "C" {

int ppoll(pollfd* fds, nfds_t count_, const timespec* timeout, const sigset_t* mask)
{
    using Real = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "ppoll"));
    count();
    return real(fds, count_, timeout, mask);
}

// The requests' arguments, read as the message's signature says, go on to
// the array form of the same call.
wl_proxy* wl_proxy_marshal_flags(wl_proxy* proxy, std::uint32_t opcode, const wl_interface* interface,
                                 std::uint32_t version, std::uint32_t flags, ...)
{
    using Real = wl_proxy* (*)(wl_proxy*, std::uint32_t, const wl_interface*, std::uint32_t, std::uint32_t,
                               wl_argument*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "wl_proxy_marshal_array_flags"));
    if (opcode == SURFACE_FRAME && std::strcmp(wl_proxy_get_class(proxy), "wl_surface") == 0) {
        count();
    }
    const wl_interface* own = *reinterpret_cast<const wl_interface* const*>(proxy);
    const char* signature = own->methods[opcode].signature;
    wl_argument args[MAX_ARGS] = {};
    va_list list;
    va_start(list, flags);
    int n = 0;
    for (const char* c = signature; *c && n < MAX_ARGS; ++c) {
        switch (*c) {
        case 'i':
        case 'h':
            args[n++].i = va_arg(list, std::int32_t);
            break;
        case 'u':
            args[n++].u = va_arg(list, std::uint32_t);
            break;
        case 'f':
            args[n++].f = va_arg(list, wl_fixed_t);
            break;
        case 's':
            args[n++].s = va_arg(list, const char*);
            break;
        case 'o':
            args[n++].o = va_arg(list, wl_object*);
            break;
        case 'n':
            args[n++].o = va_arg(list, wl_object*);
            break;
        case 'a':
            args[n++].a = va_arg(list, wl_array*);
            break;
        default:
            // '?' and a version's digits are no argument.
            break;
        }
    }
    va_end(list);
    return real(proxy, opcode, interface, version, flags, args);
}

}  // extern "C"
