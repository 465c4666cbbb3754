#!/usr/bin/python3
"""The destination page end to end: the real pxcsysui on Xvfb in a test LAN with a simulated
scanner that has a destination panel, driven through AT-SPI as a screen-reader user would. A
user folder and an application are put on the front panel and OK is pressed; the scanner then
lists them when it asks for the client preferences, a scan sent to the folder lands there, and
the application (a recording stand-in on a test PATH) is started with every page.

    destpage_e2e.py --build BUILD --lan NAME [--screenshots DIR] [--keep]

Runs with the system's python3, which has pyatspi (python3-pyatspi)."""

import argparse
import os
import re
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from atspi_driver import Desktop, wait_until  # noqa: E402

UID = "0a11000000010000"
PROPERTY_TITLE = "Pellux Property"
AVAILABLE, FRONT = "Available Destination list", "Front Panel Destination list"
TO_FRONT = "Move to the front panel"
FOLDER_NAME, APP_NAME = "Invoices", "Recorder"
RECORDER = "pellux-recorder"


def items(listing):
    return [n.name for n in listing.find_all("list item", showing=False)]


def choose(desktop, listing, name):
    """Selects one item of a list: through the list's own interface where it offers one, else
    with the pointer, as a person would."""
    item = listing.wait_for("list item", name, 10, showing=False)
    try:
        item.select()
    except AssertionError:
        pass
    if not item.selected():
        x, y, w, h = item.extents()
        subprocess.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2),
                        "click", "1"], env=dict(os.environ, **desktop._env()), check=True)
    wait_until(item.selected, 5, "%r selected" % name)
    return item


def set_text(node, text):
    """The edit's text, as a screen reader's user sets it."""
    node.acc.queryEditableText().setTextContents(text)
    wait_until(lambda: node.text() == text, 5, "%r in %r" % (text, node.name))


class Run:
    def __init__(self, args):
        self.env = e2e.Env(os.path.abspath(args.build), args.lan, 1)
        self.shots = os.path.abspath(args.screenshots) if args.screenshots else None
        self.desktop = Desktop(os.path.join(self.env.root, "desktop"))

    def shot(self, name, node):
        if self.shots:
            os.makedirs(self.shots, exist_ok=True)
            time.sleep(0.4)  # let the last repaint reach the screen
            self.desktop.screenshot(os.path.join(self.shots, name), node, 4)

    def close(self, keep):
        try:
            self.env.close(keep)
        finally:
            self.desktop.close()


def test(run):
    env = run.env
    # The stand-in application records every argument it is started with.
    testbin = os.path.join(env.root, "testbin")
    os.makedirs(testbin)
    record = os.path.join(env.root, "recorded.txt")
    recorder = os.path.join(testbin, RECORDER)
    with open(recorder, "w") as f:
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\" >> '%s'; done\n" % record)
    os.chmod(recorder, 0o755)
    env.environ["PATH"] = testbin + ":" + e2e.SYSTEM_PATH
    invoices = os.path.join(env.root, FOLDER_NAME)
    os.makedirs(invoices)

    env.register("Front desk", "s1", UID, folder=os.path.join(env.root, "scans") + "/",
                 prefix="Desk", scheme=0, exceptions=0x40)
    # The scanner reports its destination panel (0x40) besides the PIN digest (0x80).
    s1 = env.start_sim("s1", UID, "--cap", "exception=192")
    environ = run.desktop.environ(env.environ)
    environ["PATH"] = env.environ["PATH"]
    log = open(os.path.join(env.root, "pxcsysui.log"), "w")
    env.log_path = log.name
    env.program = subprocess.Popen([e2e.LAN, "exec", "pc", "--",
                                    os.path.join(env.bin, "pxcsysui")],
                                   stdout=log, stderr=subprocess.STDOUT, env=environ)
    app = run.desktop.application("pxcsysui", 60, env.program.pid)
    s1.out.wait(r"^getstatus from %s" % e2e.PC, 30, since_mark=False)

    # The device window: the device, then its Preference... button.
    window = wait_until(lambda: next((w for w in app.windows() if w.role == "frame"), None), 20,
                        "the device window")
    devices = wait_until(lambda: next((l for l in window.find_all("list")
                                       if "Front desk" in items(l)), None), 20, "the device")
    choose(run.desktop, devices, "Front desk")
    window.button("Preference...").click()
    sheet = app.wait_window(PROPERTY_TITLE, 20)
    available = sheet.wait_for("list", AVAILABLE)
    front = sheet.wait_for("list", FRONT)
    before = items(front)
    print("front panel at first: %s" % " | ".join(before))

    # Add User Folder: its entry in the available list, then the arrow to the front panel.
    choose(run.desktop, available, "Add User Folder")
    sheet.button(TO_FRONT).click()
    dialog = app.wait_window("Add User Folder")
    set_text(dialog.wait_for("text", "Folder Name"), FOLDER_NAME)
    set_text(dialog.wait_for("text", "Folder Location"), invoices)
    run.shot("destination-add-user-folder.png", dialog)
    dialog.button("OK").click()
    wait_until(lambda: FOLDER_NAME in items(front), 10, "the folder on the front panel")

    # Add Application: the program named as on the PATH, then moved to the front panel.
    sheet.button("Add Application").click()
    dialog = app.wait_window("Add Application")
    set_text(dialog.wait_for("text", "Application Name"), APP_NAME)
    set_text(dialog.wait_for("text", "Application Location"), RECORDER)
    run.shot("destination-add-application.png", dialog)
    dialog.button("OK").click()
    wait_until(lambda: APP_NAME in items(available), 10, "the application in the list")
    choose(run.desktop, available, APP_NAME)
    sheet.button(TO_FRONT).click()
    wait_until(lambda: APP_NAME in items(front), 10, "the application on the front panel")
    choose(run.desktop, front, APP_NAME)
    # Its Scan Property controls follow the selection. (Qt names a combo box on Linux by its
    # current text and ties it to its label by a relation, so the button stands in here.)
    wait_until(lambda: sheet.find("push button", "Default").enabled(), 5, "its scan settings")
    assert sheet.find("push button", "Move up").enabled()
    assert not sheet.find("push button", "Move down").enabled()
    run.shot("destination-page.png", sheet)
    after = items(front)
    assert after == before + [FOLDER_NAME, APP_NAME], after
    sheet.button("OK").click()
    app.wait_gone("list", FRONT, 10)
    print("front panel after OK: %s" % " | ".join(after))

    # The scanner asks for the preferences: the names on the wire are the new front panel.
    src = os.path.join(env.root, "sent-folder")
    m = s1.scan(src, pages=1, encoding="jpeg-color", filetype=4, app="0" + FOLDER_NAME,
                width=200, height=120, dpi=100)
    assert m.group(0).startswith("scan done"), m.group(0)
    with s1.out.cond:
        pref = [line for line in s1.out.lines if line.startswith("clientpref ")][-1]
    wire = re.search(r"names=(\S+)", pref).group(1).replace("%20", " ").split("|")
    assert [n[1:] for n in wire] == after, (wire, after)
    assert wire[-2:] == ["0" + FOLDER_NAME, "1" + APP_NAME], wire
    print("getclientpref lists: %s" % " | ".join(wire))
    e2e.check_scan(env, invoices, "Desk", src, "jpeg-color", "pdf", 1, 200, 120, 100)
    print("a scan to the new folder landed in it")

    # The new application is started once per JPEG page, with the page file.
    documents = os.path.join(env.home, "Documents")
    src = os.path.join(env.root, "sent-app")
    m = s1.scan(src, pages=2, encoding="jpeg-color", filetype=8, app="1" + APP_NAME,
                width=200, height=120, dpi=100)
    assert m.group(0).startswith("scan done"), m.group(0)
    pages = e2e.wait_for_files(documents, r"^Desk_\d{14}_\d\.jpg$", 2)

    def launched():
        lines = open(record).read().splitlines() if os.path.exists(record) else []
        return lines if len(lines) >= 2 else None
    got = wait_until(launched, 20, "the application's starts")
    assert got == pages, (got, pages)
    print("the application was started with each page: %s" % ", ".join(
        os.path.basename(p) for p in got))
    assert env.stop_program() == 0, "pxcsysui did not end cleanly"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True)
    parser.add_argument("--lan", default="pxdp-e2e")
    parser.add_argument("--screenshots", help="folder for screenshots of the page and dialogs")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = parser.parse_args()
    run = Run(args)
    try:
        test(run)
        print("destinations: passed")
        return 0
    except Exception as e:
        print("destinations: FAILED: %s" % e)
        traceback.print_exc()
        try:
            with open(run.env.log_path) as f:
                print("".join(f.readlines()[-60:]))
        except Exception:
            pass
        return 1
    finally:
        run.close(args.keep)


if __name__ == "__main__":
    sys.exit(main())
