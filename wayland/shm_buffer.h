#pragma once

// Inside the Wayland target only: a wl_shm buffer of its own memory (an
// anonymous file shared with the compositor), 32 bits a pixel, and
// whether the compositor still reads it.

#include <cstddef>
#include <cstdint>

struct WaylandGlobals;
struct wl_buffer;

class ShmBuffer {
public:
    ShmBuffer() = default;
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    // Makes a width x height buffer of the format (WL_SHM_FORMAT_*), its
    // pixels zero, on the connection's wl_shm; false when the memory or
    // the buffer can't be had.
    bool create(const WaylandGlobals& globals, int width, int height, std::uint32_t format);
    // Lets go of the buffer and its memory.
    void destroy();

    wl_buffer* buffer() const { return buffer_; }
    std::uint32_t* pixels() const { return pixels_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // In pixels.
    int stride() const { return width_; }
    // The compositor has it since it was last attached, until it says it
    // has let it go: it must not be written meanwhile.
    bool busy() const { return busy_; }
    void attached() { busy_ = true; }

private:
    static void released(void* data, wl_buffer* buffer);

    wl_buffer* buffer_ = nullptr;
    std::uint32_t* pixels_ = nullptr;
    std::size_t bytes_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool busy_ = false;
};
