#!/usr/bin/python3
"""A screenshot of one of KWin's outputs, as a binary PPM, through KWin's
ScreenShot2 interface on the session bus:

    kwin_screenshot.py OUTPUT FILE

OUTPUT is the output's name (Virtual-0, ...). KWin writes the image's rows
into a pipe it is handed and says its size and format in its answer."""

import os
import sys
import threading

import dbus

FORMAT_RGB32 = 4
FORMAT_ARGB32 = 5
FORMAT_ARGB32_PREMULTIPLIED = 6


def main():
    if len(sys.argv) != 3:
        print("usage: kwin_screenshot.py OUTPUT FILE", file=sys.stderr)
        return 2
    output, path = sys.argv[1], sys.argv[2]
    shot = dbus.SessionBus().get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2")
    read_end, write_end = os.pipe()
    data = bytearray()

    # KWin writes as it answers: the pipe is read meanwhile.
    def drain():
        with os.fdopen(read_end, "rb") as pipe:
            for chunk in iter(lambda: pipe.read(1 << 16), b""):
                data.extend(chunk)

    reader = threading.Thread(target=drain)
    reader.start()
    options = {"native-resolution": dbus.Boolean(True, variant_level=1)}
    result = shot.CaptureScreen(output, options, dbus.types.UnixFd(write_end),
                                dbus_interface="org.kde.KWin.ScreenShot2", timeout=30)
    os.close(write_end)
    reader.join()
    width, height = int(result["width"]), int(result["height"])
    stride, image_format = int(result["stride"]), int(result["format"])
    if image_format not in (FORMAT_RGB32, FORMAT_ARGB32, FORMAT_ARGB32_PREMULTIPLIED):
        print(f"kwin_screenshot.py: an image of format {image_format}", file=sys.stderr)
        return 1
    if len(data) < stride * height:
        print(f"kwin_screenshot.py: {len(data)} bytes, not {stride * height}", file=sys.stderr)
        return 1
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


if __name__ == "__main__":
    sys.exit(main())
