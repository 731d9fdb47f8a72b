// velmora-hack: what a Linux screensaver daemon (xscreensaver,
// mate-screensaver) starts. It plays the part of the daemons' framework for
// the saver: it reads the window the daemon hands over and the settings of
// the saver's description, and runs the saver in that window until the
// window goes or the daemon sends SIGTERM.
//
//   velmora-hack --window-id ID   the window, in hex (0x...) or decimal
//   velmora-hack --root           $XSCREENSAVER_WINDOW, else the root window
//   velmora-hack                  $XSCREENSAVER_WINDOW
//   --count N                     balls at the start, 1 to 100 (10)
//   --scale N                     the enlargement, 1 to 8 (automatic)
//   --fps                         the frame rate in a corner
//
// Options may be spelt with one or two dashes. A window id wins over
// --root.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "scene/scene.h"
#include "shell/shell.h"
#include "shell/window_number.h"

namespace {

// The window to run in, and the settings of the saver's description.
struct Settings {
    const char* windowId = nullptr;
    bool root = false;
    HostedSettings run;
};

constexpr int MIN_BALLS = 1;
constexpr int MIN_SCALE = 1;

// Exit status for anything the adapter can't read.
constexpr int USAGE_STATUS = 2;

// One line that names what is wrong, and the usage.
int refuse(const char* problem, const char* what = nullptr)
{
    reportFailure("%s%s%s%s (usage: %s [--root | --window-id ID] [--count N] [--scale N] [--fps])", problem,
                  what ? " '" : "", what ? what : "", what ? "'" : "", program_invocation_short_name);
    return USAGE_STATUS;
}

// The option's name without its one or two dashes, or null for no option.
const char* optionName(const char* arg)
{
    if (arg[0] != '-') {
        return nullptr;
    }
    return arg[1] == '-' ? arg + 2 : arg + 1;
}

// A window id as the daemons give it: all of the text, hex or decimal.
bool readWindowId(const char* text, HWND* window)
{
    int value = 0;
    const char* end = nullptr;
    if (!readWindowNumber(text, NumberBase::DecimalOrHex, &value, &end) || *end != '\0' || value <= 0) {
        return false;
    }
    *window = static_cast<HWND>(value);
    return true;
}

// A whole number, all of the text, from low to high.
bool readSetting(const char* text, int low, int high, int* setting)
{
    int value = 0;
    const char* end = nullptr;
    if (!readWindowNumber(text, NumberBase::Decimal, &value, &end) || *end != '\0' || value < low || value > high) {
        return false;
    }
    *setting = value;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // The endings of the POSIX host, as the program's own entry has them.
    watchForTermination();
    watchForLostDisplay();
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const char* name = optionName(argv[i]);
        if (!name) {
            return refuse("unexpected argument", argv[i]);
        }
        if (std::strcmp(name, "root") == 0) {
            settings.root = true;
        } else if (std::strcmp(name, "fps") == 0) {
            settings.run.showFrameRate = true;
        } else if (std::strcmp(name, "window-id") == 0 || std::strcmp(name, "count") == 0 ||
                   std::strcmp(name, "scale") == 0) {
            if (i + 1 >= argc) {
                return refuse("a value is missing after", argv[i]);
            }
            const char* value = argv[++i];
            if (name[0] == 'w') {
                settings.windowId = value;
            } else if (name[0] == 'c' && !readSetting(value, MIN_BALLS, MAX_BALLS, &settings.run.balls)) {
                return refuse("--count takes a whole number from 1 to 100, not", value);
            } else if (name[0] == 's' && !readSetting(value, MIN_SCALE, MAX_HOSTED_SCALE, &settings.run.scale)) {
                return refuse("--scale takes a whole number from 1 to 8, not", value);
            }
        } else {
            return refuse("unknown option", argv[i]);
        }
    }

    HWND window = 0;
    const char* fromEnvironment = std::getenv("XSCREENSAVER_WINDOW");
    const bool environmentSet = fromEnvironment && *fromEnvironment;
    if (settings.windowId) {
        if (!readWindowId(settings.windowId, &window)) {
            return refuse("not a window id", settings.windowId);
        }
    } else if (environmentSet) {
        if (!readWindowId(fromEnvironment, &window)) {
            return refuse("XSCREENSAVER_WINDOW is not a window id", fromEnvironment);
        }
    } else if (settings.root) {
        window = rootWindow();
        if (!window) {
            reportFailure("cannot open the X display");
            return -1;
        }
    } else {
        return refuse("no window given: pass --window-id ID or --root, or set XSCREENSAVER_WINDOW");
    }
    int result = -1;
    try {
        result = runHostedSaver(window, settings.run);
    } catch (const std::bad_alloc&) {
        reportFailure("out of memory");
    }
    return terminationExitStatus(result);
}
