#pragma once

#include "platform/platform.h"

// What the host asks for: the request letter, lowered, and the window the
// request is for.
struct Request {
    int letter;
    HWND parentWindow;
};

// Reads a command line as the host writes it: at most one leading '-' or
// '/', the request letter in either case, and after a blank or ':' the
// decimal number of the parent window; without one, the active window.
Request readRequest(const char* commandLine);
