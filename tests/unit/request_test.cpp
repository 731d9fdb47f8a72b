#include <climits>
#include <string>

#include <ostream>

#include <gtest/gtest.h>

#include "shell/request.h"
#include "shell/window_number.h"

namespace {

struct RequestCase {
    const char* commandLine;
    int letter;
    HWND parent;
};

std::ostream& operator<<(std::ostream& out, const RequestCase& c)
{
    return out << '"' << c.commandLine << '"';
}

class CommandLine : public ::testing::TestWithParam<RequestCase> {};

TEST_P(CommandLine, GivesRequestAndParent)
{
    const RequestCase& c = GetParam();
    const Request request = readRequest(c.commandLine);
    EXPECT_EQ(request.letter, c.letter) << '"' << c.commandLine << '"';
    EXPECT_EQ(request.parentWindow, c.parent) << '"' << c.commandLine << '"';
}

// The active window is none, so "no number" and "number 0" both give 0 here;
// the numbered cases tell the two readings apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(RequestCase{"/s", 's', 0}, RequestCase{"-s", 's', 0}, RequestCase{"s", 's', 0},
                      RequestCase{"S", 's', 0}, RequestCase{"/Save", 's', 0}, RequestCase{"/p 590", 'p', 590},
                      RequestCase{"-p:590", 'p', 590}, RequestCase{"/P:590", 'p', 590},
                      RequestCase{"/c:590", 'c', 590}, RequestCase{"/c", 'c', 0}, RequestCase{"/c:", 'c', 0},
                      RequestCase{"/a 590", 'a', 590}, RequestCase{"/p   42xyz", 'p', 42},
                      RequestCase{"/p:+7", 'p', 7}, RequestCase{"//s", '/', 0}, RequestCase{"-/s", '/', 0},
                      RequestCase{"", 0, 0}, RequestCase{"/", 0, 0}, RequestCase{"-", 0, 0},
                      RequestCase{"b", 'b', 0}, RequestCase{"q 12", 'q', 12}, RequestCase{"/z", 'z', 0},
                      // Only the character after the letter names a separator.
                      RequestCase{"/sx 12", 's', 0}, RequestCase{"/p\t12", 'p', 0},
                      // A byte from 0x80 up is kept as the signed character it is.
                      RequestCase{"\xd3", static_cast<signed char>('\xd3'), 0}));

TEST(CommandLine, NegativeWindowNumberKeepsItsBits)
{
    EXPECT_EQ(readRequest("/p -5").parentWindow, static_cast<HWND>(-5L));
}

// What follows the program's name on the whole line, as Windows' start-up
// code finds it; a byte from 0x80 up right after the name is kept.
TEST(CommandLine, AfterProgramNameTakesTheNameOffTheWholeLine)
{
    const struct {
        const char* line;
        const char* rest;
    } cases[] = {
        {"\"C:\\Program Files\\velmora.scr\" /s", "/s"},
        {"velmora.scr /p 590", "/p 590"},
        {"\"velmora.scr\" \xe9s", "\xe9s"},
        {"\"velmora.scr\"\t \t/c:5", "/c:5"},
        {"velmora.scr", ""},
        {"\"velmora.scr\"", ""},
        {"\"no closing quote /s", ""},
        {"\"\"/s", "/s"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(afterProgramName(c.line), c.rest) << c.line;
    }
    // Then, as a request: the byte is no request letter.
    EXPECT_EQ(readRequest(afterProgramName("\"velmora.scr\" \xe9s")).letter, static_cast<signed char>('\xe9'));
}

// The one reader in both callers' forms: the host's decimal numbers, read
// like atoi but within int, and the Linux daemons' ids in hex or decimal.
struct NumberCase {
    const char* text;
    NumberBase base;
    bool read;
    int value;
    // Where the reading stopped, as an offset into the text.
    int stop;
};

std::ostream& operator<<(std::ostream& out, const NumberCase& c)
{
    return out << '"' << std::string(c.text).substr(0, 30) << '"'
               << (c.base == NumberBase::Decimal ? " decimal" : " hex or decimal");
}

class WindowNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(WindowNumber, ReadsTheNumberAtTheStart)
{
    const NumberCase& c = GetParam();
    int value = -1;
    const char* end = nullptr;
    EXPECT_EQ(readWindowNumber(c.text, c.base, &value, &end), c.read);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(end - c.text, c.stop);
}

constexpr NumberBase DEC = NumberBase::Decimal;
constexpr NumberBase HEX = NumberBase::DecimalOrHex;

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowNumber,
    ::testing::Values(NumberCase{"590", DEC, true, 590, 3}, NumberCase{"  590 1", DEC, true, 590, 5},
                      NumberCase{"-12", DEC, true, -12, 3}, NumberCase{"+3", DEC, true, 3, 2},
                      NumberCase{"", DEC, false, 0, 0}, NumberCase{"x1", DEC, false, 0, 0},
                      NumberCase{"- 1", DEC, false, 0, 1}, NumberCase{"42xyz", DEC, true, 42, 2},
                      NumberCase{"2147483647", DEC, true, 2147483647, 10},
                      NumberCase{"-2147483648", DEC, true, -2147483647 - 1, 11},
                      // Out of range is no window, not undefined behaviour;
                      // the digits are still read to their end.
                      NumberCase{"2147483648", DEC, false, 0, 10}, NumberCase{"-2147483649", DEC, false, 0, 11},
                      NumberCase{"99999999999999999999999999", DEC, false, 0, 26},
                      // The host's numbers are decimal: 0x1c is a zero.
                      NumberCase{"0x1c00007", DEC, true, 0, 1},
                      // The daemons' ids: hex after 0x, either case, or decimal.
                      NumberCase{"0x1c00007", HEX, true, 0x1c00007, 9}, NumberCase{"0X1C00007", HEX, true, 0x1c00007, 9},
                      NumberCase{"29360135", HEX, true, 29360135, 8}, NumberCase{"0x7fffffff", HEX, true, 0x7fffffff, 10},
                      NumberCase{"0x80000000", HEX, false, 0, 10}, NumberCase{"0x1g", HEX, true, 1, 3},
                      // A bare 0x is the decimal 0 followed by something else.
                      NumberCase{"0x", HEX, true, 0, 1}, NumberCase{"abc", HEX, false, 0, 0}));

TEST(WindowNumber, MegabyteOfDigitsIsNoWindow)
{
    const std::string digits(1 << 20, '9');
    int value = -1;
    EXPECT_FALSE(readWindowNumber(digits.c_str(), NumberBase::Decimal, &value, nullptr));
    EXPECT_EQ(value, 0);
    const std::string line = "/p " + digits;
    EXPECT_EQ(readRequest(line.c_str()).letter, 'p');
    EXPECT_EQ(readRequest(line.c_str()).parentWindow, 0u);
}

}  // namespace
