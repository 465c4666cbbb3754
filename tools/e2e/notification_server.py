#!/usr/bin/python3
"""A stand-in desktop notification server for tests: owns org.freedesktop.Notifications on
the session bus it is started on, records every Notify call as a JSON line, and, when asked,
answers a notification that offers an action by invoking that action as a user's click would.

    notification_server.py RECORD_FILE [--click ACTION] [--no-actions]
"""

import argparse
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"


class Server(dbus.service.Object):
    def __init__(self, bus, record, click, actions):
        super().__init__(bus, PATH)
        self.record = record
        self.click = click
        self.actions = actions
        self.next_id = 0

    @dbus.service.method(NAME, out_signature="as")
    def GetCapabilities(self):
        return ["body"] + (["actions"] if self.actions else [])

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        self.next_id += 1
        nid = self.next_id
        entry = {"id": nid, "app": str(app), "summary": str(summary), "body": str(body),
                 "actions": [str(a) for a in actions],
                 "urgency": int(hints.get("urgency", -1))}
        with open(self.record, "a") as f:
            f.write(json.dumps(entry) + "\n")
        if self.click and self.click in entry["actions"][0::2]:
            GLib.timeout_add(100, self._invoke, nid, self.click)
        return dbus.UInt32(nid)

    def _invoke(self, nid, action):
        self.ActionInvoked(dbus.UInt32(nid), action)
        self.NotificationClosed(dbus.UInt32(nid), dbus.UInt32(2))
        return False

    @dbus.service.method(NAME, in_signature="u")
    def CloseNotification(self, nid):
        self.NotificationClosed(nid, dbus.UInt32(3))

    @dbus.service.method(NAME, out_signature="ssss")
    def GetServerInformation(self):
        return ("stand-in", "pellux-tests", "1", "1.2")

    @dbus.service.signal(NAME, signature="us")
    def ActionInvoked(self, nid, action):
        pass

    @dbus.service.signal(NAME, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("record")
    parser.add_argument("--click", default="")
    parser.add_argument("--no-actions", action="store_true")
    args = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)  # noqa: F841 (kept alive)
    Server(bus, args.record, args.click, not args.no_actions)
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    sys.exit(main())
