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

PROPERTY_TITLE = "Pellux Property"
FOLDER_TITLE = "Select Folder for Scan Image."
SUDO = [] if os.geteuid() == 0 else ["sudo"]


class Desktop:
    """Xvfb and a private session bus; the accessibility bus starts on demand from it. Every
    socket is a file under the test's folder or /tmp/.X11-unix, so the program inside the PC
    namespace and this driver outside it both reach them."""

    def __init__(self, env, display=None):
        self.env = env
        self.procs = []
        self.display = self._start_x(display)
        bus = os.path.join(env.root, "run", "session-bus")
        self.address = "unix:path=" + bus
        self.procs.append(subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                            "--address=" + self.address],
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                           env=env.environ))
        wait_until(lambda: os.path.exists(bus), 10, "session bus")
        env.environ.update(DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=self.address,
                           QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                           QT_ACCESSIBILITY="1")
        # This process talks to the same buses; pyatspi reads them when it is imported.
        for key in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "HOME"):
            os.environ[key] = env.environ[key]

    def _start_x(self, wanted):
        # The first free display from 90 on, unless one is asked for; another run may take a
        # number between the check and the start, so a server that ends at once tries the next.
        for number in ([wanted] if wanted else range(90, 190)):
            if os.path.exists("/tmp/.X%d-lock" % number):
                continue
            x = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1024x768x24",
                                  "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
            sock = "/tmp/.X11-unix/X%d" % number
            end = time.time() + 10
            while time.time() < end and x.poll() is None and not os.path.exists(sock):
                time.sleep(0.1)
            if x.poll() is None and os.path.exists(sock):
                self.procs.append(x)
                return ":%d" % number
            x.kill()
            x.wait()
        raise AssertionError("no X display could be started")

    def close(self):
        for p in reversed(self.procs):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()


def wait_until(fn, timeout, what):
    end = time.time() + timeout
    while time.time() < end:
        value = fn()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


# ---- AT-SPI ---------------------------------------------------------------------------------

class UI:
    """The program's accessible tree, found by role and name as a screen reader shows it."""

    def __init__(self, app_name="pxcsysui"):
        import pyatspi
        self.at = pyatspi
        self.app = wait_until(lambda: self._app(app_name), 30, "the program on the accessibility bus")

    def _app(self, name):
        desktop = self.at.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            child = desktop.getChildAtIndex(i)
            if child is not None and child.name == name:
                return child
        return None

    def _walk(self, root, predicate, found, limit=4000):
        stack = [root]
        seen = 0
        while stack and seen < limit:
            node = stack.pop()
            seen += 1
            try:
                if predicate(node):
                    found.append(node)
                stack.extend(node.getChildAtIndex(i) for i in reversed(range(node.childCount)))
            except Exception:
                continue
        return found

    def all(self, root=None, role=None, name=None, showing=True):
        def match(node):
            if node is None:
                return False
            if role is not None and node.getRoleName() != role:
                return False
            if name is not None and node.name != name:
                return False
            if showing and not node.getState().contains(self.at.STATE_SHOWING):
                return False
            return True
        return self._walk(root or self.app, match, [])

    def find(self, role=None, name=None, root=None, timeout=15):
        def first():
            nodes = self.all(root, role, name)
            return nodes[0] if nodes else None
        return wait_until(first, timeout, "%s %r" % (role, name))

    def gone(self, role, name, timeout=15):
        wait_until(lambda: not self.all(None, role, name), timeout, "%s %r to close" % (role, name))

    def window(self, name, timeout=15):
        def top():
            for i in range(self.app.childCount):
                w = self.app.getChildAtIndex(i)
                if w is not None and w.name == name and w.getState().contains(self.at.STATE_SHOWING):
                    return w
            return None
        return wait_until(top, timeout, "window %r" % name)

    def press(self, node):
        action = node.queryAction()
        for i in range(action.nActions):
            if action.getName(i) in ("Press", "press", "click", "Toggle", "toggle"):
                action.doAction(i)
                return
        action.doAction(0)

    def set_text(self, node, text):
        node.queryEditableText().setTextContents(text)

    def text(self, node):
        t = node.queryText()
        return t.getText(0, t.characterCount)

    def click(self, node):
        """A click with the pointer at the middle of the node, where the screen shows it."""
        box = node.queryComponent().getExtents(self.at.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2),
                        str(box.y + box.height // 2), "click", "1"], check=True)

    def select_tab(self, dialog, name):
        # The page's own controls show up once it is current; callers wait for them.
        self.press(self.find("page tab", name, root=dialog))

    def select_item(self, list_node, name):
        item = self.find("list item", name, root=list_node)
        try:
            list_node.querySelection().selectChild(item.getIndexInParent())
        except NotImplementedError:
            self.click(item)  # lists without the selection interface: as a pointer user
        wait_until(lambda: item.getState().contains(self.at.STATE_SELECTED), 10, "item " + name)
        return item

    def message(self, timeout=15):
        """The text of the message box that is open, which is then closed with its button."""
        box = wait_until(lambda: (self.all(None, "alert") or [None])[0], timeout, "a message box")
        texts = [n.name for n in self.all(box, "label") if n.name]
        button = (self.all(box, "push button", "OK") or self.all(box, "push button"))[0]
        self.press(button)
        wait_until(lambda: not self.all(None, "alert"), 10, "the message box to close")
        return "\n".join(texts)


# ---- the steps a user takes ----------------------------------------------------------------

def open_sheet(ui, device):
    main = ui.window("Korvane Pellux Manager")
    ui.select_item(ui.find("list", root=main), device)
    ui.press(ui.find("push button", "Property...", root=main))
    return ui.window(PROPERTY_TITLE)


def choose_folder(ui, sheet, folder):
    ui.select_tab(sheet, "Advanced")
    ui.press(ui.find("push button", "Set Path", root=sheet))
    dialog = ui.window(FOLDER_TITLE)
    # Qt's own folder dialog: the folder is typed into its Directory field and chosen.
    edit = [n for n in ui.all(dialog, "text") if n.name.startswith("Directory")][0]
    ui.set_text(edit, folder)
    ui.press(ui.find("push button", "Choose", root=dialog))
    ui.gone("dialog", FOLDER_TITLE)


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
    desktop = Desktop(env, display)
    mounted = False
    try:
        # A folder even root cannot write to: a read-only file system.
        subprocess.run(SUDO + ["mount", "-t", "tmpfs", "-o", "ro,size=64k", "tmpfs", readonly],
                       check=True)
        mounted = True
        env.program = subprocess.Popen([e2e.LAN, "exec", "pc", "--",
                                        os.path.join(env.bin, "pxcsysui")],
                                       stdout=open(os.path.join(env.root, "pxcsysui.log"), "w"),
                                       stderr=subprocess.STDOUT, env=env.environ)
        env.log_path = os.path.join(env.root, "pxcsysui.log")
        s1.out.wait(r"^getstatus from %s" % e2e.PC, 30, since_mark=False)
        ui = UI()

        # Rename, a new folder and naming scheme 1, then OK.
        sheet = open_sheet(ui, "Front desk")
        name = ui.find("text", "Name", root=sheet)
        assert ui.text(name) == "Front desk", ui.text(name)
        ui.set_text(name, "Reception")
        choose_folder(ui, sheet, moved)
        assert ui.text(ui.find("text", "Save Path", root=sheet)) == moved + "/"
        ui.press(ui.find("radio button", "/Filename/Date+Time+Page.ext", root=sheet))
        ui.set_text(ui.find("text", "Filename", root=sheet), "Recep")
        ui.press(ui.find("push button", "OK", root=sheet))
        ui.gone("dialog", PROPERTY_TITLE)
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
        sheet = open_sheet(ui, "Reception")
        ui.set_text(ui.find("text", "Name", root=sheet), "RECEPTION")
        ui.press(ui.find("push button", "Apply", root=sheet))
        wait_stored(env, 0, "0 RECEPTION ")
        assert not ui.all(None, "alert"), "a message box after a change of case"
        ui.press(ui.find("push button", "OK", root=sheet))
        ui.gone("dialog", PROPERTY_TITLE)
        print("rename in letter case only: accepted")

        # Another device's name, in other case: the message, and the old name stays.
        sheet = open_sheet(ui, "RECEPTION")
        ui.set_text(ui.find("text", "Name", root=sheet), "copy ROOM")
        ui.press(ui.find("push button", "Apply", root=sheet))
        text = ui.message()
        assert "Your Network Scanner Name already exists in Device List." in text, text
        assert ui.text(ui.find("text", "Name", root=sheet)) == "RECEPTION"

        # A folder nobody can write to: the message, and the old folder stays.
        choose_folder(ui, sheet, readonly)
        text = ui.message()
        assert ('Cannot use the following path: "%s/".' % readonly) in text, text
        assert "Please, choose another folder." in text, text
        assert ui.text(ui.find("text", "Save Path", root=sheet)) == moved + "/"
        ui.press(ui.find("push button", "OK", root=sheet))
        ui.gone("dialog", PROPERTY_TITLE)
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


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="build folder (bin/, tools/bin/)")
    parser.add_argument("--lan", default="pxps", help="name of the test LAN")
    parser.add_argument("--display", type=int, help="Xvfb display number (default: a free one)")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = parser.parse_args()
    env = e2e.Env(os.path.abspath(args.build), args.lan, 2)
    try:
        run_test(env, args.display)
        print("propsheet: passed")
        return 0
    except Exception as e:
        traceback.print_exc()
        print("propsheet: FAILED: %s" % e)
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
