#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

std::vector<std::string> said;
void keep(const char* line)
{
    said.emplace_back(line);
}

// What reaches a terminal of a reason that comes from outside (a display's
// name, an argument): what a terminal would act on is shown as \xNN, text
// in UTF-8 stays as it is.
TEST(Report, ControlBytesAreShownNotSent)
{
    struct Case {
        const char* reason;
        const char* shown;
    };
    const Case cases[] = {
        {"plain text", "plain text"},
        {"a\nb", "a\\x0ab"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {"tab\there", "tab\\x09here"},
        {"del\x7f", "del\\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
        // U+009B, the one-byte CSI of 8-bit terminals, in UTF-8.
        {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},
        // No UTF-8: a stray continuation byte, a truncated sequence, an
        // overlong slash.
        {"\x80x", "\\x80x"},
        {"\xe2\x82", "\\xe2\\x82"},
        {"\xc0\xaf", "\\xc0\\xaf"},
    };
    reportFailuresTo(keep);
    for (const Case& c : cases) {
        said.clear();
        reportFailure("%s", c.reason);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0], c.shown) << c.shown;
    }
    reportFailuresTo(nullptr);
}

TEST(Report, OneLineWithTheProgramsName)
{
    testing::internal::CaptureStderr();
    reportFailure("cannot connect to %s", "wayland-\n9");
    const std::string line = testing::internal::GetCapturedStderr();
    EXPECT_EQ(line, std::string(program_invocation_short_name) + ": cannot connect to wayland-\\x0a9\n");
}

}  // namespace
