#include "shell/request.h"

#include <allegro.h>

#include "shell/window_number.h"

Request readRequest(const char* commandLine)
{
    const char* p = commandLine;
    if (*p == '-' || *p == '/') {
        ++p;
    }
    Request request;
    if (*p != '\0' && (p[1] == ' ' || p[1] == ':')) {
        // atoi's reading, but a number outside the range of int is no
        // window (0) rather than undefined. A window number is an X window
        // id; negative numbers keep their bits, as a handle would.
        int number = 0;
        readWindowNumber(p + 2, NumberBase::Decimal, &number, nullptr);
        request.parentWindow = windowOfNumber(number);
    } else {
        request.parentWindow = GetActiveWindow();
    }
    // The character as a signed value: bytes from 0x80 stay what they are.
    request.letter = utolower(static_cast<signed char>(*p));
    return request;
}

const char* afterProgramName(const char* commandLine)
{
    const char* p = commandLine;
    if (*p == '"') {
        ++p;
        while (*p != '\0' && *p != '"') {
            ++p;
        }
        if (*p == '"') {
            ++p;
        }
    } else {
        while (*p != '\0' && *p != ' ' && *p != '\t') {
            ++p;
        }
    }
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    return p;
}
