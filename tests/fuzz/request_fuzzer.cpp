// libFuzzer target: the reading of the command line, as WinMain does it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The start-up code hands over a NUL-terminated string.
    const std::string line(reinterpret_cast<const char*>(data), size);
    const Request request = readRequest(line.c_str());
    // The letter is a character value, lowered or left as it was.
    if (request.letter < -128 || request.letter > 255) {
        __builtin_trap();
    }
    return 0;
}
