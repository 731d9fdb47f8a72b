#pragma once

// Calls that exist only because the program runs on a POSIX host rather
// than under Windows, on each Linux target: a host's request to end, a
// screen size for a run without a mode, and the hosted run that a Linux
// screensaver daemon (or an idle daemon) asks for, whose view each target
// gives in its own way. The calls that the shell makes on every target
// are in host.h.

#include <chrono>
#include <cstdint>

#include <allegro.h>

#include "platform/host.h"
#include "posix/win32.h"

// A Linux host ends a saver with SIGTERM, a terminal with SIGINT or SIGHUP,
// a user with SIGQUIT. From this call on, the process's first, each is
// recorded as a request to end instead of ending the process at once: the
// runs' waits wake for it and end the run through its teardown.
void watchForTermination();
// The process's exit status for a run that returned result: 128 and the
// signal's number after SIGHUP or SIGQUIT, result otherwise.
int terminationExitStatus(int result);

// From now on reportFailure hands each reason (without the program's name
// and the newline, its control bytes already shown as text) to sink rather
// than writing a line to standard error: for a process whose lines another
// process says.
void reportFailuresTo(void (*sink)(const char* line));

// Why the last CreateMutexA that returned null could not take the guard:
// the file (or its folder) and the system's reason, as one phrase.
const char* guardProblem();

// True-colour bitmaps created afterwards use the window system's layout
// (5-6-5, red in the high bits), the one the copies into a window read:
// Allegro's Windows-only call, which both Linux targets give.
void set_gdi_color_format();

// The size that SCREEN_W and SCREEN_H give while no graphics mode is set,
// for a run whose area is a window rather than a mode: balls created
// meanwhile take their start positions from it. 0, 0 ends the stand-in.
void standInScreenSize(int width, int height);

// ---------------------------------------------------------------------------
// The hosted run: the saver inside a window that a Linux daemon hands over,
// or on an output that an idle daemon's start covers. Each Linux target
// gives the view; the run (shell/hosted.cpp) is the same on all.

struct HostedView;

// The host of a hosted run goes where the shell takes an HWND, and the
// run's seed is made from it (hostedSeed). Under X11 it is the host
// window's X window id. On Wayland it is an output, named by the
// compositor's name for its wl_output global (as the registry gives it):
// these two conversions are the only way between that and an HWND.
using OutputGlobalName = std::uint32_t;
constexpr HWND hostOfOutput(OutputGlobalName output)
{
    return static_cast<HWND>(output);
}
constexpr OutputGlobalName outputOfHost(HWND host)
{
    return static_cast<OutputGlobalName>(host);
}

// A view that covers the host whole and follows its size: under X11 a
// window of ours over the host window, with that window's visual and
// depth; on Wayland a layer-shell surface over the output of
// outputOfHost(host).
// Null, with the reason in *whyNot, when there is no display or the host
// names nothing that the view can draw into (whyNot left null where
// someone else says it). From now on SIGTERM and SIGINT end the wait below.
HostedView* openHostedView(HWND host, const char** whyNot);
void closeHostedView(HostedView* view);
// The same for a run that can't go on, its display gone or its memory run
// out: what is the process's own is freed, and nothing more is asked of
// the server; the connection goes with the process.
void abandonHostedView(HostedView* view);
// The bitmap whose frames the view will be given, before the run draws
// into it: on every target, what is drawn into it is watched from now on
// (frames/drawing_track.h), so that its first frame is known for what it
// is, a frame of sprites or not. What a view sends of that frame is its
// copy's: on X11 the pixels, whole, as at every new layout; on Wayland
// the sprites where it is one.
void watchHostedFrames(HostedView* view, BITMAP* bitmap);
// The host window's size, in pixels, as the view last saw it.
void hostedViewSize(const HostedView* view, int* width, int* height);

enum class HostedEvent : std::uint8_t {
    // The deadline has come.
    Due,
    // The host's size changed; the view has followed it.
    Resized,
    // The host window is gone, or the process was asked to end.
    Ended,
    // The display is gone; the view has said so.
    Lost,
};

// Waits, without spinning, until the deadline on the monotonic clock or
// until something happens to the host that the run must answer.
HostedEvent waitForHostedView(HostedView* view, std::chrono::steady_clock::time_point deadline);

// Copies a 16-bit bitmap into the view, enlarged scale times by whole-pixel
// blocks, its top-left corner at the view's; what the bitmap does not cover
// at the right and the bottom is black. Only what differs from what the
// view last received is sent; after an exposure or a resize, everything.
// False when there was no memory for it.
bool copyToHostedView(HostedView* view, BITMAP* bitmap, int scale);
