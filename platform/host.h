#pragma once

#include <cstddef>

// What the shell asks of its host beyond Win32 and Allegro. Each target
// gives the calls its own meaning:
//   X11 (velmora, velmora-hack): every call, with the work that a POSIX
//     host under X11 needs;
//   Windows (velmora.scr): every call, most of them nothing, for Windows
//     and Allegro do it themselves;
//   Wayland (velmora-wayland): only the hosted run is built there, so only
//     what it calls: reportFailure and the three calls on a request to end,
//     which posix/ gives both Linux targets. The full-screen calls are not
//     given.

// The X11 form of a full-screen mode that has fully taken hold: waits
// (bounded) until the focus changes and the pointer warp of Allegro's
// own start-up have reached it, so that they are not taken for the user.
// Gives the full-screen window the program's title as well.
void settleFullScreenMode();

// Allegro's mouse state shows a button only while it is down when the
// run looks; a press released before that, as a tap on a touchpad or a
// click sent as one pair of events gives, is seen through these: from the
// watch on (once the mouse is installed), whether any button went down.
void watchMouseButtons();
bool mouseButtonPressed();

// Under a limit on the address space (ulimit -v), Allegro's start-up
// can fail an allocation inside Xlib, which aborts the process instead of
// reporting it. Whether the room that the start-up takes is there; always
// true without such a limit.
bool roomToStartFullScreen();

// Whether the full-screen mode's picture will be right on this display:
// false, with the reason, for a display without true colour. On a true
// colour display whose pixels differ from Allegro's, Allegro's
// conversion of each frame is replaced by the layer's.
bool fullScreenModeDrawable(const char** whyNot);

// Why Allegro's start (install_allegro) failed on this host, into reason:
// under X11 the display that could not be opened, or that none is named.
// True where Allegro's own message adds to it.
bool describeStartFailure(char* reason, std::size_t size);

// Why a run refuses or fails, where this host's user sees it: on Linux one
// line on standard error that begins with the name the program was started
// by, as every Linux screensaver's messages do; on Windows, where a saver
// has no console, the debugger's output.
void reportFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A host's request to end the run: from now on it calls the handler, which
// must be async-signal-safe; at once when one has come already.
void onTerminationRequest(void (*handler)());
// Allegro's start puts handlers of its own in place of ours. Between
// these two calls a request waits, and afterwards ours hold again.
void holdTermination();
void resumeTermination();
