#pragma once

// Inside the layer only: the requests to end that the signals make.

// Whether one has come.
bool terminationRequested();
// A descriptor that becomes readable when one comes, for waits that must
// wake at once; -1 if it could not be made.
int terminationFd();
// In a child forked to go on alone: a wait of its own to wake, so that
// the parent's requests are not taken for its own.
void watchForTerminationAfresh();
