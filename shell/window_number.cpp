/*
 * Builds the number digit by digit in a long long, digitValue telling where it ends, and narrows
 * it to int once it fits.
 */
#include "shell/window_number.h"

#include <cctype>
#include <climits>

namespace {

int digitValue(char c, int radix)
{
    // The ctype functions are undefined for negative values other than EOF.
    const unsigned char u = static_cast<unsigned char>(c);
    int digit = -1;
    if (std::isdigit(u)) {
        digit = c - '0';
    } else if (radix == 16 && std::isxdigit(u)) {
        digit = std::tolower(u) - 'a' + 10;
    }
    return digit;
}

}  // namespace

bool readWindowNumber(const char* text, NumberBase base, int* value, const char** end)
{
    *value = 0;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    int radix = 10;
    // Without a hex digit after it the prefix doesn't count: "0xg" reads as 0 and ends at the x.
    if (base == NumberBase::DecimalOrHex && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digitValue(p[2], 16) >= 0) {
        radix = 16;
        p += 2;
    }
    const char* digits = p;
    long long magnitude = 0;
    bool inRange = true;
    for (int digit; (digit = digitValue(*p, radix)) >= 0; ++p) {
        // Past the range the digits are still read to their end, without
        // overflow.
        if (inRange) {
            magnitude = magnitude * radix + digit;
            // INT_MAX + 1 still passes, for the sake of -2147483648; without the minus the last
            // check refuses it.
            inRange = magnitude <= static_cast<long long>(INT_MAX) + 1;
        }
    }
    // Set on failure too; with no digits it is left past the blanks and sign.
    if (end) {
        *end = p;
    }
    const long long signedValue = negative ? -magnitude : magnitude;
    if (p == digits || !inRange || signedValue < INT_MIN || signedValue > INT_MAX) {
        return false;
    }
    *value = static_cast<int>(signedValue);
    return true;
}
