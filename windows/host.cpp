// The host calls on Windows: the system and Allegro already do what
// they stand for on Linux, so most have nothing to do here.

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "windows/face.h"

// The DirectX drivers hand over the display in one step.
void settleFullScreenMode() {}

// DirectInput keeps every press in Allegro's mouse state.
void watchMouseButtons() {}

bool mouseButtonPressed()
{
    return false;
}

// Allegro's start-up reports its failures itself.
bool roomToStartFullScreen()
{
    return true;
}

// The mode is 16-bit colour whatever the desktop's depth.
bool fullScreenModeDrawable(const char**)
{
    return true;
}

// Allegro's own message says what its start-up met.
bool describeStartFailure(char* reason, std::size_t size)
{
    std::snprintf(reason, size, "cannot start Allegro");
    return true;
}

void reportFailure(const char* format, ...)
{
    char line[512] = "velmora: ";
    const std::size_t used = std::strlen(line);
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line + used, sizeof line - used - 1, format, arguments);
    va_end(arguments);
    std::strcat(line, "\n");
    OutputDebugStringA(line);
}

// Windows ends a saver with messages of its own, which Allegro's
// window and the preview's window receive.
void onTerminationRequest(void (*)()) {}
void holdTermination() {}
void resumeTermination() {}
