// How a run lets go of what it made: the scene, the back buffer, the guard.

#include "scene/scene.h"
#include "shell/shell.h"

void dropScene()
{
    endScene();
    if (backBuffer) {
        destroy_bitmap(backBuffer);
        backBuffer = nullptr;
    }
}

int endRun(HANDLE guard, int result)
{
    dropScene();
    if (guard) {
        ReleaseMutex(guard);
        CloseHandle(guard);
    }
    return result;
}
