// libFuzzer target: the reading of the command line, as WinMain does it,
// and of a window id as the Linux daemons hand one to the adapter.

#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/request.h"
#include "shell/window_number.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The start-up code hands over a NUL-terminated string.
    const std::string line(reinterpret_cast<const char*>(data), size);
    const Request request = readRequest(line.c_str());
    // The letter is a character value, lowered or left as it was.
    if (request.letter < -128 || request.letter > 255) {
        __builtin_trap();
    }
    // A window id is read within the text, and is no number when unread.
    int value = 0;
    const char* end = nullptr;
    const bool read = readWindowNumber(line.c_str(), NumberBase::DecimalOrHex, &value, &end);
    if (end < line.c_str() || end > line.c_str() + line.size() || (!read && value != 0)) {
        __builtin_trap();
    }
    return 0;
}
