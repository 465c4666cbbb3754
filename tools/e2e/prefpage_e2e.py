#!/usr/bin/python3
"""End-to-end test of the Preference page (quick sets): the real pxcsysui in a test LAN, its
windows on Xvfb, driven through the accessibility interface (AT-SPI) and the keyboard as a
screen-reader user would. Image type, resolution, file type and scan area are changed and OK
pressed; the simulated scanner then asks for the PC's preferences and the values it receives
on the wire are checked, and its push scan must arrive as the chosen file type. A quick set is
saved, the program restarted, and the set chosen again.

Runs with the system's python3, which has pyatspi (python3-pyatspi)."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402  (the test LAN, simulators and file checks)
from atspi_driver import Desktop, wait_until  # noqa: E402
from propsheet_e2e import close_sheet, open_sheet, start_program, run_dialog_test  # noqa: E402


def combo_with(sheet, item):
    """The combo box that offers item. On Linux, Qt names a combo box after its current text
    (its label comes as a relation), so the combo is found by what it offers."""
    return wait_until(lambda: [c for c in sheet.find_all("combo box") if item in c.items()],
                      15, "a combo box offering %r" % item)[0]


def choose(sheet, item):
    combo_with(sheet, item).choose(item)


def preference_page(app, device):
    sheet = open_sheet(app, device)
    # Qt 6.4 offers no selection interface on the tab list: the tab is clicked.
    sheet.wait_for("page tab", "Preference", 15).pointer_click()
    combo_with(sheet, "Color Scan")  # shown once the page is
    return sheet


def run_test(env, display):
    scans = os.path.join(env.root, "scans")
    # Colour as the current settings; the default set stays black and white.
    env.register("Front desk", "s1", e2e.UIDS["s1"], folder=scans + "/", prefix="Desk", scheme=0,
                 composition=64, compression=32, filetype=8)
    s1 = env.start_sim("s1", e2e.UIDS["s1"])
    desktop = Desktop(os.path.join(env.root, "desktop"), display)
    try:
        app = start_program(env, desktop)
        s1.out.wait(r"^getstatus from %s" % e2e.PC, 30, since_mark=False)

        sheet = preference_page(app, "Front desk")
        choose(sheet, "Black and White Scan")
        choose(sheet, "300 dpi")
        choose(sheet, "Multi-page PDF File")
        choose(sheet, "A5 (148 X 210 mm)")
        assert sheet.button("Apply", 15).enabled(), "Apply is not enabled after the changes"
        # The settings now differ from the default set: Save is offered under a new name.
        quick = sheet.wait_for("text", "Quick Sets", 15)
        assert quick.text() == "Untitled", quick.text()
        quick.set_text("Office BW")
        sheet.button("Save", 15).click()
        wait_until(lambda: not sheet.button("Save", 15).enabled(), 10,
                   "Save to be disabled after saving")
        close_sheet(app, sheet)

        # The scanner asks again: the bytes it receives carry the new values.
        src = os.path.join(env.root, "sent-2")
        s1.out.mark()
        m = s1.scan(src, pages=1, encoding="mmr", width=320, height=400, dpi=100)
        assert m.group(0).startswith("scan done"), m.group(0)
        values = e2e.clientpref_from(s1)
        print("after OK: %s" % values)
        want = {"composition": "1", "compression": "8", "xres": "300", "yres": "300",
                "filetype": "4", "detect": "4", "area": "3.3,3.3,144.7,206.7"}
        for k, v in want.items():
            assert values.get(k) == v, "%s: sent %r, want %r" % (k, values.get(k), v)
        files = e2e.check_scan(env, scans, "Desk", src, "mmr", "pdf", 1, 320, 400, 100)
        print("push scan written as PDF: %s" % files)

        # Another image type, so that the quick set has to be chosen again after a restart.
        sheet = preference_page(app, "Front desk")
        quick = sheet.wait_for("text", "Quick Sets", 15)
        assert quick.text() == "Office BW", quick.text()
        choose(sheet, "Grayscale Scan")
        close_sheet(app, sheet)
        assert env.stop_program() == 0, "pxcsysui did not end cleanly"

        s1.out.mark()
        app = start_program(env, desktop)
        s1.out.wait(r"^getstatus from %s" % e2e.PC, 30)
        sheet = preference_page(app, "Front desk")
        combo = combo_with(sheet, "Office BW")
        assert combo.items() == ["Default", "Office BW"], combo.items()
        choose(sheet, "Office BW")
        close_sheet(app, sheet)
        src = os.path.join(env.root, "sent-3")
        s1.out.mark()
        m = s1.scan(src, pages=1, encoding="mmr", width=320, height=400, dpi=100)
        assert m.group(0).startswith("scan done"), m.group(0)
        values = e2e.clientpref_from(s1)
        print("quick set after restart: %s" % values)
        for k, v in want.items():
            assert values.get(k) == v, "%s: sent %r, want %r" % (k, values.get(k), v)

        # A size of one's own: the Set paper size dialog, filled in through its named fields.
        sheet = preference_page(app, "Front desk")
        choose(sheet, "User Defined Size")
        sheet.button("User Define", 15).click()
        size = app.wait_window("Set paper size", 15)
        size.wait_for("spin button", "Width").set_text("120")
        size.wait_for("spin button", "Height").set_text("150")
        size.button("OK").click()
        app.wait_gone("spin button", "Width", 10)
        close_sheet(app, sheet)
        src = os.path.join(env.root, "sent-size")
        s1.out.mark()
        m = s1.scan(src, pages=1, encoding="mmr", width=320, height=400, dpi=100)
        assert m.group(0).startswith("scan done"), m.group(0)
        area = [float(v) for v in e2e.clientpref_from(s1)["area"].split(",")]
        print("user-defined size sent: %s" % area)
        assert (round(area[2] - area[0]), round(area[3] - area[1])) == (120, 150), area

        assert env.stop_program() == 0, "pxcsysui did not end cleanly"
    finally:
        env.stop_program()
        desktop.close()


def main():
    return run_dialog_test("prefpage", "pxpp", 1, run_test)


if __name__ == "__main__":
    sys.exit(main())
