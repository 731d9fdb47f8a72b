// A run's refusals and failures, said on standard error in the form of
// every Linux program: the program's name, a colon, the reason.

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "posix/posix_host.h"

namespace {

// Where the lines go instead of standard error, once a program says so.
void (*failureSink)(const char* line) = nullptr;

// The length of the UTF-8 sequence that starts text, or 0 where the bytes
// are not one, or one that encodes a C1 control (U+0080 to U+009F), which
// a terminal would act on.
std::size_t printableSequence(const unsigned char* text)
{
    const unsigned char lead = text[0];
    std::size_t length = 0;
    unsigned long value = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        value = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        value = lead & 0x0fu;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        value = lead & 0x07u;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xc0u) != 0x80u) {
            return 0;
        }
        value = value << 6 | (text[i] & 0x3fu);
    }
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    const bool surrogate = value >= 0xd800 && value <= 0xdfff;
    if (overlong || surrogate || value > 0x10ffff || (value >= 0x80 && value <= 0x9f)) {
        return 0;
    }
    return length;
}

// The text as it may reach a terminal: control bytes (a newline, an
// escape) and bytes that are no UTF-8 are written as \xNN, so that a name
// from the environment or the command line can neither start a line of
// its own nor send the terminal a command.
void appendShown(char* line, std::size_t size, std::size_t* used, const char* text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t i = 0; bytes[i] != '\0' && *used + 1 < size;) {
        const unsigned char byte = bytes[i];
        if (byte >= 0x20 && byte < 0x7f) {
            line[(*used)++] = static_cast<char>(byte);
            ++i;
            continue;
        }
        const std::size_t length = byte >= 0x80 ? printableSequence(bytes + i) : 0;
        if (length > 0) {
            if (*used + length >= size) {
                break;
            }
            for (std::size_t k = 0; k < length; ++k) {
                line[(*used)++] = static_cast<char>(bytes[i + k]);
            }
            i += length;
            continue;
        }
        if (*used + 4 >= size) {
            break;
        }
        std::snprintf(line + *used, size - *used, "\\x%02x", byte);
        *used += 4;
        ++i;
    }
    line[*used] = '\0';
}

}  // namespace

void reportFailuresTo(void (*sink)(const char* line))
{
    failureSink = sink;
}

void reportFailure(const char* format, ...)
{
    char reason[512];
    va_list arguments;
    va_start(arguments, format);
    // Started just above; the analyser loses track of it in the fortified
    // vsnprintf.
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
    const int length = std::vsnprintf(reason, sizeof reason, format, arguments);
    va_end(arguments);
    if (length < 0) {
        reason[0] = '\0';
    }
    // One line whole, written at once, so that lines of two processes on
    // one terminal never interleave.
    char line[1024];
    std::size_t used = 0;
    if (failureSink) {
        appendShown(line, sizeof line - 1, &used, reason);
        failureSink(line);
        return;
    }
    appendShown(line, sizeof line - 1, &used, program_invocation_short_name);
    appendShown(line, sizeof line - 1, &used, ": ");
    appendShown(line, sizeof line - 1, &used, reason);
    line[used] = '\n';
    line[used + 1] = '\0';
    std::fputs(line, stderr);
}
