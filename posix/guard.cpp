// The single-instance guard: Win32's named mutex as an advisory file lock.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "posix/posix_host.h"
#include "posix/win32.h"

namespace {

// GetLastError's value is the calling thread's own, as in Win32.
struct GuardState {
    DWORD lastError = ERROR_SUCCESS;
    // The file or folder, and the reason, of the last failure.
    char problem[512] = "";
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
// directory of our own in the temporary directory, made private on first
// use. *path is the one it opened, or the one it could not.
int openGuardDirectory(std::string* path)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        const int fd = openPrivateDirectory(runtime);
        if (fd >= 0) {
            *path = runtime;
            return fd;
        }
    }
    *path = temporaryDirectory() + "/velmora-" + std::to_string(geteuid());
    // An existing entry of that name is checked, never trusted.
    if (mkdir(path->c_str(), 0700) != 0 && errno != EEXIST) {
        return -1;
    }
    return openPrivateDirectory(*path);
}

// Records a failure for guardProblem; returns null, as CreateMutexA does.
HANDLE failed(DWORD code, const std::string& path, const char* reason)
{
    state.lastError = code;
    std::snprintf(state.problem, sizeof state.problem, "%s: %s", path.c_str(), reason);
    return nullptr;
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
        return failed(ERROR_INVALID_HANDLE, name ? name : "(no name)", "not a plain file name");
    }
    std::string path;
    const int directory = openGuardDirectory(&path);
    if (directory < 0) {
        const int error = errno;
        // What stands there says more than the error of opening it.
        const char* reason = std::strerror(error);
        struct stat info;
        if (lstat(path.c_str(), &info) == 0) {
            if (S_ISLNK(info.st_mode)) {
                reason = "a symbolic link, not a folder";
            } else if (!S_ISDIR(info.st_mode)) {
                reason = "not a folder";
            } else if (error == EACCES) {
                reason = "a folder that is not private to you";
            }
        }
        return failed(errorOf(error), path, reason);
    }
    const std::string file = std::string(name) + ".lock";
    path += "/" + file;
    const int fd = openat(directory, file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    const int error = errno;
    close(directory);
    struct stat info;
    if (fd < 0) {
        return failed(errorOf(error), path, error == ELOOP ? "a symbolic link, not a file" : std::strerror(error));
    }
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return failed(ERROR_ACCESS_DENIED, path, "not a plain file");
    }
    // Ownership is always requested: the shell takes the guard to hold it.
    Guard* guard = new (std::nothrow) Guard{fd, false};
    if (!guard) {
        close(fd);
        return failed(ERROR_NOT_ENOUGH_MEMORY, path, std::strerror(ENOMEM));
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        guard->owned = true;
        state.lastError = ERROR_SUCCESS;
    } else if (errno == EWOULDBLOCK) {
        state.lastError = ERROR_ALREADY_EXISTS;
    } else {
        const int lockError = errno;
        close(fd);
        delete guard;
        return failed(ERROR_ACCESS_DENIED, path, std::strerror(lockError));
    }
    return guard;
}

const char* guardProblem()
{
    return state.problem;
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
