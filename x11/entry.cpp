// The process entry: hands WinMain the command line as the Win32 start-up
// code does, and makes its result the exit status. Before anything else it
// makes the POSIX host's endings the program's own: the signals that ask a
// saver to end, a lost display, and memory that runs out.

#include <algorithm>
#include <new>
#include <string>

#include "posix/posix_host.h"
#include "x11/x11_host.h"
#include "posix/win32.h"

struct InstanceTag {
    int unused;
};

namespace {

struct EntryState {
    InstanceTag programInstance;
    // What GetCommandLineA gives: the program's name, quoted, then the
    // arguments.
    std::string commandLine;
};

EntryState state;

}  // namespace

LPSTR GetCommandLineA()
{
    return state.commandLine.data();
}

int main(int argc, char** argv)
{
    watchForTermination();
    watchForLostDisplay();
    int result = -1;
    try {
        // The program's name as Windows quotes it, so that what follows
        // it is found the same way: a quote in the name itself is dropped.
        std::string& line = state.commandLine;
        line = "\"";
        for (const char* c = argc > 0 ? argv[0] : "velmora"; *c; ++c) {
            if (*c != '"') {
                line += *c;
            }
        }
        line += '"';
        const size_t arguments = line.size() + 1;
        // What follows the program's name: the arguments joined by single blanks.
        for (int i = 1; i < argc; ++i) {
            line += ' ';
            line += argv[i];
        }
        result = WinMain(&state.programInstance, nullptr, line.data() + std::min(arguments, line.size()),
                         SW_SHOWDEFAULT);
    } catch (const std::bad_alloc&) {
        // The last line of defence: every run answers a failed allocation
        // of its own; this is for one in a place that can't.
        reportFailure("out of memory");
    }
    return terminationExitStatus(result);
}
