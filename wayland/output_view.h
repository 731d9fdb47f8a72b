#pragma once

// Inside the Wayland target only: the hosted run on one output, and how it
// ended, which the process that covers that output tells its session.

#include <cstdint>
#include <string>

#include "shell/shell.h"

enum class OutputEnding : std::uint8_t {
    // Nothing the view saw ended it: the run failed, and said why.
    Failed,
    // A key, a button, a scroll, a touch or a pointer that moved.
    PersonsInput,
    // A request to end the process (SIGTERM, SIGINT, SIGHUP, SIGQUIT).
    AskedToEnd,
    // The output went, or the compositor took the surface away.
    OutputGone,
    // This process's connection to the compositor failed: the compositor
    // went, or the connection broke. The session tells which, from its own.
    ConnectionLost,
};

struct OutputRunEnd {
    OutputEnding ending = OutputEnding::Failed;
    // For ConnectionLost: the connection's error.
    std::string loss;
};

// The shell's hosted run on the output, from the view's opening to its
// end, seeded from the output as the hosted run's host.
OutputRunEnd runOnOutputView(OutputGlobalName output, const HostedSettings& settings);
