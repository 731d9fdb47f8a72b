#pragma once

// Inside the Wayland target only: whether the seat has seen what a person
// does, which ends the saver. The saver's own surfaces' keys, buttons,
// scrolls and touches count, and their pointer device's own motion (the
// compositor's relative motion, where it offers it, which a warp or a
// layout changed never brings; elsewhere a motion to a new spot, until the
// compositor has said the seat is idle). An entry or a leave of the
// pointer is no input: a compositor moves the pointer's focus for its own
// reasons (a layout changed, a lock came). The one exception is the first
// entry, where it comes with or just after the compositor's `resumed`:
// some compositors enter a surface that mapped under a resting pointer
// only at its first motion, or at a click's release.
//
// The compositor's idle notification, where it offers one, sees every
// device whatever has the focus (a key at a lock, a scroll with no surface
// under it). Its `resumed` is weighed by the session (session.cpp), which
// knows where the focus is on every output: it also comes for what the
// compositor does of itself (sway's `cursor set`, a reload). An output's
// process tells its session where its focus is.
//
// The seat's devices are followed both ways: a keyboard or pointer is
// taken when the seat gains it and let go when the seat loses it, so that
// a mouse that sleeps and wakes, or a keyboard plugged in again, still
// ends the saver.

#include <wayland-client.h>

struct WaylandGlobals;
struct ext_idle_notification_v1;
struct org_kde_kwin_idle_timeout;
struct zwp_relative_pointer_manager_v1;
struct zwp_relative_pointer_v1;

struct SeatInput {
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    wl_touch* touch = nullptr;
    zwp_relative_pointer_manager_v1* relativePointers = nullptr;
    zwp_relative_pointer_v1* relativePointer = nullptr;
    // Whether this process's surface has the pointer's or the keyboard's
    // focus, and whether the pointer has ever entered it.
    bool pointerFocus = false;
    bool keyboardFocus = false;
    bool everEntered = false;
    // Where the pointer entered or last was; a motion elsewhere is input.
    bool pointerKnown = false;
    wl_fixed_t pointerX = 0;
    wl_fixed_t pointerY = 0;
    // The compositor's idle notification, where it offers one, and
    // whether it has said the seat is idle: from then on, every input
    // brings its `resumed`.
    ext_idle_notification_v1* idleNotification = nullptr;
    org_kde_kwin_idle_timeout* kdeIdleTimeout = nullptr;
    bool idled = false;
    // A `resumed` came since the owner last looked.
    bool resumed = false;
    // The owner's count of its wakes, and the wake that brought the first
    // entry: a `resumed` in that wake came with it.
    unsigned long wake = 1;
    unsigned long firstEntryWake = 0;
    // A kernel timer, whatever the process's clock, armed at each
    // `resumed`: a first entry while it runs came with it, in the same
    // wake or after (sway 1.10 enters at a click's release, after the
    // press's `resumed`).
    int resumedTimer = -1;
    // The surface has been shown: keys held as the keyboard enters are a
    // person's from now on, not what was held as the saver came up.
    bool shown = false;
    bool input = false;

    SeatInput() = default;
    SeatInput(const SeatInput&) = delete;
    SeatInput& operator=(const SeatInput&) = delete;
    ~SeatInput();

    // From now on, the seat's keyboard, pointer and touch are listened to,
    // and the compositor's idle notification where it has one.
    void watch(WaylandGlobals& globals);
    // Whether the compositor will say when a person does something.
    bool notified() const { return idleNotification || kdeIdleTimeout; }
    // Whether the pointer device's own motion is told apart from the
    // compositor's.
    bool relative() const { return relativePointers != nullptr; }
    void saw() { input = true; }
    bool seen() const { return input; }
};
