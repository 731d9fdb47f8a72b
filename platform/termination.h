#pragma once

// Inside the layer only: SIGTERM and SIGINT as a request to end.

// From now on either signal is recorded instead of ending the process.
void watchForTermination();
// Whether one has come.
bool terminationRequested();
