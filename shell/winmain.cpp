// The program's entry: one request a process.

#include "shell/request.h"
#include "shell/shell.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int)
{
    const Request request = readRequest(commandLine);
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
