#!/usr/bin/python3
"""What KWin shows, through its session bus:

    kwin_screenshot.py OUTPUT FILE   a screenshot of the output (Virtual-0,
                                     ...) as a binary PPM, by ScreenShot2
    kwin_screenshot.py can-capture   KWin's compositing (gl2, qpainter...),
                                     and 0 where its screenshot effect is
                                     supported there, 3 where it is not
    kwin_screenshot.py windows       KWin's outputs and windows as its own
                                     scripting sees them, one a line:
                                     output NAME X Y WIDTH HEIGHT
                                     window PID LAYER X Y WIDTH HEIGHT
                                       OUTPUT shown|hidden

For a screenshot KWin writes the image's rows into a pipe it is handed and
says its size and format in its answer. Every failure ends this at once
with 1 and a line on stderr: nothing waits past its limit."""

import os
import re
import sys
import tempfile
import threading

import dbus

FORMAT_RGB32 = 4
FORMAT_ARGB32 = 5
FORMAT_ARGB32_PREMULTIPLIED = 6
# Each of KWin's answers, and the pipe's rows after it, within this.
LIMIT_SECONDS = 30
NOT_SUPPORTED = 3


class Failed(Exception):
    pass


def kwin(path):
    # Each call names its interface: no introspection first.
    return dbus.SessionBus().get_object("org.kde.KWin", path, introspect=False)


def capture(output, path):
    read_end, write_end = os.pipe()
    data = bytearray()

    # KWin writes as it answers: the pipe is read meanwhile, until KWin
    # closes its copy of the write end (ours is closed whatever the call
    # did, or the reader would wait for ever).
    def drain():
        with os.fdopen(read_end, "rb") as pipe:
            for chunk in iter(lambda: pipe.read(1 << 16), b""):
                data.extend(chunk)

    reader = threading.Thread(target=drain, daemon=True)
    reader.start()
    try:
        options = {"native-resolution": dbus.Boolean(True, variant_level=1)}
        result = kwin("/org/kde/KWin/ScreenShot2").CaptureScreen(
            output, options, dbus.types.UnixFd(write_end),
            dbus_interface="org.kde.KWin.ScreenShot2", timeout=LIMIT_SECONDS)
    finally:
        os.close(write_end)
    reader.join(LIMIT_SECONDS)
    if reader.is_alive():
        raise Failed(f"KWin kept the pipe open {LIMIT_SECONDS} s after its answer")
    width, height = int(result["width"]), int(result["height"])
    stride, image_format = int(result["stride"]), int(result["format"])
    if image_format not in (FORMAT_RGB32, FORMAT_ARGB32, FORMAT_ARGB32_PREMULTIPLIED):
        raise Failed(f"an image of format {image_format}")
    if len(data) < stride * height:
        raise Failed(f"{len(data)} bytes, not {stride * height}")
    # Each pixel is 0xAARRGGBB in the machine's order: B, G, R, A here.
    rgb = bytearray(width * height * 3)
    for y in range(height):
        row = data[y * stride:y * stride + width * 4]
        out = rgb[y * width * 3:(y + 1) * width * 3]
        out[0::3], out[1::3], out[2::3] = row[2::4], row[1::4], row[0::4]
        rgb[y * width * 3:(y + 1) * width * 3] = out
    with open(path, "wb") as image:
        image.write(b"P6\n%d %d\n255\n" % (width, height))
        image.write(rgb)
    return 0


def can_capture():
    # Whether the effect could run with this compositing, which KWin knows
    # before it has loaded its effects (ScreenShot2 comes with the effect).
    supported = kwin("/Effects").isEffectSupported(
        "screenshot", dbus_interface="org.kde.kwin.Effects", timeout=LIMIT_SECONDS)
    print(kwin("/Compositor").Get("org.kde.kwin.Compositing", "compositingType",
                                  dbus_interface="org.freedesktop.DBus.Properties", timeout=LIMIT_SECONDS))
    return 0 if supported else NOT_SUPPORTED


# KWin's own script: its outputs, then every window it has, each with its
# layer (KWin's number for it), its frame and its output, handed back by a
# call on the bus to this process. KWin 6 names its outputs and lists its
# windows by windowList(); KWin 5 only numbers its screens.
SCRIPT = """
let answer;
try {
    const lines = [];
    if (workspace.screens) {
        for (const o of workspace.screens) {
            const g = o.geometry;
            lines.push(["output", o.name, g.x, g.y, g.width, g.height].join(" "));
        }
    } else {
        for (let i = 0; i < workspace.numScreens; i++) {
            const g = workspace.clientArea(KWin.ScreenArea, i, 0);
            lines.push(["output", "screen" + i, g.x, g.y, g.width, g.height].join(" "));
        }
    }
    const windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
    for (let i = 0; i < windows.length; i++) {
        const w = windows[i];
        const g = w.frameGeometry;
        const output = w.output && w.output.name ? w.output.name : "screen" + w.screen;
        lines.push(["window", w.pid, w.layer, g.x, g.y, g.width, g.height, output, w.hidden ? "hidden" : "shown"].join(" "));
    }
    answer = lines.join("\\n");
} catch (error) {
    answer = "error: " + error;
}
callDBus("%(service)s", "/", "org.velmora.Test", "Windows", answer);
"""
# KWin's layers by their numbers: KWin 6 has no dock layer of its own.
LAYERS = {
    5: ["Desktop", "Below", "Normal", "Dock", "Above", "Notification", "Active", "Popup",
        "CriticalNotification", "OnScreenDisplay", "Overlay", "Unmanaged"],
    6: ["Desktop", "Below", "Normal", "Above", "Notification", "Active", "Popup",
        "CriticalNotification", "OnScreenDisplay", "Overlay", "Unmanaged"],
}


def kwin_major():
    information = kwin("/KWin").supportInformation(dbus_interface="org.kde.KWin", timeout=LIMIT_SECONDS)
    found = re.search(r"^KWin version: (\d+)\.", information, re.MULTILINE)
    if not found or int(found.group(1)) not in LAYERS:
        raise Failed("a KWin whose layers this does not know: " + (found.group(0) if found else "no version"))
    return int(found.group(1))


def windows():
    from dbus.mainloop.glib import DBusGMainLoop
    import dbus.service
    from gi.repository import GLib

    # Before the bus's first use: this process answers KWin's call.
    DBusGMainLoop(set_as_default=True)
    layers = LAYERS[kwin_major()]
    bus = dbus.SessionBus()
    service = f"org.velmora.Test.p{os.getpid()}"
    name = dbus.service.BusName(service, bus)
    loop = GLib.MainLoop()
    got = []

    class Receiver(dbus.service.Object):
        @dbus.service.method("org.velmora.Test", in_signature="s")
        def Windows(self, lines):
            got.append(str(lines))
            loop.quit()

    receiver = Receiver(bus, "/")
    plugin = f"velmora_windows_{os.getpid()}"
    with tempfile.NamedTemporaryFile("w", suffix=".js", dir=os.environ.get("XDG_RUNTIME_DIR")) as script:
        script.write(SCRIPT % {"service": service})
        script.flush()
        scripting = dbus.Interface(kwin("/Scripting"), "org.kde.kwin.Scripting")
        # loadScript has two forms: the one with a plugin's name, which
        # unloadScript takes.
        if int(scripting.loadScript(script.name, plugin, signature="ss", timeout=LIMIT_SECONDS)) < 0:
            raise Failed("KWin did not load the script")
        try:
            scripting.start(timeout=LIMIT_SECONDS)
            GLib.timeout_add_seconds(LIMIT_SECONDS, loop.quit)
            loop.run()
        finally:
            scripting.unloadScript(plugin, timeout=LIMIT_SECONDS)
    del receiver, name
    if not got:
        raise Failed(f"KWin's script did not call back within {LIMIT_SECONDS} s")
    if got[0].startswith("error: "):
        raise Failed(f"KWin's script: {got[0]}")
    for line in got[0].splitlines():
        fields = line.split()
        if fields[0] == "window":
            layer = int(fields[2])
            fields[2] = layers[layer] if 0 <= layer < len(layers) else f"layer{layer}"
        print(" ".join(fields))
    return 0


def main():
    try:
        if len(sys.argv) == 3:
            return capture(sys.argv[1], sys.argv[2])
        if sys.argv[1:] == ["can-capture"]:
            return can_capture()
        if sys.argv[1:] == ["windows"]:
            return windows()
        print("usage: kwin_screenshot.py OUTPUT FILE | can-capture | windows", file=sys.stderr)
        return 2
    except Exception as error:  # pylint: disable=broad-except
        # Whatever went wrong, one line and at once.
        print(f"kwin_screenshot.py: {error}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
