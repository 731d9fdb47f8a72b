// The session's guard, by the compositor's socket: see display_guard.h.

#include "wayland/display_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// The checks of a guard that was just let go, or not yet listening: a
// moment more each, counted rather than timed.
constexpr int RETRIES = 100;

// The user's /run/user/UID, where the system made it for this user alone:
// owned by the user, private, and not a symbolic link. -1 where it is not.
int openUserRunFolder()
{
    const std::string path = "/run/user/" + std::to_string(geteuid());
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_uid != geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

DisplayGuard::~DisplayGuard()
{
    if (fd_ < 0) {
        return;
    }
    // Removed while still locked: a session that opened it meanwhile
    // finds, once it has the lock, that the name is no longer its file.
    if (!file_.empty()) {
        unlink(file_.c_str());
    }
    close(fd_);
}

GuardTaken DisplayGuard::take(const std::string& socketPath, std::string* whyNot)
{
    struct stat socket;
    if (stat(socketPath.c_str(), &socket) != 0) {
        *whyNot = "cannot find the Wayland display's socket " + socketPath + " for the guard: " + std::strerror(errno);
        return GuardTaken::Failed;
    }
    char key[96];
    std::snprintf(key, sizeof key, "velmora-wayland-%llx-%llx", static_cast<unsigned long long>(socket.st_dev),
                  static_cast<unsigned long long>(socket.st_ino));

    const int folder = openUserRunFolder();
    if (folder >= 0) {
        const std::string name = std::string(key) + ".lock";
        const std::string path = "/run/user/" + std::to_string(geteuid()) + "/" + name;
        for (int tries = 0; tries < RETRIES; ++tries) {
            const int fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) {
                *whyNot = "cannot take the guard " + path + ": " + std::strerror(errno);
                close(folder);
                return GuardTaken::Failed;
            }
            if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
                const int error = errno;
                close(fd);
                close(folder);
                if (error == EWOULDBLOCK) {
                    return GuardTaken::Held;
                }
                *whyNot = "cannot lock the guard " + path + ": " + std::strerror(error);
                return GuardTaken::Failed;
            }
            // The file locked must still be the one of that name: its last
            // holder removes it as it goes.
            struct stat held;
            struct stat named;
            if (fstat(fd, &held) == 0 && fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                close(folder);
                fd_ = fd;
                file_ = path;
                return GuardTaken::Taken;
            }
            close(fd);
        }
        close(folder);
        *whyNot = "cannot take the guard " + path + ": it keeps being replaced";
        return GuardTaken::Failed;
    }

    // The abstract name: no file, gone with the process that holds it.
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "%s-%u", key,
                                     static_cast<unsigned>(geteuid()));
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    const std::string shown = std::string("@") + (address.sun_path + 1);
    for (int tries = 0; tries < RETRIES; ++tries) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            *whyNot = std::string("cannot make the guard's socket: ") + std::strerror(errno);
            return GuardTaken::Failed;
        }
        if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0) {
            if (listen(fd, SOMAXCONN) != 0) {
                *whyNot = "cannot listen on the guard " + shown + ": " + std::strerror(errno);
                close(fd);
                return GuardTaken::Failed;
            }
            fd_ = fd;
            listening_ = true;
            return GuardTaken::Taken;
        }
        if (errno != EADDRINUSE) {
            *whyNot = "cannot take the guard " + shown + ": " + std::strerror(errno);
            close(fd);
            return GuardTaken::Failed;
        }
        // Anyone may take a name there: whoever holds it must be this user.
        const int connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), size);
        const int error = errno;
        ucred peer = {};
        socklen_t peerSize = sizeof peer;
        const bool known = connected == 0 && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) == 0;
        close(fd);
        if (known) {
            if (peer.uid == geteuid()) {
                return GuardTaken::Held;
            }
            *whyNot = "the guard " + shown + " is held by another user (uid " + std::to_string(peer.uid) + ")";
            return GuardTaken::Failed;
        }
        // A holder whose queue of checks is full answers none: a session
        // of ours answers them at its every wake, with room for thousands,
        // so this is someone else's, and no reason to stay silent.
        if (connected != 0 && error == EAGAIN) {
            *whyNot = "the guard " + shown + " is held by a process that does not answer";
            return GuardTaken::Failed;
        }
        // Bound but not yet listening, or just let go: once more.
        usleep(2000);
    }
    *whyNot = "cannot take the guard " + shown + ": it is bound, and nobody listens there";
    return GuardTaken::Failed;
}

void DisplayGuard::answer() const
{
    if (!listening_) {
        return;
    }
    for (int fd; (fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        close(fd);
    }
}
