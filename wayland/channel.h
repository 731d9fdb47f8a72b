#pragma once

// Inside the Wayland target only: what an output's process tells the
// session that started it. The session makes one socket pair; each output's
// process gets its end as descriptor 3, with the output's global in
// VELMORA_WAYLAND_OUTPUT, and is an output's process only where that
// descriptor is a socket whose other end its parent made. A person who
// sets the variable gets no overlay that escapes the session's guard.

#include <sys/types.h>

#include <cstdint>
#include <string>

enum class OutputNews : char {
    // Its first frame is with the compositor.
    Shown = 'S',
    // A person's input ended it.
    PersonsInput = 'I',
    // A request to end ended it.
    AskedToEnd = 'E',
    // Its output went.
    OutputGone = 'G',
    // Its connection failed; the text says why.
    ConnectionLost = 'L',
    // It failed otherwise; the text is its line, whole.
    Failed = 'F',
    // Its surface gained or lost the pointer's or the keyboard's focus.
    PointerIn = 'P',
    PointerOut = 'p',
    KeyboardIn = 'K',
    KeyboardOut = 'k',
};

struct News {
    std::uint32_t output = 0;
    OutputNews kind = OutputNews::Failed;
    std::string text;
};

// The session's side.
class SessionChannel {
public:
    SessionChannel() = default;
    ~SessionChannel();
    SessionChannel(const SessionChannel&) = delete;
    SessionChannel& operator=(const SessionChannel&) = delete;

    // False, with errno, when the sockets can't be had.
    bool open();
    // What the session reads.
    int fd() const { return session_; }
    // In a child of the session, between fork and exec: its end as
    // descriptor 3 and the variable set; false when that failed.
    bool handDown(std::uint32_t output) const;
    // In a child of the session that could not become an output's
    // process: its failure, as that process would tell it.
    void tellFailure(std::uint32_t output, const char* text) const;
    // The next news waiting, without blocking; false when there is none.
    bool read(News* news) const;

private:
    int session_ = -1;
    int outputs_ = -1;
};

enum class Role : std::uint8_t {
    // Started by a person or a daemon: the session.
    Session,
    // Started by a session, for *output.
    Output,
    // VELMORA_WAYLAND_OUTPUT is set, but no session handed this process
    // its end.
    Impostor,
};

// What this process is; the variable is unset either way, so that nothing
// it starts inherits it.
Role outputRole(std::uint32_t* output);

// From an output's process: news for its session (nothing without one).
void tellSession(OutputNews kind, const char* text = "");
