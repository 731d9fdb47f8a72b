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

// What follows the program's name on the whole command line, as the
// system's start-up code finds it: a name in double quotes ends at the
// closing quote, any other at the first blank or tab; the blanks and tabs
// after it are skipped. Every byte after the name stays as it is.
const char* afterProgramName(const char* commandLine);
