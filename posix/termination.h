#pragma once

// Inside the layer only: the requests to end that the signals make.

// Whether one has come.
bool terminationRequested();
// A descriptor that becomes readable when one comes, for waits that must
// wake at once; -1 if it could not be made.
int terminationFd();
