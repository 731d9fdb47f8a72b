// What a person does on the seat: a key, a button, a scroll, a touch on
// the saver's surfaces; the pointer device's own motion over them. What the
// compositor does (focus, the pointer's entry or leave as surfaces map,
// move or go, a warp, a motion to where the pointer already is, a device
// that goes) is no input. The compositor's `resumed` is kept for the
// session to weigh, and this process's focus told to it.

#include "wayland/seat_input.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

#include "ext-idle-notify-v1-client-protocol.h"
#include "relative-pointer-unstable-v1-client-protocol.h"
#include "wayland/channel.h"
#include "wayland/globals.h"
#ifdef VELMORA_KDE_IDLE
#include "idle-client-protocol.h"
#endif

namespace {

// How long the seat must have been idle for the compositor to say so, in
// milliseconds. Short: the saver shows only once it has (output_view.cpp),
// so that every input after it shows brings `resumed`; long enough that
// the key that started the saver by hand is let go before.
constexpr std::uint32_t IDLE_TIMEOUT_MS = 200;
// How long after a `resumed` a first entry of the pointer is taken for the
// input that brought it: as long as the session weighs a `resumed`.
constexpr int FIRST_ENTRY_MS = 300;

// Whether a `resumed` came within FIRST_ENTRY_MS.
bool justResumed(const SeatInput* view)
{
    itimerspec left = {};
    return view->resumedTimer >= 0 && timerfd_gettime(view->resumedTimer, &left) == 0 &&
           (left.it_value.tv_sec != 0 || left.it_value.tv_nsec != 0);
}

SeatInput* inputOf(void* data)
{
    return static_cast<SeatInput*>(data);
}

// The surface's focus, as the session is told it: only where it changed.
void setFocus(bool& held, bool now, OutputNews gained, OutputNews lost)
{
    if (held != now) {
        held = now;
        tellSession(now ? gained : lost);
    }
}
void setPointerFocus(SeatInput* view, bool now)
{
    setFocus(view->pointerFocus, now, OutputNews::PointerIn, OutputNews::PointerOut);
}
void setKeyboardFocus(SeatInput* view, bool now)
{
    setFocus(view->keyboardFocus, now, OutputNews::KeyboardIn, OutputNews::KeyboardOut);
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
    setKeyboardFocus(view, true);
}
void keyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface*)
{
    setKeyboardFocus(inputOf(data), false);
}
void key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t state)
{
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) {
        inputOf(data)->saw();
    }
}
void modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void repeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
// Every event given a handler, by name, whatever the version of
// libwayland's headers: a later one adds events to the listener (ones of
// seat versions beyond what is bound, which never come).
wl_keyboard_listener makeKeyboardListener()
{
    wl_keyboard_listener listener{};
    listener.keymap = keymap;
    listener.enter = keyboardEnter;
    listener.leave = keyboardLeave;
    listener.key = key;
    listener.modifiers = modifiers;
    listener.repeat_info = repeatInfo;
    return listener;
}
const wl_keyboard_listener keyboardListener = makeKeyboardListener();

void pointerEnter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface*, wl_fixed_t x, wl_fixed_t y)
{
    SeatInput* view = inputOf(data);
    view->pointerKnown = true;
    view->pointerX = x;
    view->pointerY = y;
    // No pointer over the saver.
    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
    // A first entry that comes with the compositor's `resumed` (in either
    // order) or just after it is the input that brought it: the pointer's
    // first motion over a surface that mapped under it (its relative
    // motion went to no surface), or a click's release there.
    if (!view->everEntered) {
        view->everEntered = true;
        view->firstEntryWake = view->wake;
        if (justResumed(view)) {
            view->saw();
        }
    }
    setPointerFocus(view, true);
}
void pointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*)
{
    SeatInput* view = inputOf(data);
    view->pointerKnown = false;
    setPointerFocus(view, false);
}
void pointerMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    // The compositor moves the pointer over a surface whose output changed
    // size, scale or place: where the device's own motion comes apart, or
    // the compositor tells of a person's motion itself once it has been
    // idle, that word is taken alone.
    SeatInput* view = inputOf(data);
    const bool told = view->relative() || (view->notified() && view->idled);
    if (!told && view->pointerKnown && (x != view->pointerX || y != view->pointerY)) {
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
#ifdef WL_POINTER_AXIS_RELATIVE_DIRECTION_SINCE_VERSION
void axisRelativeDirection(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
#endif
wl_pointer_listener makePointerListener()
{
    wl_pointer_listener listener{};
    listener.enter = pointerEnter;
    listener.leave = pointerLeave;
    listener.motion = pointerMotion;
    listener.button = pointerButton;
    listener.axis = pointerAxis;
    listener.frame = pointerFrame;
    listener.axis_source = axisSource;
    listener.axis_stop = axisStop;
    listener.axis_discrete = axisDiscrete;
    listener.axis_value120 = axisValue120;
#ifdef WL_POINTER_AXIS_RELATIVE_DIRECTION_SINCE_VERSION
    listener.axis_relative_direction = axisRelativeDirection;
#endif
    return listener;
}
const wl_pointer_listener pointerListener = makePointerListener();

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
wl_touch_listener makeTouchListener()
{
    wl_touch_listener listener{};
    listener.down = touchDown;
    listener.up = touchUp;
    listener.motion = touchMotion;
    listener.frame = touchFrame;
    listener.cancel = touchCancel;
    listener.shape = touchShape;
    listener.orientation = touchOrientation;
    return listener;
}
const wl_touch_listener touchListener = makeTouchListener();

void relativeMotion(void* data, zwp_relative_pointer_v1*, std::uint32_t, std::uint32_t, wl_fixed_t dx, wl_fixed_t dy,
                    wl_fixed_t dxRaw, wl_fixed_t dyRaw)
{
    if (dx != 0 || dy != 0 || dxRaw != 0 || dyRaw != 0) {
        inputOf(data)->saw();
    }
}
const zwp_relative_pointer_v1_listener relativeListener = {relativeMotion};

// The compositor's word. A `resumed` comes only after an `idled`.
void idled(void* data)
{
    inputOf(data)->idled = true;
}
void resumed(void* data)
{
    SeatInput* view = inputOf(data);
    view->resumed = true;
    if (view->resumedTimer >= 0) {
        itimerspec limit = {};
        limit.it_value.tv_nsec = static_cast<long>(FIRST_ENTRY_MS) * 1000000L;
        timerfd_settime(view->resumedTimer, 0, &limit, nullptr);
    }
    if (view->firstEntryWake == view->wake) {
        view->saw();
    }
}
void notificationIdled(void* data, ext_idle_notification_v1*)
{
    idled(data);
}
void notificationResumed(void* data, ext_idle_notification_v1*)
{
    resumed(data);
}
const ext_idle_notification_v1_listener notificationListener = {notificationIdled, notificationResumed};
#ifdef VELMORA_KDE_IDLE
void kdeIdled(void* data, org_kde_kwin_idle_timeout*)
{
    idled(data);
}
void kdeResumed(void* data, org_kde_kwin_idle_timeout*)
{
    resumed(data);
}
const org_kde_kwin_idle_timeout_listener kdeTimeoutListener = {kdeIdled, kdeResumed};
#endif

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
    setKeyboardFocus(view, false);
}

void releasePointer(SeatInput* view)
{
    if (view->relativePointer) {
        zwp_relative_pointer_v1_destroy(view->relativePointer);
        view->relativePointer = nullptr;
    }
    letGo(view->pointer, wl_pointer_release, wl_pointer_destroy);
    view->pointerKnown = false;
    setPointerFocus(view, false);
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
        if (view->relativePointers) {
            view->relativePointer =
                zwp_relative_pointer_manager_v1_get_relative_pointer(view->relativePointers, view->pointer);
            zwp_relative_pointer_v1_add_listener(view->relativePointer, &relativeListener, view);
        }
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
wl_seat_listener makeSeatListener()
{
    wl_seat_listener listener{};
    listener.capabilities = seatCapabilities;
    listener.name = seatName;
    return listener;
}
const wl_seat_listener seatListener = makeSeatListener();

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
    if (idleNotification) {
        ext_idle_notification_v1_destroy(idleNotification);
    }
    if (resumedTimer >= 0) {
        close(resumedTimer);
    }
#ifdef VELMORA_KDE_IDLE
    if (kdeIdleTimeout) {
        org_kde_kwin_idle_timeout_release(kdeIdleTimeout);
    }
#endif
}

void SeatInput::watch(WaylandGlobals& g)
{
    relativePointers = g.relativePointers;
    resumedTimer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    wl_seat_add_listener(g.seat, &seatListener, this);
    if (g.idleNotifier) {
        // The notification that idle inhibitors (a video playing) do not
        // hold back, where there is one: the seat's input alone.
#ifdef EXT_IDLE_NOTIFIER_V1_GET_INPUT_IDLE_NOTIFICATION_SINCE_VERSION
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(g.idleNotifier)) >=
            EXT_IDLE_NOTIFIER_V1_GET_INPUT_IDLE_NOTIFICATION_SINCE_VERSION) {
            idleNotification =
                ext_idle_notifier_v1_get_input_idle_notification(g.idleNotifier, IDLE_TIMEOUT_MS, g.seat);
        }
#endif
        if (!idleNotification) {
            idleNotification = ext_idle_notifier_v1_get_idle_notification(g.idleNotifier, IDLE_TIMEOUT_MS, g.seat);
        }
        ext_idle_notification_v1_add_listener(idleNotification, &notificationListener, this);
        return;
    }
#ifdef VELMORA_KDE_IDLE
    if (g.kdeIdle) {
        kdeIdleTimeout = org_kde_kwin_idle_get_idle_timeout(g.kdeIdle, g.seat, IDLE_TIMEOUT_MS);
        org_kde_kwin_idle_timeout_add_listener(kdeIdleTimeout, &kdeTimeoutListener, this);
    }
#endif
}
