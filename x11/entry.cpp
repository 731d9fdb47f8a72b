// The process entry: hands WinMain the command line as the Win32 start-up
// code does, and makes its result the exit status. Before anything else it
// makes the POSIX host's endings the program's own: the signals that ask a
// saver to end, a lost display, and memory that runs out.

#include <new>
#include <string>

#include "x11/posix_host.h"
#include "x11/win32.h"

struct InstanceTag {
    int unused;
};

namespace {

struct EntryState {
    InstanceTag programInstance;
};

EntryState state;

}  // namespace

int main(int argc, char** argv)
{
    watchForTermination();
    watchForLostDisplay();
    int result = -1;
    try {
        // What follows the program's name: the arguments joined by single blanks.
        std::string commandLine;
        for (int i = 1; i < argc; ++i) {
            if (i > 1) {
                commandLine += ' ';
            }
            commandLine += argv[i];
        }
        result = WinMain(&state.programInstance, nullptr, commandLine.data(), SW_SHOWDEFAULT);
    } catch (const std::bad_alloc&) {
        // The last line of defence: every run answers a failed allocation
        // of its own; this is for one in a place that can't.
        reportFailure("out of memory");
    }
    return terminationExitStatus(result);
}
