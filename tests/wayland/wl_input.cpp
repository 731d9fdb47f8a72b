// The tests' hand on a headless compositor, which has no input devices of
// its own: a virtual pointer that moves, clicks and scrolls, and a list of
// the outputs with their globals' names (the seed of each output's scene).
//
//   wl_input outputs            one line an output: GLOBAL NAME
//   wl_input globals            one line a global: INTERFACE VERSION
//   wl_input hold SECONDS       a pointer that exists and does nothing
//   wl_input motion DX DY       moves the pointer by DX, DY
//   wl_input click              presses and releases the left button
//   wl_input scroll             one step of the wheel
//   wl_input kwin-hold SECONDS  KWin's fake input: a device that exists and
//                               does nothing
//   wl_input kwin-key           KWin's fake input: presses and releases A
//   wl_input kwin-motion DX DY  KWin's fake input: moves the pointer
//   wl_input kwin-click         KWin's fake input: presses and releases the
//                               left button
//   wl_input kwin-scroll        KWin's fake input: one step of the wheel
//
// The virtual pointer is wlroots' (sway); KWin offers its own fake input
// instead, to a client of KWin's own user. A new device's first events
// can be lost while the compositor sets it up: each command waits a
// moment after making it.

#include <linux/input-event-codes.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include <wayland-client.h>

#include "fake-input-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

struct State {
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
    org_kde_kwin_fake_input* fake = nullptr;
    std::map<std::uint32_t, std::string> outputs;
    std::map<wl_output*, std::uint32_t> names;
    std::map<std::string, std::uint32_t> globals;
};

void outputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                    const char*, const char*, std::int32_t)
{
}
void outputMode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
void outputDone(void*, wl_output*) {}
void outputScale(void*, wl_output*, std::int32_t) {}
void outputName(void* data, wl_output* output, const char* name)
{
    auto* state = static_cast<State*>(data);
    state->outputs[state->names[output]] = name;
}
void outputDescription(void*, wl_output*, const char*) {}
const wl_output_listener outputListener = {outputGeometry, outputMode, outputDone, outputScale, outputName,
                                           outputDescription};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
{
    auto* state = static_cast<State*>(data);
    state->globals[interface] = version;
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !state->seat) {
        state->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        state->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    } else if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
        state->fake = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        state->outputs[name] = "?";
        if (version >= 4) {
            auto* output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 4));
            state->names[output] = name;
            wl_output_add_listener(output, &outputListener, state);
        }
    }
}
void globalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener = {global, globalRemove};

std::uint32_t now()
{
    return static_cast<std::uint32_t>(time(nullptr) * 1000);
}

int usage()
{
    std::fprintf(stderr, "usage: wl_input outputs | globals | hold SECONDS | motion DX DY | click | scroll | kwin-hold SECONDS | "
                         "kwin-key | kwin-motion DX DY | kwin-click | kwin-scroll\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return usage();
    }
    const std::string command = argv[1];
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wl_input: no Wayland display\n");
        return 1;
    }
    State state;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &state);
    wl_display_roundtrip(display);
    wl_display_roundtrip(display);
    // What the connection holds goes with it.
    const auto finish = [&](int status) {
        for (const auto& entry : state.names) {
            wl_output_destroy(entry.first);
        }
        if (state.manager) {
            zwlr_virtual_pointer_manager_v1_destroy(state.manager);
        }
        if (state.fake) {
            org_kde_kwin_fake_input_destroy(state.fake);
        }
        if (state.seat) {
            wl_seat_destroy(state.seat);
        }
        wl_registry_destroy(registry);
        wl_display_disconnect(display);
        return status;
    };
    if (command == "outputs") {
        for (const auto& [name, output] : state.outputs) {
            std::printf("%u %s\n", name, output.c_str());
        }
        return finish(0);
    }
    if (command == "globals") {
        for (const auto& [interface, version] : state.globals) {
            std::printf("%s %u\n", interface.c_str(), version);
        }
        return finish(0);
    }
    if (command.rfind("kwin-", 0) == 0) {
        if (!state.fake) {
            std::fprintf(stderr, "wl_input: the compositor has no fake input\n");
            return finish(1);
        }
        org_kde_kwin_fake_input_authenticate(state.fake, "wl_input", "the tests' hand");
        wl_display_roundtrip(display);
        // KWin drops what a client sends in its first half second.
        usleep(700000);
        if (command == "kwin-hold" && argc == 3) {
            sleep(static_cast<unsigned>(std::atoi(argv[2])));
        } else if (command == "kwin-key") {
            org_kde_kwin_fake_input_keyboard_key(state.fake, KEY_A, WL_KEYBOARD_KEY_STATE_PRESSED);
            wl_display_roundtrip(display);
            usleep(100000);
            org_kde_kwin_fake_input_keyboard_key(state.fake, KEY_A, WL_KEYBOARD_KEY_STATE_RELEASED);
        } else if (command == "kwin-click") {
            org_kde_kwin_fake_input_button(state.fake, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
            wl_display_roundtrip(display);
            usleep(50000);
            org_kde_kwin_fake_input_button(state.fake, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (command == "kwin-scroll") {
            org_kde_kwin_fake_input_axis(state.fake, WL_POINTER_AXIS_VERTICAL_SCROLL, wl_fixed_from_int(15));
        } else if (command == "kwin-motion" && argc == 4) {
            org_kde_kwin_fake_input_pointer_motion(state.fake, wl_fixed_from_int(std::atoi(argv[2])),
                                                   wl_fixed_from_int(std::atoi(argv[3])));
        } else {
            finish(2);
            return usage();
        }
        wl_display_roundtrip(display);
        return finish(0);
    }
    if (!state.manager) {
        std::fprintf(stderr, "wl_input: the compositor has no virtual pointer\n");
        return finish(1);
    }
    zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(state.manager, state.seat);
    wl_display_roundtrip(display);
    usleep(300000);
    if (command == "hold" && argc == 3) {
        sleep(static_cast<unsigned>(std::atoi(argv[2])));
    } else if (command == "motion" && argc == 4) {
        zwlr_virtual_pointer_v1_motion(pointer, now(), wl_fixed_from_int(std::atoi(argv[2])),
                                       wl_fixed_from_int(std::atoi(argv[3])));
        zwlr_virtual_pointer_v1_frame(pointer);
    } else if (command == "click") {
        zwlr_virtual_pointer_v1_button(pointer, now(), BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_roundtrip(display);
        usleep(50000);
        zwlr_virtual_pointer_v1_button(pointer, now(), BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(pointer);
    } else if (command == "scroll") {
        zwlr_virtual_pointer_v1_axis_source(pointer, WL_POINTER_AXIS_SOURCE_WHEEL);
        zwlr_virtual_pointer_v1_axis_discrete(pointer, now(), WL_POINTER_AXIS_VERTICAL_SCROLL, wl_fixed_from_int(15),
                                              1);
        zwlr_virtual_pointer_v1_frame(pointer);
    } else {
        zwlr_virtual_pointer_v1_destroy(pointer);
        finish(2);
        return usage();
    }
    wl_display_roundtrip(display);
    usleep(100000);
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    return finish(0);
}
