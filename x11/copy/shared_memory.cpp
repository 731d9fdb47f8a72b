// Shared memory, the program's and Allegro's: Allegro's X11
// full-screen driver makes its screen image a System V segment open to
// every user (mode 0777) and removes it only when it closes the mode, so a
// killed run left it behind for good. These two stand in front of the C
// library's functions for the whole process, Allegro's calls included:
// every private segment made here is readable and writable by its owner
// only, and is marked for removal as soon as this process has attached it.
// The X server attaches it afterwards all the same (Linux lets a marked
// segment be attached while it exists), and it goes when both let go,
// however the process ends.

#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>

#include <mutex>

namespace {

// Segments made and not yet attached; a handful at most.
constexpr int MAX_FRESH = 16;

struct SharedMemoryState {
    std::mutex lock;
    int fresh[MAX_FRESH];
    int count = 0;
};

SharedMemoryState state;

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int shmget(key_t key, size_t size, int flags)
{
    using Real = int (*)(key_t, size_t, int);
    static const Real real = next<Real>("shmget");
    if (!real) {
        return -1;
    }
    if (key != IPC_PRIVATE) {
        return real(key, size, flags);
    }
    const int id = real(key, size, (flags & ~0777) | (flags & (S_IRUSR | S_IWUSR)));
    if (id >= 0) {
        const std::lock_guard<std::mutex> guard(state.lock);
        if (state.count < MAX_FRESH) {
            state.fresh[state.count++] = id;
        }
    }
    return id;
}

extern "C" void* shmat(int id, const void* address, int flags)
{
    using Real = void* (*)(int, const void*, int);
    static const Real real = next<Real>("shmat");
    if (!real) {
        return reinterpret_cast<void*>(-1);  // NOLINT(performance-no-int-to-ptr)
    }
    void* attached = real(id, address, flags);
    const std::lock_guard<std::mutex> guard(state.lock);
    for (int i = 0; i < state.count; ++i) {
        if (state.fresh[i] == id) {
            state.fresh[i] = state.fresh[--state.count];
            // shmat's failure value is (void*)-1.
            if (attached != reinterpret_cast<void*>(-1)) {  // NOLINT(performance-no-int-to-ptr)
                shmctl(id, IPC_RMID, nullptr);
            }
            break;
        }
    }
    return attached;
}
