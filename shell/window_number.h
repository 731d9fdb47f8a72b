#pragma once

#include <cstdint>

#include "platform/platform.h"

// The one reader of a window number, for the host's command line and for
// the Linux daemons' window ids.

enum class NumberBase : std::uint8_t {
    // Decimal digits only, as the screensaver host writes them.
    Decimal,
    // Decimal, or hex after 0x or 0X, as the Linux daemons write them.
    DecimalOrHex,
};

// Reads a window number at the start of text: blanks, an optional sign,
// then digits up to the first other character, which *end is left at.
// False, with *value 0, when there are no digits or the number lies outside
// the range of int.
bool readWindowNumber(const char* text, NumberBase base, int* value, const char** end);

// A window as its number and back: a handle on Windows, an X window id on
// Linux; the cast is the one each of those types takes from an integer.
inline HWND windowOfNumber(long number)
{
    return (HWND)(std::intptr_t)number;  // NOLINT
}

inline long numberOfWindow(HWND window)
{
    return (long)(std::intptr_t)window;  // NOLINT
}
