// The program's entry: one request a process.

#include "shell/request.h"
#include "shell/shell.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR, int)
{
    // From the whole line: the start-up code's copy of what follows the
    // program's name can lose a byte from 0x80 up next to it, and that
    // byte makes it no request.
    const Request request = readRequest(afterProgramName(GetCommandLineA()));
    switch (request.letter) {
    case 's':
        return runSaver(instance, previousInstance, request.parentWindow);
    case 'p':
        return runPreview(instance, previousInstance, request.parentWindow);
    case 'c':
        return showControlsMessage(instance, previousInstance, request.parentWindow);
    case 'a':
        return showNoPasswordMessage(instance, previousInstance, request.parentWindow);
    default:
        return 0;
    }
}
