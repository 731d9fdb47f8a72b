#!/usr/bin/python3
"""A stand-in for logind on a bus of the test's own, as much of it as an
idle daemon asks for (swayidle's before-sleep): the session, the sleep
inhibitor, and PrepareForSleep, sent when this process gets SIGUSR1.

    DBUS_SYSTEM_BUS_ADDRESS=unix:path=... fake_logind.py

Prints "ready" once it owns its name, and "sleep" each time it sends the
signal."""

import os
import signal
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

MANAGER = "org.freedesktop.login1.Manager"
SESSION = "/org/freedesktop/login1/session/velmora"


class Manager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/login1")
        # The inhibitors' other ends, kept open as logind keeps them.
        self.inhibitors = []

    @dbus.service.method(MANAGER, in_signature="s", out_signature="o")
    def GetSession(self, _name):
        return SESSION

    @dbus.service.method(MANAGER, in_signature="u", out_signature="o")
    def GetSessionByPID(self, _pid):
        return SESSION

    @dbus.service.method(MANAGER, in_signature="ssss", out_signature="h")
    def Inhibit(self, _what, _who, _why, _mode):
        read_end, write_end = os.pipe()
        self.inhibitors.append(read_end)
        handed = dbus.types.UnixFd(write_end)
        os.close(write_end)
        return handed

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, _interface, name):
        if name == "BlockInhibited":
            return dbus.String("", variant_level=1)
        raise dbus.exceptions.DBusException("no property " + name)

    @dbus.service.signal(MANAGER, signature="b")
    def PrepareForSleep(self, _going):
        pass


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
    name = dbus.service.BusName("org.freedesktop.login1", bus)
    manager = Manager(bus)
    loop = GLib.MainLoop()

    def sleep():
        manager.PrepareForSleep(True)
        print("sleep", flush=True)
        return GLib.SOURCE_REMOVE

    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, lambda: sleep() or True)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: loop.quit() or False)
    print("ready", flush=True)
    loop.run()
    del name
    return 0


if __name__ == "__main__":
    sys.exit(main())
