#!/usr/bin/python3
"""End-to-end test of the device property sheet: the real pxcsysui in a test LAN, its windows
on Xvfb, driven through the accessibility interface (AT-SPI) as a screen-reader user would.
A device is renamed and given a new save folder and naming scheme; PXConfig.pxc holds them and
the next push scan lands there. Then a rename in letter case only, a name another device has,
and a folder nobody can write to.

Runs with the system's python3, which has pyatspi (python3-pyatspi)."""

import argparse
import os
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402  (the test LAN, simulators and file checks)
from atspi_driver import Desktop, wait_until  # noqa: E402

PROPERTY_TITLE = "Pellux Property"
FOLDER_TITLE = "Select Folder for Scan Image."
SUDO = [] if os.geteuid() == 0 else ["sudo"]


def start_program(env, desktop):
    """pxcsysui in the PC's namespace with its windows on the test display; returns the
    program as the accessibility bus shows it."""
    log = open(os.path.join(env.root, "pxcsysui.log"), "a")
    env.log_path = log.name
    env.program = subprocess.Popen([e2e.LAN, "exec", "pc", "--", os.path.join(env.bin, "pxcsysui")],
                                   stdout=log, stderr=subprocess.STDOUT,
                                   env=desktop.environ(env.environ))
    # "tools/lan exec" ends in exec, so the program keeps this process id.
    return desktop.application("pxcsysui", 30, env.program.pid)


def open_sheet(app, device):
    """The device's property sheet, opened from the device list of the main window."""
    main = app.wait_window("Korvane Pellux Manager", 15)
    # The device list is the list that holds the device (a balloon may hold another).
    lists = wait_until(lambda: [n for n in main.find_all("list")
                                if n.find("list item", device)], 15, "the device list")
    lists[0].find("list item", device).select()
    main.button("Property...", 15).click()
    return app.wait_window(PROPERTY_TITLE, 15)


def close_sheet(app, sheet, button="OK"):
    sheet.button(button, 15).click()
    app.wait_gone("dialog", PROPERTY_TITLE, 15)


def choose_folder(app, sheet, folder):
    sheet.wait_for("page tab", "Advanced", 15).click()
    sheet.button("Set Path", 15).click()
    dialog = app.wait_window(FOLDER_TITLE, 15)
    # Qt's own folder dialog: the folder is typed into its Directory field and chosen.
    dialog.find("text", lambda n: n.startswith("Directory")).set_text(folder)
    dialog.button("Choose", 15).click()
    app.wait_gone("dialog", FOLDER_TITLE, 15)


def pxconfig(env):
    out = subprocess.run([env.pxconfig, "--bin", env.bin, "list"], env=env.environ,
                         capture_output=True, text=True, check=True).stdout
    return out.splitlines()


def stored(env, index):
    for line in pxconfig(env):
        if line.startswith("%d " % index):
            return line
    return ""


def wait_stored(env, index, *parts, timeout=20):
    return wait_until(lambda: all(p in stored(env, index) for p in parts) and stored(env, index),
                      timeout, "PXConfig.pxc to hold %s (has %r)" % (parts, stored(env, index)))


def run_test(env, display):
    scans = os.path.join(env.root, "scans")
    moved = os.path.join(env.root, "moved")
    readonly = os.path.join(env.root, "readonly")
    os.makedirs(moved)
    os.makedirs(readonly)
    env.register("Front desk", "s1", e2e.UIDS["s1"], folder=scans + "/", prefix="Desk", scheme=0)
    env.register("Copy room", "s2", e2e.UIDS["s2"], folder=scans + "/", prefix="Copy", scheme=0,
                 user="USER2")
    s1 = env.start_sim("s1", e2e.UIDS["s1"])
    env.start_sim("s2", e2e.UIDS["s2"])
    desktop = Desktop(os.path.join(env.root, "desktop"), display)
    mounted = False
    try:
        # A folder even root cannot write to: a read-only file system.
        subprocess.run(SUDO + ["mount", "-t", "tmpfs", "-o", "ro,size=64k", "tmpfs", readonly],
                       check=True)
        mounted = True
        app = start_program(env, desktop)
        s1.out.wait(r"^getstatus from %s" % e2e.PC, 30, since_mark=False)

        # Rename, a new folder and naming scheme 1, then OK.
        sheet = open_sheet(app, "Front desk")
        name = sheet.wait_for("text", "Name", 15)
        assert name.text() == "Front desk", name.text()
        name.set_text("Reception")
        choose_folder(app, sheet, moved)
        assert sheet.wait_for("text", "Save Path", 15).text() == moved + "/"
        sheet.wait_for("radio button", "/Filename/Date+Time+Page.ext", 15).click()
        sheet.wait_for("text", "Filename", 15).set_text("Recep")
        close_sheet(app, sheet)
        line = wait_stored(env, 0, "Reception", "folder=%s/ " % moved, "prefix=Recep", "scheme=1")
        print("renamed, new folder and scheme stored: " + line)

        # The next scan from that scanner follows them.
        src = os.path.join(env.root, "sent-moved")
        m = s1.scan(src, pages=1, encoding="jpeg-color", filetype=4, width=200, height=120,
                    dpi=100)
        assert m.group(0).startswith("scan done"), m.group(0)
        files = e2e.wait_for_files(os.path.join(moved, "Recep"), r"^\d{14}\.pdf$", 1)
        e2e.check_pdf(files[0], 1)
        e2e.compare_page("pdf", files[0], 1,
                         e2e.source_image(src, 1, "jpeg-color", 200, 120, env.root), env.root,
                         100, True)
        assert not os.path.exists(os.path.join(scans, "Recep")), os.listdir(scans)
        print("next scan: %s" % files[0])

        # A rename in letter case only is no duplicate; Apply sends it without a message.
        sheet = open_sheet(app, "Reception")
        sheet.wait_for("text", "Name", 15).set_text("RECEPTION")
        sheet.button("Apply", 15).click()
        wait_stored(env, 0, "0 RECEPTION ")
        assert app.find("alert") is None, "a message box after a change of case"
        close_sheet(app, sheet)
        print("rename in letter case only: accepted")

        # Another device's name, in other case: the message, and the old name stays.
        sheet = open_sheet(app, "RECEPTION")
        sheet.wait_for("text", "Name", 15).set_text("copy ROOM")
        sheet.button("Apply", 15).click()
        text = app.message()
        assert "Your Network Scanner Name already exists in Device List." in text, text
        assert sheet.wait_for("text", "Name", 15).text() == "RECEPTION"

        # A folder nobody can write to: the message, and the old folder stays.
        choose_folder(app, sheet, readonly)
        text = app.message()
        assert ('Cannot use the following path: "%s/".' % readonly) in text, text
        assert "Please, choose another folder." in text, text
        assert sheet.wait_for("text", "Save Path", 15).text() == moved + "/"
        close_sheet(app, sheet)
        time.sleep(1)
        line = stored(env, 0)
        assert line.startswith("0 RECEPTION ") and ("folder=%s/ " % moved) in line, line
        assert stored(env, 1).startswith("1 Copy room "), stored(env, 1)
        print("taken name and unwritable folder: refused with messages, old values kept")

        assert env.stop_program() == 0, "pxcsysui did not end cleanly"
    finally:
        env.stop_program()
        if mounted:
            subprocess.run(SUDO + ["umount", readonly])
        desktop.close()


def run_dialog_test(name, default_lan, scanners, run_test):
    """The command line and outcome report every dialog test shares."""
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="build folder (bin/, tools/bin/)")
    parser.add_argument("--lan", default=default_lan, help="name of the test LAN")
    parser.add_argument("--display", type=int, help="Xvfb display number (default: a free one)")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = parser.parse_args()
    env = e2e.Env(os.path.abspath(args.build), args.lan, scanners)
    try:
        run_test(env, args.display)
        print("%s: passed" % name)
        return 0
    except Exception as e:
        traceback.print_exc()
        print("%s: FAILED: %s" % (name, e))
        try:
            with open(env.log_path) as f:
                print("".join(f.readlines()[-60:]))
        except Exception:
            pass
        return 1
    finally:
        env.close(keep=args.keep)


def main():
    return run_dialog_test("propsheet", "pxps", 2, run_test)


if __name__ == "__main__":
    sys.exit(main())
