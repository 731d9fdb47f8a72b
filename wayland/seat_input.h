#pragma once

// Inside the Wayland target only: whether the seat has seen what a person
// does, which ends the saver. Where the compositor offers an idle
// notification, its word is taken: it sees every device whatever has the
// focus (a key at a lock, a scroll with no surface under it), and no
// change of the outputs. The saver's own surfaces' keys, buttons and
// scrolls count too; their pointer's motion counts only where the
// compositor gives no such word (or has not yet said the seat is idle),
// and its entry or leave never: a compositor moves the pointer's focus for
// its own reasons (a layout changed, a lock came).
//
// The seat's devices are followed both ways: a keyboard or pointer is
// taken when the seat gains it and let go when the seat loses it, so that
// a mouse that sleeps and wakes, or a keyboard plugged in again, still
// ends the saver.

#include <wayland-client.h>

struct WaylandGlobals;
struct ext_idle_notification_v1;
struct org_kde_kwin_idle_timeout;

struct SeatInput {
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    wl_touch* touch = nullptr;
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
    void saw() { input = true; }
    bool seen() const { return input; }
};
