// What a person does on the seat: a key, a button, a scroll, a touch, a
// pointer that moves, within the surface or off it to another output. What
// the compositor does (focus, the pointer's entry as a surface maps under
// it, a motion to where the pointer already is, a device that goes) is no
// input.

#include "wayland/seat_input.h"

#include <unistd.h>

#include <cstdint>

namespace {

SeatInput* inputOf(void* data)
{
    return static_cast<SeatInput*>(data);
}

void keymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t)
{
    close(fd);
}
void keyboardEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface*, wl_array* keys)
{
    // A keyboard that appears as its first key goes down (a virtual one, a
    // wireless one waking) brings that key in here, not as a key event.
    SeatInput* view = inputOf(data);
    if (view->shown && keys && keys->size > 0) {
        view->saw();
    }
}
void keyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t state)
{
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) {
        inputOf(data)->saw();
    }
}
void modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void repeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
const wl_keyboard_listener keyboardListener = {keymap, keyboardEnter, keyboardLeave, key, modifiers, repeatInfo};

void pointerEnter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface*, wl_fixed_t x, wl_fixed_t y)
{
    SeatInput* view = inputOf(data);
    view->pointerKnown = true;
    view->pointerX = x;
    view->pointerY = y;
    // No pointer over the saver.
    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
}
void pointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*)
{
    // Judged once what came with it is known: the pointer's own going
    // sends a leave too.
    SeatInput* view = inputOf(data);
    view->pointerKnown = false;
    view->pointerLeft = true;
}
void pointerMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    SeatInput* view = inputOf(data);
    if (view->pointerKnown && (x != view->pointerX || y != view->pointerY)) {
        view->saw();
    }
    view->pointerKnown = true;
    view->pointerX = x;
    view->pointerY = y;
}
void pointerButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t state)
{
    if (state == WL_POINTER_BUTTON_STATE_PRESSED) {
        inputOf(data)->saw();
    }
}
void pointerAxis(void* data, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t value)
{
    if (value != 0) {
        inputOf(data)->saw();
    }
}
void pointerFrame(void*, wl_pointer*) {}
void axisSource(void*, wl_pointer*, std::uint32_t) {}
void axisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void axisDiscrete(void* data, wl_pointer*, std::uint32_t, std::int32_t steps)
{
    if (steps != 0) {
        inputOf(data)->saw();
    }
}
void axisValue120(void* data, wl_pointer*, std::uint32_t, std::int32_t value)
{
    if (value != 0) {
        inputOf(data)->saw();
    }
}
const wl_pointer_listener pointerListener = {pointerEnter, pointerLeave, pointerMotion, pointerButton,
                                             pointerAxis,  pointerFrame, axisSource,    axisStop,
                                             axisDiscrete, axisValue120};

void touchDown(void* data, wl_touch*, std::uint32_t, std::uint32_t, wl_surface*, std::int32_t, wl_fixed_t,
               wl_fixed_t)
{
    inputOf(data)->saw();
}
void touchUp(void*, wl_touch*, std::uint32_t, std::uint32_t, std::int32_t) {}
void touchMotion(void*, wl_touch*, std::uint32_t, std::int32_t, wl_fixed_t, wl_fixed_t) {}
void touchFrame(void*, wl_touch*) {}
void touchCancel(void*, wl_touch*) {}
void touchShape(void*, wl_touch*, std::int32_t, wl_fixed_t, wl_fixed_t) {}
void touchOrientation(void*, wl_touch*, std::int32_t, wl_fixed_t) {}
const wl_touch_listener touchListener = {touchDown,   touchUp,    touchMotion,     touchFrame,
                                         touchCancel, touchShape, touchOrientation};

// Lets go of a device's object: released where the seat's version has the
// request (3, for all three), destroyed where it has not.
template <typename Device>
void letGo(Device*& device, void (*release)(Device*), void (*destroy)(Device*))
{
    static_assert(WL_KEYBOARD_RELEASE_SINCE_VERSION == 3 && WL_POINTER_RELEASE_SINCE_VERSION == 3 &&
                  WL_TOUCH_RELEASE_SINCE_VERSION == 3);
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(device)) >= 3) {
        release(device);
    } else {
        destroy(device);
    }
    device = nullptr;
}

void releaseKeyboard(SeatInput* view)
{
    letGo(view->keyboard, wl_keyboard_release, wl_keyboard_destroy);
}

void releasePointer(SeatInput* view)
{
    letGo(view->pointer, wl_pointer_release, wl_pointer_destroy);
    view->pointerKnown = false;
    view->pointerLeft = false;
}

void releaseTouch(SeatInput* view)
{
    letGo(view->touch, wl_touch_release, wl_touch_destroy);
}

void seatCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities)
{
    SeatInput* view = inputOf(data);
    const bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    const bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    const bool touch = capabilities & WL_SEAT_CAPABILITY_TOUCH;
    if (keyboard && !view->keyboard) {
        view->keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(view->keyboard, &keyboardListener, view);
    } else if (!keyboard && view->keyboard) {
        releaseKeyboard(view);
    }
    if (pointer && !view->pointer) {
        view->pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(view->pointer, &pointerListener, view);
    } else if (!pointer && view->pointer) {
        releasePointer(view);
    }
    if (touch && !view->touch) {
        view->touch = wl_seat_get_touch(seat);
        wl_touch_add_listener(view->touch, &touchListener, view);
    } else if (!touch && view->touch) {
        releaseTouch(view);
    }
}
void seatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener = {seatCapabilities, seatName};

}  // namespace

SeatInput::~SeatInput()
{
    if (keyboard) {
        releaseKeyboard(this);
    }
    if (pointer) {
        releasePointer(this);
    }
    if (touch) {
        releaseTouch(this);
    }
}

bool SeatInput::seen(bool outputGone)
{
    // A pointer that left for another output (a motion across, which
    // brings no motion event here) is a person's; one whose device or
    // output went meanwhile is not.
    if (pointerLeft && pointer && shown && !outputGone) {
        input = true;
    }
    pointerLeft = false;
    return input;
}

void SeatInput::watch(wl_seat* seat)
{
    wl_seat_add_listener(seat, &seatListener, this);
}
