#pragma once

// Inside the Wayland target only: one session a compositor, however its
// socket is reached (a name in the runtime folder, an absolute path, a
// symbolic or a hard link, another XDG_RUNTIME_DIR or none). The guard is
// keyed by the socket's identity, its device and inode, and kept where
// every spelling finds it whatever the environment says: a lock file in
// the user's own /run/user/UID where the system made it (private, made by
// root: nobody can put anything there first), else a name in the kernel's
// abstract socket namespace, whose holder is checked to be this user.

#include <cstdint>
#include <string>

enum class GuardTaken : std::uint8_t {
    Taken,
    // Another session of this user holds it.
    Held,
    // The reason is in *whyNot.
    Failed,
};

class DisplayGuard {
public:
    DisplayGuard() = default;
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;

    // Takes the guard of the compositor whose socket is at socketPath.
    GuardTaken take(const std::string& socketPath, std::string* whyNot);
    // Lets pending checks of other sessions go (an abstract guard queues
    // them); cheap, for the session's every wake.
    void answer() const;

private:
    int fd_ = -1;
    bool listening_ = false;
    // The lock file, removed as the guard is let go.
    std::string file_;
};
