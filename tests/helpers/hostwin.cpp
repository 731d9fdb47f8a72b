// A stand-in for the screensaver host's window in end-to-end tests: a
// top-level window of the given size that prints its id (decimal) once it
// is mapped, then obeys lines on stdin: "destroy" destroys the window,
// "quit" (or the end of stdin) closes the connection.

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    const int width = argc > 1 ? std::atoi(argv[1]) : 152;
    const int height = argc > 2 ? std::atoi(argv[2]) : 112;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "hostwin: no display\n");
        return 1;
    }
    const int screenNumber = DefaultScreen(display);
    // A colour of its own, so that a screenshot tells host from preview.
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screenNumber), 10, 10, width, height, 0,
                                              0, 0x203080);
    XStoreName(display, window, "velmora-test-host");
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) {
            break;
        }
    }
    std::printf("%lu\n", window);
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "destroy") {
            XDestroyWindow(display, window);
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
