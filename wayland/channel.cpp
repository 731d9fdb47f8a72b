// The session's socket pair with its outputs' processes: one datagram a
// piece of news, "GLOBAL KIND TEXT" in plain text, sent without waiting.

#include "wayland/channel.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <algorithm>

namespace {

constexpr int OUTPUT_FD = 3;
constexpr char VARIABLE[] = "VELMORA_WAYLAND_OUTPUT";
// A line of reportFailure fits whole.
constexpr std::size_t LONGEST = 1200;

// This process's own output and channel, once outputRole has found them.
std::uint32_t ownOutput = 0;
int ownChannel = -1;

// One piece of news for output, sent on fd as one datagram.
void sendNews(int fd, std::uint32_t output, OutputNews kind, const char* text)
{
    char message[LONGEST];
    const int length =
        std::snprintf(message, sizeof message, "%u %c%s%s", output, static_cast<char>(kind), *text ? " " : "", text);
    if (length > 0) {
        // The session reads as it goes; a full socket drops the news
        // rather than hold the output's process.
        send(fd, message, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof message - 1),
             MSG_DONTWAIT | MSG_NOSIGNAL);
    }
}

}  // namespace

SessionChannel::~SessionChannel()
{
    if (session_ >= 0) {
        close(session_);
    }
    if (outputs_ >= 0) {
        close(outputs_);
    }
}

bool SessionChannel::open()
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) {
        return false;
    }
    session_ = pair[0];
    outputs_ = pair[1];
    return true;
}

bool SessionChannel::handDown(std::uint32_t output) const
{
    // dup2 onto itself would keep close-on-exec.
    if (outputs_ == OUTPUT_FD) {
        if (fcntl(OUTPUT_FD, F_SETFD, 0) != 0) {
            return false;
        }
    } else if (dup2(outputs_, OUTPUT_FD) != OUTPUT_FD) {
        return false;
    }
    return setenv(VARIABLE, std::to_string(output).c_str(), 1) == 0;
}

void SessionChannel::tellFailure(std::uint32_t output, const char* text) const
{
    sendNews(outputs_, output, OutputNews::Failed, text);
}

bool SessionChannel::read(News* news) const
{
    for (;;) {
        char message[LONGEST + 1];
        const ssize_t got = recv(session_, message, LONGEST, MSG_DONTWAIT);
        if (got <= 0) {
            return false;
        }
        message[got] = '\0';
        char* end = nullptr;
        const unsigned long output = std::strtoul(message, &end, 10);
        // Anything else is nothing an output's process sends: passed over.
        if (end != message && end[0] == ' ' && end[1] != '\0') {
            news->output = static_cast<std::uint32_t>(output);
            news->kind = static_cast<OutputNews>(end[1]);
            news->text = end[2] == ' ' ? end + 3 : "";
            return true;
        }
    }
}

Role outputRole(std::uint32_t* output)
{
    const char* value = std::getenv(VARIABLE);
    if (!value) {
        return Role::Session;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long number = std::strtoul(value, &end, 10);
    const bool numeric = end != value && *end == '\0' && errno == 0 && number <= 0xffffffffUL;
    unsetenv(VARIABLE);
    struct stat info;
    ucred peer = {};
    socklen_t size = sizeof peer;
    int type = 0;
    socklen_t typeSize = sizeof type;
    if (!numeric || fstat(OUTPUT_FD, &info) != 0 || !S_ISSOCK(info.st_mode) ||
        getsockopt(OUTPUT_FD, SOL_SOCKET, SO_TYPE, &type, &typeSize) != 0 || type != SOCK_SEQPACKET ||
        getsockopt(OUTPUT_FD, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid != getppid()) {
        return Role::Impostor;
    }
    fcntl(OUTPUT_FD, F_SETFD, FD_CLOEXEC);
    ownOutput = static_cast<std::uint32_t>(number);
    ownChannel = OUTPUT_FD;
    *output = ownOutput;
    return Role::Output;
}

void tellSession(OutputNews kind, const char* text)
{
    if (ownChannel >= 0) {
        sendNews(ownChannel, ownOutput, kind, text);
    }
}
