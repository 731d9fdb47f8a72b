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
#include "shell/hosted_options.h"
#include "shell/shell.h"
#include "shell/window_number.h"

namespace {

// The window to run in, and the settings of the saver's description.
struct Settings {
    const char* windowId = nullptr;
    bool root = false;
    HostedSettings run;
};

constexpr char USAGE[] = "[--root | --window-id ID] [--count N] [--scale N] [--fps]";

int refuse(const char* problem, const char* what = nullptr)
{
    return refuseCommandLine(USAGE, problem, what);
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

}  // namespace

int main(int argc, char** argv)
{
    // The endings of the POSIX host, as the program's own entry has them.
    watchForTermination();
    watchForLostDisplay();
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const char* problem = nullptr;
        const char* what = nullptr;
        switch (readHostedOption(argc, argv, &i, &settings.run, &problem, &what)) {
        case OptionRead::Taken:
            continue;
        case OptionRead::Refused:
            return refuse(problem, what);
        case OptionRead::NotASetting:
            break;
        }
        const char* name = optionName(argv[i]);
        if (!name) {
            return refuse("unexpected argument", argv[i]);
        }
        if (std::strcmp(name, "root") == 0) {
            settings.root = true;
        } else if (std::strcmp(name, "window-id") == 0) {
            if (i + 1 >= argc) {
                return refuse("a value is missing after", argv[i]);
            }
            settings.windowId = argv[++i];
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
