// Preloaded into a run (LD_PRELOAD) to make memory run out at a chosen
// allocation, and stay out: allocations of at least VELMORA_FAIL_SIZE
// bytes succeed VELMORA_FAIL_AFTER times (0 if unset), and from the next
// one on every allocation fails, of whatever size, as it does once a
// process has really run out. A test of what a run does after that.

#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
}

namespace {

struct FailingState {
    bool read = false;
    std::size_t size = 0;
    long after = 0;
    bool out = false;
};

FailingState state;

// Whether this allocation fails; reads the settings on first use, which
// getenv does without allocating.
bool fails(std::size_t size)
{
    if (!state.read) {
        state.read = true;
        const char* limit = std::getenv("VELMORA_FAIL_SIZE");
        const char* after = std::getenv("VELMORA_FAIL_AFTER");
        state.size = limit ? std::strtoul(limit, nullptr, 10) : 0;
        state.after = after ? std::strtol(after, nullptr, 10) : 0;
    }
    if (!state.out && state.size > 0 && size >= state.size && state.after-- <= 0) {
        state.out = true;
    }
    if (state.out) {
        errno = ENOMEM;
    }
    return state.out;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size)
{
    return fails(size) ? nullptr : __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    return fails(count * size) ? nullptr : __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size)
{
    return fails(size) ? nullptr : __libc_realloc(pointer, size);
}

}
