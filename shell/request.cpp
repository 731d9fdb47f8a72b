#include "shell/request.h"

#include <cctype>
#include <climits>

#include <allegro.h>

int readWindowNumber(const char* text)
{
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) {
            return 0;
        }
    }
    value = negative ? -value : value;
    if (value < INT_MIN || value > INT_MAX) {
        return 0;
    }
    return static_cast<int>(value);
}

Request readRequest(const char* commandLine)
{
    const char* p = commandLine;
    if (*p == '-' || *p == '/') {
        ++p;
    }
    Request request;
    if (*p != '\0' && (p[1] == ' ' || p[1] == ':')) {
        // A window number is an X window id; negative numbers keep their
        // bits, as a handle would.
        request.parentWindow = static_cast<HWND>(static_cast<long>(readWindowNumber(p + 2)));
    } else {
        request.parentWindow = GetActiveWindow();
    }
    // The character as a signed value: bytes from 0x80 stay what they are.
    request.letter = utolower(static_cast<signed char>(*p));
    return request;
}
