"""The destination page driven as a person would, through the accessibility interface: opens
the Preferences page of the first device, adds a user folder and an application to the front
panel, and presses OK. Run with /usr/bin/python3 next to the program (same display, same
session bus). Prints "front panel: NAME|NAME|..." and "steps done"."""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_driver as d  # noqa: E402


def shot(path):
    if path:
        subprocess.run(["/usr/bin/import", "-window", "root", path], check=True)


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--folder-name", required=True)
    p.add_argument("--folder", required=True)
    p.add_argument("--app-name", required=True)
    p.add_argument("--app", required=True)
    p.add_argument("--shots", help="folder for screenshots of the page and both dialogs")
    a = p.parse_args()
    shots = a.shots
    path = (lambda name: os.path.join(shots, name)) if shots else (lambda name: None)

    app = d.App("pxcsysui", 60)
    # The device window: choose the device (item 0 adds a device), then its preferences.
    devices = d.wait_for(lambda: [n for n in d.find_all(app.root, "list")
                                  if len(d.items(n)) >= 2 and d._showing(n)], 30,
                         "the device list")[0]
    d.choose_item(devices, d.items(devices)[1])
    d.press(d.find(app.root, "push button", "Preference..."))

    available = d.find(app.root, "list", "Available Destination list", 20)
    front = d.find(app.root, "list", "Front Panel Destination list")
    before = d.items(front)
    print("front panel before: %s" % "|".join(before), flush=True)

    # Add User Folder: its entry in the available list, then the arrow to the front panel.
    d.choose_item(available, "Add User Folder")
    d.press(d.find(app.root, "push button", "Move to the front panel"))
    dialog = app.window("Add User Folder")
    d.set_text(d.find(dialog, "text", "Folder Name"), a.folder_name)
    d.set_text(d.find(dialog, "text", "Folder Location"), a.folder)
    shot(path("add-user-folder.png"))
    d.press(d.find(dialog, "push button", "OK"))
    d.wait_for(lambda: a.folder_name in d.items(front), 10, "the folder on the front panel")

    # Add Application: typed like a path a person pastes, then moved to the front panel.
    d.press(d.find(app.root, "push button", "Add Application"))
    dialog = app.window("Add Application")
    d.set_text(d.find(dialog, "text", "Application Name"), a.app_name)
    d.set_text(d.find(dialog, "text", "Application Location"), a.app)
    shot(path("add-application.png"))
    d.press(d.find(dialog, "push button", "OK"))
    d.wait_for(lambda: a.app_name in d.items(available), 10, "the application in the list")
    d.choose_item(available, a.app_name)
    d.press(d.find(app.root, "push button", "Move to the front panel"))
    d.wait_for(lambda: a.app_name in d.items(front), 10, "the application on the front panel")

    # The new application's settings: colour pages as JPEG files.
    d.choose_item(front, a.app_name)
    color = d.find(app.root, "combo box", "Scan Color")
    file_type = d.find(app.root, "combo box", "File Type")
    d.wait_for(lambda: d.enabled(color), 5, "Scan Color enabled")
    shot(path("destination-page.png"))

    after = d.items(front)
    print("front panel: %s" % "|".join(after), flush=True)
    d.press(d.find(app.root, "push button", "OK"))
    d.wait_for(lambda: not d.find_all(app.root, "list") or
               "Front Panel Destination list" not in [d._name(n) for n in
                                                     d.find_all(app.root, "list")
                                                     if d._showing(n)], 10, "the sheet closed")
    print("steps done", flush=True)
    return 0 if file_type is not None else 1


if __name__ == "__main__":
    try:
        sys.exit(main())
    except d.DriverError as e:
        print("FAILED: %s" % e, flush=True)
        try:
            print(d.dump(d.App("pxcsysui", 1).root))
        except Exception:
            pass
        sys.exit(1)
