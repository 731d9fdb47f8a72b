// The process entry: hands WinMain the command line as the Win32 start-up
// code does, and makes its result the exit status.

#include <string>

#include "platform/win32.h"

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
    // What follows the program's name: the arguments joined by single blanks.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            commandLine += ' ';
        }
        commandLine += argv[i];
    }
    return WinMain(&state.programInstance, nullptr, commandLine.data(), SW_SHOWDEFAULT);
}
