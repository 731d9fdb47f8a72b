// velmora-hack: what a Linux screensaver daemon (xscreensaver,
// mate-screensaver) starts. It reads the window the daemon hands over and
// runs the preview request on it, which draws inside that window and ends
// when the window goes or the daemon sends SIGTERM.
//
//   velmora-hack -window-id ID    the window, in hex (0x...) or decimal
//   velmora-hack -root            $XSCREENSAVER_WINDOW, else the root window
//   velmora-hack                  $XSCREENSAVER_WINDOW
//
// Options may be spelt with one or two dashes.

#include <X11/Xlib.h>
#include <limits.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* program = "velmora-hack";

int usage(const char* problem, const char* detail)
{
    std::fprintf(stderr, "%s: %s%s%s\n", program, problem, detail ? ": " : "", detail ? detail : "");
    std::fprintf(stderr, "usage: %s [-root | -window-id ID]   (ID in hex 0x... or decimal)\n", program);
    return 2;
}

// A window id, hex with 0x or decimal, whole and within what a window
// number on the command line can carry.
bool readWindowId(const char* text, long* id)
{
    if (!text || !*text) {
        return false;
    }
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = hex ? text + 2 : text;
    if (!*digits) {
        return false;
    }
    for (const char* p = digits; *p; ++p) {
        if (hex ? !std::isxdigit(static_cast<unsigned char>(*p)) : !std::isdigit(static_cast<unsigned char>(*p))) {
            return false;
        }
    }
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(digits, &end, hex ? 16 : 10);
    if (errno != 0 || *end != '\0' || value <= 0 || value > INT_MAX) {
        return false;
    }
    *id = value;
    return true;
}

bool isOption(const char* arg, const char* name)
{
    if (arg[0] != '-') {
        return false;
    }
    const char* bare = arg[1] == '-' ? arg + 2 : arg + 1;
    return std::strcmp(bare, name) == 0;
}

// The velmora program beside this one, else the one on PATH.
std::string velmoraPath()
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        self[length] = '\0';
        std::string path(self);
        const std::string::size_type slash = path.rfind('/');
        if (slash != std::string::npos) {
            path.erase(slash + 1);
            path += "velmora";
            if (access(path.c_str(), X_OK) == 0) {
                return path;
            }
        }
    }
    return "velmora";
}

}  // namespace

int main(int argc, char** argv)
{
    bool root = false;
    const char* given = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (isOption(argv[i], "root")) {
            root = true;
        } else if (isOption(argv[i], "window-id")) {
            if (i + 1 >= argc) {
                return usage("-window-id needs a window id", nullptr);
            }
            given = argv[++i];
        } else {
            return usage("unknown argument", argv[i]);
        }
    }

    long id = 0;
    const char* fromEnvironment = std::getenv("XSCREENSAVER_WINDOW");
    if (given) {
        if (!readWindowId(given, &id)) {
            return usage("not a window id", given);
        }
    } else if (fromEnvironment && *fromEnvironment) {
        if (!readWindowId(fromEnvironment, &id)) {
            return usage("XSCREENSAVER_WINDOW is not a window id", fromEnvironment);
        }
    } else if (root) {
        Display* display = XOpenDisplay(nullptr);
        if (!display) {
            return usage("cannot open the X display", std::getenv("DISPLAY"));
        }
        id = static_cast<long>(DefaultRootWindow(display));
        XCloseDisplay(display);
    } else {
        return usage("no window given", "pass -window-id ID or -root, or set XSCREENSAVER_WINDOW");
    }

    const std::string velmora = velmoraPath();
    const std::string request = "/p:" + std::to_string(id);
    char* const args[] = {const_cast<char*>(velmora.c_str()), const_cast<char*>(request.c_str()), nullptr};
    // Replaced by the preview, so that the daemon's SIGTERM reaches it.
    execvp(velmora.c_str(), args);
    std::fprintf(stderr, "%s: cannot run %s: %s\n", program, velmora.c_str(), std::strerror(errno));
    return 127;
}
