// The one way out of every run that got as far as starting the library.

#include "scene/scene.h"
#include "shell/shell.h"

int endRun(HANDLE guard, int result)
{
    endScene();
    if (backBuffer) {
        destroy_bitmap(backBuffer);
        backBuffer = nullptr;
    }
    if (guard) {
        ReleaseMutex(guard);
        CloseHandle(guard);
    }
    return result;
}
