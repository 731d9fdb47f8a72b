#pragma once

// Inside the Wayland target only: whether the seat has seen what a person
// does, which ends the saver. The seat's devices are followed both ways: a
// keyboard or pointer is taken when the seat gains it and let go when the
// seat loses it, so that a mouse that sleeps and wakes, or a keyboard
// plugged in again, still ends the saver.

#include <wayland-client.h>

struct SeatInput {
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    wl_touch* touch = nullptr;
    // Where the pointer entered or last was; a motion elsewhere is input.
    bool pointerKnown = false;
    wl_fixed_t pointerX = 0;
    wl_fixed_t pointerY = 0;
    // The pointer left the surface since the last look: input, unless the
    // pointer itself went, or the output, meanwhile.
    bool pointerLeft = false;
    // The surface has been shown: keys held as the keyboard enters are a
    // person's from now on, not what was held as the saver came up.
    bool shown = false;
    bool input = false;

    SeatInput() = default;
    SeatInput(const SeatInput&) = delete;
    SeatInput& operator=(const SeatInput&) = delete;
    ~SeatInput();

    // From now on, the seat's keyboard, pointer and touch are listened to.
    void watch(wl_seat* seat);
    void saw() { input = true; }
    // Whether input came, with what the compositor sent up to now
    // considered together; outputGone passes a leave over.
    bool seen(bool outputGone = false);
};
