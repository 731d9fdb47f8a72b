/*
 * Reads one command-line setting at a time into HostedSettings and words the refusal of a bad one.
 * The caller's index moves only when a setting that takes a value has one following it. Refusals
 * come back as a problem and the offending text, which refuseCommandLine can print.
 */
#include "shell/hosted_options.h"

#include <cerrno>
#include <cstring>

#include "scene/scene.h"
#include "shell/window_number.h"

namespace {

constexpr int MIN_BALLS = 1;
constexpr int MIN_SCALE = 1;

}  // namespace

// Both -fps and --fps give "fps"; a lone dash gives an empty name, which matches no setting.
const char* optionName(const char* arg)
{
    if (arg[0] != '-') {
        return nullptr;
    }
    return arg[1] == '-' ? arg + 2 : arg + 1;
}

bool readSetting(const char* text, int low, int high, int* setting)
{
    int value = 0;
    const char* end = nullptr;
    // The end check turns down text such as "12x". On failure *setting keeps its old value.
    if (!readWindowNumber(text, NumberBase::Decimal, &value, &end) || *end != '\0' || value < low || value > high) {
        return false;
    }
    *setting = value;
    return true;
}

OptionRead readHostedOption(int argc, char** argv, int* i, HostedSettings* settings, const char** problem,
                            const char** what)
{
    const char* name = optionName(argv[*i]);
    if (!name) {
        return OptionRead::NotASetting;
    }
    if (std::strcmp(name, "fps") == 0) {
        settings->showFrameRate = true;
        return OptionRead::Taken;
    }
    const bool count = std::strcmp(name, "count") == 0;
    if (!count && std::strcmp(name, "scale") != 0) {
        return OptionRead::NotASetting;
    }
    if (*i + 1 >= argc) {
        *problem = "a value is missing after";
        *what = argv[*i];
        return OptionRead::Refused;
    }
    // Steps onto the value, not beyond it: with --count at index 1, *i ends as 2.
    const char* value = argv[++*i];
    if (count && !readSetting(value, MIN_BALLS, MAX_BALLS, &settings->balls)) {
        *problem = "--count takes a whole number from 1 to 100, not";
        *what = value;
        return OptionRead::Refused;
    }
    if (!count && !readSetting(value, MIN_SCALE, MAX_HOSTED_SCALE, &settings->scale)) {
        *problem = "--scale takes a whole number from 1 to 8, not";
        *what = value;
        return OptionRead::Refused;
    }
    return OptionRead::Taken;
}

int refuseCommandLine(const char* usage, const char* problem, const char* what)
{
    reportFailure("%s%s%s%s (usage: %s %s)", problem, what ? " '" : "", what ? what : "", what ? "'" : "",
                  program_invocation_short_name, usage);
    return USAGE_STATUS;
}
