// The single-instance guard: Win32's named mutex as an advisory file lock.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "posix/win32.h"

namespace {

// GetLastError's value is the calling thread's own, as in Win32.
struct GuardState {
    DWORD lastError = ERROR_SUCCESS;
};

thread_local GuardState state;

struct Guard {
    int fd;
    bool owned;
};

// Opens a directory that only this user can write, without following a
// symbolic link at its last step; -1 when it is missing or not private.
int openPrivateDirectory(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

// The user's temporary directory: TMPDIR where it is an absolute path to
// a directory that exists; /tmp where it is unset, empty or anything else.
std::string temporaryDirectory()
{
    const char* tmp = std::getenv("TMPDIR");
    struct stat info;
    if (tmp && tmp[0] == '/' && stat(tmp, &info) == 0 && S_ISDIR(info.st_mode)) {
        return tmp;
    }
    return "/tmp";
}

// The user's runtime directory where it is set and private; otherwise a
// directory of our own in the temporary directory, made private on first use.
int openGuardDirectory()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        const int fd = openPrivateDirectory(runtime);
        if (fd >= 0) {
            return fd;
        }
    }
    const std::string own = temporaryDirectory() + "/velmora-" + std::to_string(geteuid());
    // An existing entry of that name is checked, never trusted.
    if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
        return -1;
    }
    return openPrivateDirectory(own);
}

// The window system's code for why a file could not be opened; a refusal
// of ours (not private, not a directory) leaves errno at EACCES.
DWORD errorOf(int error)
{
    switch (error) {
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

bool isPlainName(const char* name)
{
    return name && name[0] != '\0' && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

}  // namespace

HANDLE CreateMutexA(SECURITY_ATTRIBUTES*, BOOL, LPCSTR name)
{
    if (!isPlainName(name)) {
        state.lastError = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    const int directory = openGuardDirectory();
    if (directory < 0) {
        state.lastError = errorOf(errno);
        return nullptr;
    }
    const std::string file = std::string(name) + ".lock";
    const int fd = openat(directory, file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    close(directory);
    struct stat info;
    if (fd < 0) {
        state.lastError = errorOf(errno);
        return nullptr;
    }
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        state.lastError = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    // Ownership is always requested: the shell takes the guard to hold it.
    Guard* guard = new (std::nothrow) Guard{fd, false};
    if (!guard) {
        close(fd);
        state.lastError = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        guard->owned = true;
        state.lastError = ERROR_SUCCESS;
    } else if (errno == EWOULDBLOCK) {
        state.lastError = ERROR_ALREADY_EXISTS;
    } else {
        close(fd);
        delete guard;
        state.lastError = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    return guard;
}

DWORD GetLastError()
{
    return state.lastError;
}

BOOL ReleaseMutex(HANDLE mutex)
{
    Guard* guard = static_cast<Guard*>(mutex);
    if (!guard || !guard->owned) {
        state.lastError = ERROR_ACCESS_DENIED;
        return FALSE;
    }
    flock(guard->fd, LOCK_UN);
    guard->owned = false;
    return TRUE;
}

BOOL CloseHandle(HANDLE object)
{
    Guard* guard = static_cast<Guard*>(object);
    if (!guard) {
        state.lastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    // Closing the last descriptor drops the lock as well.
    close(guard->fd);
    delete guard;
    return TRUE;
}
