#pragma once

// Inside the Wayland target only: the session, which covers every output
// with a process of its own (the scene is one a process), starts one for
// each output there is and each that comes, stops the one of an output
// that goes, and ends them all together.

// Runs the session on the compositor of WAYLAND_DISPLAY, its outputs'
// processes being this program again with the same arguments. Where
// readyFd is a descriptor, a byte is written to it and it is closed once
// every output shows the saver. The process's exit status: 0 after input
// or a request to end, or when another session covers the display; 255
// with one line said when it can't start or go on.
int runSession(int argc, char** argv, int readyFd);
