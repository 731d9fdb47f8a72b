// The channel between the session and its outputs' processes: each piece
// of news encoded by an output's process and decoded by the session, over
// the channel's own socket pair, with an output's process forked as the
// session forks one. The tests reach the Wayland target's internals
// (wayland/), which no program but its own uses.

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "wayland/channel.h"

namespace {

constexpr char VARIABLE[] = "VELMORA_WAYLAND_OUTPUT";

struct Sent {
    OutputNews kind;
    std::string text;
};

const Sent NEWS[] = {
    {OutputNews::Shown, ""},
    {OutputNews::PersonsInput, ""},
    {OutputNews::AskedToEnd, ""},
    {OutputNews::OutputGone, ""},
    {OutputNews::ConnectionLost, "Broken pipe"},
    {OutputNews::Failed, "out of memory for the surface: 1920 x 1080"},
    // Nothing the session reads as text of its own but the line.
    {OutputNews::Failed, " two  blanks "},
};

// Datagrams that no output's process sends: passed over, whatever follows.
const char* const MALFORMED[] = {"x", "12", "12 ", "S 12"};

// What the session reads, until nothing waits.
std::vector<News> readAll(const SessionChannel& channel)
{
    std::vector<News> got;
    for (News news; channel.read(&news);) {
        got.push_back(news);
    }
    return got;
}

// In an output's process, forked from the test as the session forks one:
// handed its end, it must know itself as output's, and sends every piece of
// news, each after a malformed datagram.
void runOutputProcess(const SessionChannel& channel, std::uint32_t output, const std::string& longText)
{
    std::uint32_t found = 0;
    if (!channel.handDown(output) || outputRole(&found) != Role::Output || found != output ||
        std::getenv(VARIABLE)) {
        _exit(1);
    }
    int i = 0;
    for (const Sent& sent : NEWS) {
        const char* bad = MALFORMED[i++ % (sizeof MALFORMED / sizeof MALFORMED[0])];
        send(3, bad, std::string(bad).size(), 0);
        tellSession(sent.kind, sent.text.c_str());
    }
    tellSession(OutputNews::Failed, longText.c_str());
    tellSession(OutputNews::Shown);
    _exit(0);
}

TEST(ChannelTest, EachPieceOfNewsArrivesAsSent)
{
    for (const std::uint32_t output : {0u, 42u, 4294967295u}) {
        SCOPED_TRACE(output);
        SessionChannel channel;
        ASSERT_TRUE(channel.open());
        const std::string longText(3000, 'x');
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            runOutputProcess(channel, output, longText);
        }
        int raw = 0;
        ASSERT_EQ(waitpid(pid, &raw, 0), pid);
        ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << "the output's process did not know itself";
        const std::vector<News> got = readAll(channel);
        const std::size_t sent = sizeof NEWS / sizeof NEWS[0];
        ASSERT_EQ(got.size(), sent + 2);
        for (std::size_t i = 0; i < sent; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].output, output);
            EXPECT_EQ(got[i].kind, NEWS[i].kind);
            EXPECT_EQ(got[i].text, NEWS[i].text);
        }
        // Too long for one datagram: cut, and the next still whole.
        EXPECT_EQ(got[sent].kind, OutputNews::Failed);
        EXPECT_FALSE(got[sent].text.empty());
        EXPECT_EQ(longText.compare(0, got[sent].text.size(), got[sent].text), 0);
        EXPECT_LT(got[sent].text.size(), longText.size());
        EXPECT_EQ(got[sent + 1].kind, OutputNews::Shown);
        EXPECT_EQ(got[sent + 1].output, output);
    }
}

// A child that could not become an output's process says its failure as
// that process would, from the session's side of the fork.
TEST(ChannelTest, AFailureToldForAnOutputArrivesAsItsOwn)
{
    SessionChannel channel;
    ASSERT_TRUE(channel.open());
    channel.tellFailure(7, "cannot run itself for output 7: No such file or directory");
    channel.tellFailure(8, "");
    const std::vector<News> got = readAll(channel);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].output, 7u);
    EXPECT_EQ(got[0].kind, OutputNews::Failed);
    EXPECT_EQ(got[0].text, "cannot run itself for output 7: No such file or directory");
    EXPECT_EQ(got[1].output, 8u);
    EXPECT_EQ(got[1].text, "");
}

// Only a process that its session handed the channel is an output's; the
// variable goes either way.
TEST(ChannelTest, TheVariableAloneMakesNoOutputsProcess)
{
    struct Case {
        const char* value;
        Role role;
    };
    const Case cases[] = {{nullptr, Role::Session}, {"42", Role::Impostor}, {"x", Role::Impostor},
                          {"", Role::Impostor}, {"4294967296", Role::Impostor}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value) {
            setenv(VARIABLE, c.value, 1);
        } else {
            unsetenv(VARIABLE);
        }
        std::uint32_t output = 0;
        EXPECT_EQ(outputRole(&output), c.role);
        EXPECT_EQ(std::getenv(VARIABLE), nullptr);
    }
}

}  // namespace
