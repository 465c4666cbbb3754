#!/usr/bin/python3
"""End-to-end test of the Preference page (quick sets): the real pxcsysui in a test LAN, its
windows on Xvfb, driven through the accessibility interface (AT-SPI) and the keyboard as a
screen-reader user would. Image type, resolution, file type and scan area are changed and OK
pressed; the simulated scanner then asks for the PC's preferences and the values it receives
on the wire are checked, and its push scan must arrive as the chosen file type. A quick set is
saved, the program restarted, and the set chosen again.

Runs with the system's python3, which has pyatspi (python3-pyatspi)."""

import argparse
import os
import re
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402  (the test LAN, simulators and file checks)
from propsheet_e2e import PROPERTY_TITLE, Desktop, UI, wait_until  # noqa: E402


def click(node):
    """A mouse click in the middle of a control, where Qt 6.4 offers no accessible action."""
    import pyatspi
    ext = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(ext.x + ext.width // 2),
                    str(ext.y + ext.height // 2), "click", "1"], env=dict(os.environ), check=True)


def key(env, name):
    """A key press on the X server (XTest), as the keyboard gives it."""
    subprocess.run(["xdotool", "key", name], env=dict(os.environ), check=True)


def items(ui, combo):
    return [n.name for n in ui.all(combo, "list item", showing=False)]


def combo_with(ui, sheet, item):
    """The combo box that offers item. On Linux, Qt names a combo box after its current text
    (its label comes as a relation), so the combo is found by what it offers."""
    return wait_until(lambda: [c for c in ui.all(sheet, "combo box") if item in items(ui, c)],
                      15, "a combo box offering %r" % item)[0]


def choose(env, ui, sheet, item):
    """Chooses an item of a combo box as a keyboard user does: a closed list opens on a click
    with its current item highlighted, arrow keys move, Return chooses; an editable combo box
    takes the arrow keys directly."""
    combo = combo_with(ui, sheet, item)
    names = items(ui, combo)
    editable = bool(ui.all(combo, "text", showing=False))
    click(combo)
    time.sleep(0.5)  # the list opens, or the field takes the focus
    if combo.name not in names:  # nothing chosen yet: the first Down chooses the first item
        key(env, "Down")
        wait_until(lambda: combo.name == names[0], 10, "%r to be chosen" % names[0])
    step = names.index(item) - names.index(combo.name)
    for _ in range(abs(step)):
        key(env, "Down" if step > 0 else "Up")
    if not editable:
        key(env, "Return")
    wait_until(lambda: combo.name == item, 10, "%r to be chosen (shows %r)" % (item, combo.name))


def open_sheet(ui, device):
    """The device's property sheet, opened from the device list of the main window."""
    main = ui.window("Korvane Pellux Manager")
    # The device list is the list that holds the device (a balloon may hold another).
    lists = wait_until(lambda: [n for n in ui.all(main, "list")
                                if ui.all(n, "list item", device)], 15, "the device list")
    item = ui.all(lists[0], "list item", device)[0]
    try:
        lists[0].querySelection().selectChild(item.getIndexInParent())
    except NotImplementedError:
        # Qt 6.4 offers no selection interface on its lists: the item is clicked.
        click(item)
    ui.press(ui.find("push button", "Property...", root=main))
    return ui.window(PROPERTY_TITLE)


def preference_page(ui, device):
    sheet = open_sheet(ui, device)
    # The tab's own action: Qt 6.4 offers no selection interface on the tab list.
    tab = ui.find("page tab", "Preference", root=sheet)
    click(tab)
    combo_with(ui, sheet, "Color Scan")  # shown once the page is
    return sheet


def press_ok(ui, sheet):
    ui.press(ui.find("push button", "OK", root=sheet))
    ui.gone("dialog", PROPERTY_TITLE)


def start_program(env):
    log = open(os.path.join(env.root, "pxcsysui.log"), "a")
    env.program = subprocess.Popen([e2e.LAN, "exec", "pc", "--", os.path.join(env.bin, "pxcsysui")],
                                   stdout=log, stderr=subprocess.STDOUT, env=env.environ)
    env.log_path = log.name


def run_test(env, display):
    scans = os.path.join(env.root, "scans")
    # Colour as the current settings; the default set stays black and white.
    env.register("Front desk", "s1", e2e.UIDS["s1"], folder=scans + "/", prefix="Desk", scheme=0,
                 composition=64, compression=32, filetype=8)
    s1 = env.start_sim("s1", e2e.UIDS["s1"])
    desktop = Desktop(env, display)
    try:
        start_program(env)
        s1.out.wait(r"^getstatus from %s" % e2e.PC, 30, since_mark=False)
        ui = UI()

        sheet = preference_page(ui, "Front desk")
        choose(env, ui, sheet, "Black and White Scan")
        choose(env, ui, sheet, "300 dpi")
        choose(env, ui, sheet, "Multi-page PDF File")
        choose(env, ui, sheet, "A5 (148 X 210 mm)")
        assert ui.find("push button", "Apply", root=sheet).getState().contains(
            ui.at.STATE_ENABLED), "Apply is not enabled after the changes"
        # The settings now differ from the default set: Save is offered under a new name.
        quick = ui.find("text", "Quick Sets", root=sheet)
        assert ui.text(quick) == "Untitled", ui.text(quick)
        ui.set_text(quick, "Office BW")
        ui.press(ui.find("push button", "Save", root=sheet))
        wait_until(lambda: not ui.find("push button", "Save", root=sheet).getState().contains(
            ui.at.STATE_ENABLED), 10, "Save to be disabled after saving")
        press_ok(ui, sheet)

        # The scanner asks again: the bytes it receives carry the new values.
        src = os.path.join(env.root, "sent-2")
        s1.out.mark()
        m = s1.scan(src, pages=1, encoding="mmr", width=320, height=400, dpi=100)
        assert m.group(0).startswith("scan done"), m.group(0)
        values = clientpref_from(s1)
        print("after OK: %s" % values)
        want = {"composition": "1", "compression": "8", "xres": "300", "yres": "300",
                "filetype": "4", "detect": "4", "area": "3.3,3.3,144.7,206.7"}
        for k, v in want.items():
            assert values.get(k) == v, "%s: sent %r, want %r" % (k, values.get(k), v)
        files = e2e.check_scan(env, scans, "Desk", src, "mmr", "pdf", 1, 320, 400, 100)
        print("push scan written as PDF: %s" % files)

        # Another image type, so that the quick set has to be chosen again after a restart.
        sheet = preference_page(ui, "Front desk")
        quick = ui.find("text", "Quick Sets", root=sheet)
        assert ui.text(quick) == "Office BW", ui.text(quick)
        choose(env, ui, sheet, "Grayscale Scan")
        press_ok(ui, sheet)
        assert env.stop_program() == 0, "pxcsysui did not end cleanly"

        start_program(env)
        s1.out.mark()
        s1.out.wait(r"^getstatus from %s" % e2e.PC, 30)
        ui = UI()
        sheet = preference_page(ui, "Front desk")
        combo = combo_with(ui, sheet, "Office BW")
        assert items(ui, combo) == ["Default", "Office BW"], items(ui, combo)
        choose(env, ui, sheet, "Office BW")
        press_ok(ui, sheet)
        src = os.path.join(env.root, "sent-3")
        s1.out.mark()
        m = s1.scan(src, pages=1, encoding="mmr", width=320, height=400, dpi=100)
        assert m.group(0).startswith("scan done"), m.group(0)
        values = clientpref_from(s1)
        print("quick set after restart: %s" % values)
        for k, v in want.items():
            assert values.get(k) == v, "%s: sent %r, want %r" % (k, values.get(k), v)
        assert env.stop_program() == 0, "pxcsysui did not end cleanly"
    finally:
        env.stop_program()
        desktop.close()


def clientpref_from(sim):
    """The clientpref-values line of the scan just made."""
    for line in reversed(sim.out.lines):
        m = re.match(r"^clientpref-values (.*)$", line)
        if m:
            return dict(kv.split("=", 1) for kv in m.group(1).split())
    raise AssertionError("the scanner reported no getclientpref answer")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="build folder (bin/, tools/bin/)")
    parser.add_argument("--lan", default="pxpp", help="name of the test LAN")
    parser.add_argument("--display", type=int, help="Xvfb display number (default: a free one)")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = parser.parse_args()
    env = e2e.Env(os.path.abspath(args.build), args.lan, 1)
    try:
        run_test(env, args.display)
        print("prefpage: passed")
        return 0
    except Exception as e:
        traceback.print_exc()
        print("prefpage: FAILED: %s" % e)
        try:
            with open(env.log_path) as f:
                print("".join(f.readlines()[-60:]))
        except Exception:
            pass
        return 1
    finally:
        env.close(keep=args.keep)


if __name__ == "__main__":
    sys.exit(main())
