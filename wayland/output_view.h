#pragma once

// Inside the Wayland target only: how the hosted run's view on one output
// ended, which the process that covers that output tells its session.

#include <cstdint>

enum class OutputEnding : std::uint8_t {
    // Still running, or the run itself failed (it said why).
    None,
    // A key, a button, a scroll, a touch or a pointer that moved; or a
    // request to end.
    Input,
    // The output went, or the compositor took the surface away.
    OutputGone,
    // The connection failed: outputViewLoss says why.
    Lost,
};

OutputEnding outputViewEnding();
const char* outputViewLoss();
