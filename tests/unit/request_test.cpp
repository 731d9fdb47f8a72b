#include <climits>
#include <string>

#include <ostream>

#include <gtest/gtest.h>

#include "shell/request.h"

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

struct NumberCase {
    const char* text;
    int value;
};

std::ostream& operator<<(std::ostream& out, const NumberCase& c)
{
    return out << '"' << std::string(c.text).substr(0, 30) << '"';
}

class WindowNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(WindowNumber, ReadsLikeAtoiWithinRange)
{
    EXPECT_EQ(readWindowNumber(GetParam().text), GetParam().value) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowNumber,
                         ::testing::Values(NumberCase{"590", 590}, NumberCase{"  590 1", 590},
                                           NumberCase{"-12", -12}, NumberCase{"+3", 3}, NumberCase{"", 0},
                                           NumberCase{"x1", 0}, NumberCase{"- 1", 0},
                                           NumberCase{"2147483647", INT_MAX}, NumberCase{"-2147483648", INT_MIN},
                                           // Out of range is no window, not undefined behaviour.
                                           NumberCase{"2147483648", 0}, NumberCase{"-2147483649", 0},
                                           NumberCase{"99999999999999999999999999", 0}));

TEST(WindowNumber, MegabyteOfDigitsIsNoWindow)
{
    const std::string digits(1 << 20, '9');
    EXPECT_EQ(readWindowNumber(digits.c_str()), 0);
    const std::string line = "/p " + digits;
    EXPECT_EQ(readRequest(line.c_str()).letter, 'p');
}

}  // namespace
