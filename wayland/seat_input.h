#pragma once

// Inside the Wayland target only: whether the seat has seen what a person
// does, which ends the saver.

#include <wayland-client.h>

struct SeatInput {
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    wl_touch* touch = nullptr;
    // Where the pointer entered or last was; a motion elsewhere is input.
    bool pointerKnown = false;
    wl_fixed_t pointerX = 0;
    wl_fixed_t pointerY = 0;
    bool input = false;

    SeatInput() = default;
    SeatInput(const SeatInput&) = delete;
    SeatInput& operator=(const SeatInput&) = delete;
    ~SeatInput();

    // From now on, the seat's keyboard, pointer and touch are listened to.
    void watch(wl_seat* seat);
    void saw() { input = true; }
    bool seen() const { return input; }
};
