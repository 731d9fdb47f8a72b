// A stand-in for the screensaver host's window in end-to-end tests:
//   hostwin [WIDTH [HEIGHT [COUNT]]]
// makes COUNT (1) top-level windows of the given size side by side, prints
// their ids (decimal), one a line, once they are mapped, then obeys lines
// on stdin for the first of them: "resize W H" resizes it, "destroy"
// destroys it; "quit" (or the end of stdin) closes the connection, which
// destroys them all.

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const int width = argc > 1 ? std::atoi(argv[1]) : 152;
    const int height = argc > 2 ? std::atoi(argv[2]) : 112;
    const int count = argc > 3 ? std::atoi(argv[3]) : 1;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "hostwin: no display\n");
        return 1;
    }
    const int screenNumber = DefaultScreen(display);
    std::vector<Window> windows;
    for (int i = 0; i < count; ++i) {
        // A colour of its own, so that a screenshot tells host from preview.
        const Window window = XCreateSimpleWindow(display, RootWindow(display, screenNumber), 10 + i * (width + 10),
                                                  10, width, height, 0, 0, 0x203080);
        XStoreName(display, window, "velmora-test-host");
        XSelectInput(display, window, StructureNotifyMask);
        XMapWindow(display, window);
        windows.push_back(window);
    }
    for (int mapped = 0; mapped < count;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) {
            ++mapped;
        }
    }
    for (const Window window : windows) {
        std::printf("%lu\n", window);
    }
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        unsigned newWidth = 0;
        unsigned newHeight = 0;
        if (std::sscanf(line.c_str(), "resize %u %u", &newWidth, &newHeight) == 2) {
            XResizeWindow(display, windows[0], newWidth, newHeight);
            XSync(display, False);
            std::printf("resized\n");
            std::fflush(stdout);
        } else if (line == "destroy") {
            XDestroyWindow(display, windows[0]);
            XSync(display, False);
            std::printf("destroyed\n");
            std::fflush(stdout);
        } else if (line == "quit") {
            break;
        }
    }
    XCloseDisplay(display);
    return 0;
}
