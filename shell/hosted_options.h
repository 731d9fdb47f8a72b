#pragma once

// The hosted run's settings on a command line, as every Linux entry of it
// reads them: --count N, --scale N and --fps, each spelt with one or two
// dashes; the entries add options of their own.

#include <cstdint>

#include "shell/shell.h"

// Exit status for a command line that an entry can't read.
constexpr int USAGE_STATUS = 2;

// The option's name without its one or two dashes, or null for no option.
const char* optionName(const char* arg);

// A whole number, all of the text, from low to high.
bool readSetting(const char* text, int low, int high, int* setting);

enum class OptionRead : std::uint8_t {
    // One of the settings, read into the settings; *i is past its value.
    Taken,
    // Not one of the settings: the entry's own, or unknown.
    NotASetting,
    // One of the settings, but its value is missing or out of range:
    // *problem says what, *what names the text.
    Refused,
};

// Reads argv[*i] when it is one of the settings.
OptionRead readHostedOption(int argc, char** argv, int* i, HostedSettings* settings, const char** problem,
                            const char** what);

// One line that names what is wrong (and the text, where there is one)
// with the entry's usage; returns USAGE_STATUS.
int refuseCommandLine(const char* usage, const char* problem, const char* what = nullptr);
