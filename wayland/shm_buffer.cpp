// wl_shm buffers on anonymous memory: the file goes as soon as the pool is
// made (the compositor keeps its own mapping), the mapping with the buffer.

#include "wayland/shm_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>

#include "wayland/globals.h"

ShmBuffer::~ShmBuffer()
{
    destroy();
}

void ShmBuffer::released(void* data, wl_buffer*)
{
    static_cast<ShmBuffer*>(data)->busy_ = false;
}

bool ShmBuffer::create(const WaylandGlobals& globals, int width, int height, std::uint32_t format)
{
    static const wl_buffer_listener listener = {released};
    destroy();
    if (width <= 0 || height <= 0) {
        return false;
    }
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    const int fd = memfd_create("velmora-wayland", MFD_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        close(fd);
        return false;
    }
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(globals.shm, fd, static_cast<std::int32_t>(bytes));
    close(fd);
    buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, format);
    wl_shm_pool_destroy(pool);
    // libwayland holds a copy of the file's descriptor until the request
    // goes out: sent now, so that a frame of many new sprites does not
    // hold a descriptor each.
    wl_display_flush(globals.display);
    pixels_ = static_cast<std::uint32_t*>(mapped);
    bytes_ = bytes;
    width_ = width;
    height_ = height;
    busy_ = false;
    wl_buffer_add_listener(buffer_, &listener, this);
    return true;
}

void ShmBuffer::destroy()
{
    if (buffer_) {
        wl_buffer_destroy(buffer_);
        buffer_ = nullptr;
    }
    if (pixels_) {
        munmap(pixels_, bytes_);
        pixels_ = nullptr;
    }
    width_ = height_ = 0;
    busy_ = false;
}
