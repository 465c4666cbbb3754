"""Drives the real program's windows through the accessibility interface (AT-SPI), as a
screen-reader user or a GUI test robot would.

    desktop = Desktop(workdir)              # Xvfb, a private session bus, the AT-SPI bus
    env = desktop.environ(base_environ)     # what the program needs to show its windows there
    ... start the program with env (inside the test LAN) ...
    app = desktop.application("pxcsysui")
    wizard = app.wait_window("Add Device Wizard")
    wizard.button("Next >").click()
    wizard.wait(lambda: wizard.find("list item", "KV-MF 4200"))
    desktop.screenshot("page.png", wizard)
    desktop.close()

Everything lives in local sockets under workdir (X display, both buses), so nothing goes onto
the network and the program may run in another network namespace. Every control a person
operates is found by its role and accessible name; a control without a name cannot be found,
which is the point: a screen reader could not name it either.
"""

import os
import subprocess
import time

SYSTEM_PATH = "/usr/bin:/bin:/usr/sbin:/sbin"
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


class Timeout(AssertionError):
    pass


def wait_until(condition, timeout=10, what="condition", interval=0.1):
    """Polls condition until it returns something true; returns that value. AT-SPI has no
    event for "the window I expect is now there", so the driver looks again until it is."""
    end = time.time() + timeout
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except Exception as e:  # an object that went away while being read
            last_error = e
        if time.time() > end:
            raise Timeout("timed out waiting for %s%s" % (
                what, " (%s)" % last_error if last_error else ""))
        time.sleep(interval)


class Desktop:
    """A virtual X display with a session bus and the AT-SPI bus of its own."""

    def __init__(self, workdir, display=None, size="1024x768x24"):
        self.workdir = workdir
        self.procs = []
        os.makedirs(workdir, exist_ok=True)
        self.runtime = os.path.join(workdir, "xdg-runtime")
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        number = display if display is not None else self._free_display()
        self.display = ":%d" % number
        self._start([ "Xvfb", self.display, "-screen", "0", size, "-nolisten", "tcp"],
                    "xvfb.log")
        wait_until(lambda: os.path.exists("/tmp/.X11-unix/X%d" % number), 10, "Xvfb")
        self.bus_address = "unix:path=%s" % os.path.join(workdir, "session-bus")
        self._start(["dbus-daemon", "--session", "--nofork", "--address=" + self.bus_address],
                    "dbus.log")
        wait_until(lambda: os.path.exists(os.path.join(workdir, "session-bus")), 10,
                   "the session bus")
        self._start([BUS_LAUNCHER, "--launch-immediately"], "at-spi.log", self._env())
        # pyatspi finds the accessibility bus through these, read when it is imported.
        os.environ.update(self._env())
        import pyatspi  # noqa: E402  (needs the environment above)
        self.pyatspi = pyatspi
        wait_until(self._registry_ready, 15, "the AT-SPI registry")

    def _free_display(self):
        for n in range(90, 200):
            if not os.path.exists("/tmp/.X11-unix/X%d" % n) and not os.path.exists(
                    "/tmp/.X%d-lock" % n):
                return n
        raise RuntimeError("no free X display number")

    def _env(self):
        return {"DISPLAY": self.display, "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
                "XDG_RUNTIME_DIR": self.runtime, "PATH": SYSTEM_PATH}

    def _start(self, args, log, env=None):
        out = open(os.path.join(self.workdir, log), "w")
        proc = subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT,
                                env=dict(os.environ, **(env or {"PATH": SYSTEM_PATH})))
        self.procs.append(proc)
        return proc

    def _registry_ready(self):
        return self.pyatspi.Registry.getDesktop(0) is not None

    def environ(self, base):
        """The environment a Qt program needs to show its windows here, accessibly."""
        env = dict(base)
        env.update(self._env())
        env.update({"QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                    "QT_ACCESSIBILITY": "1", "NO_AT_BRIDGE": "0"})
        return env

    def application(self, name, timeout=20, pid=None):
        """The running application of that name (and process id, when given: an application
        that just ended may still be listed for a moment), once it is on the bus."""
        def find():
            desktop = self.pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is None or app.name != name:
                    continue
                if pid is None or app.get_process_id() == pid:
                    return app
            return None
        return Node(self, wait_until(find, timeout, "application %s" % name))

    def type_text(self, text):
        """Types into the focused control, key by key, as a person would."""
        for ch in text:
            self.pyatspi.Registry.generateKeyboardEvent(0, ch, self.pyatspi.KEY_STRING)
            time.sleep(0.02)

    def press_key(self, keysym_name):
        """Presses and releases one key by its X keysym name ("Escape", "BackSpace", "Tab")."""
        subprocess.run(["xdotool", "key", keysym_name], env=dict(os.environ, **self._env()),
                       check=True)

    def pointer_click(self, x, y):
        """A left click of the pointer at (x, y) on the screen (XTest)."""
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"],
                       env=dict(os.environ, **self._env()), check=True)

    def screenshot(self, path, node=None, margin=0):
        """The screen, or only the window of node, into a PNG (ImageMagick)."""
        env = dict(os.environ, **self._env())
        subprocess.run(["import", "-window", "root", path], env=env, check=True)
        if node is not None:
            x, y, w, h = node.extents()
            subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (
                w + 2 * margin, h + 2 * margin, max(0, x - margin), max(0, y - margin)),
                "+repage", path], env=env, check=True)
        return path

    def close(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()


class Node:
    """One accessible object with the searches and actions a test needs."""

    def __init__(self, desktop, acc):
        self.desktop = desktop
        self.acc = acc

    # ---- what it is ----
    @property
    def name(self):
        return self.acc.name

    @property
    def role(self):
        return self.acc.getRoleName()

    def text(self):
        try:
            t = self.acc.queryText()
            return t.getText(0, t.characterCount)
        except NotImplementedError:
            return self.acc.name

    def _has(self, state):
        return self.acc.getState().contains(state)

    def enabled(self):
        return self._has(self.desktop.pyatspi.STATE_ENABLED)

    def showing(self):
        return self._has(self.desktop.pyatspi.STATE_SHOWING)

    def focused(self):
        return self._has(self.desktop.pyatspi.STATE_FOCUSED)

    def selected(self):
        return self._has(self.desktop.pyatspi.STATE_SELECTED)

    def checked(self):
        return self._has(self.desktop.pyatspi.STATE_CHECKED)

    def extents(self):
        e = self.acc.queryComponent().getExtents(self.desktop.pyatspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height

    def children(self):
        return [Node(self.desktop, self.acc.getChildAtIndex(i))
                for i in range(self.acc.childCount) if self.acc.getChildAtIndex(i) is not None]

    # ---- searches ----
    def find_all(self, role=None, name=None, showing=True):
        """Descendants with that role name ("push button", "text", "list item"...) and
        accessible name (exact text, or a callable that tests it)."""
        def match(acc):
            if acc is None:
                return False
            if role is not None and acc.getRoleName() != role:
                return False
            if name is not None:
                if callable(name):
                    if not name(acc.name):
                        return False
                elif acc.name != name:
                    return False
            if showing and not acc.getState().contains(self.desktop.pyatspi.STATE_SHOWING):
                return False
            return True
        # Walked here rather than with pyatspi's findAllDescendants, which fails on a child
        # that goes away while it is read (Qt's file dialogs do that).
        # Depth first, in the order the tree shows them.
        found, stack = [], [self.acc.getChildAtIndex(i)
                            for i in reversed(range(self.acc.childCount))]
        while stack:
            acc = stack.pop()
            try:
                if match(acc):
                    found.append(Node(self.desktop, acc))
                if acc is not None:
                    stack.extend(acc.getChildAtIndex(i) for i in reversed(range(acc.childCount)))
            except Exception:
                continue
        return found

    def find(self, role=None, name=None, showing=True):
        found = self.find_all(role, name, showing)
        return found[0] if found else None

    def wait_for(self, role=None, name=None, timeout=10, showing=True):
        return wait_until(lambda: self.find(role, name, showing), timeout,
                          "%s %r" % (role or "object", name))

    def wait_gone(self, role=None, name=None, timeout=10):
        return wait_until(lambda: self.find(role, name) is None, timeout,
                          "%s %r to go away" % (role or "object", name))

    def wait_window(self, name, timeout=10):
        """A top-level window (dialog, frame or alert) of this application."""
        def find():
            for child in self.children():
                if child.name == name and child.showing():
                    return child
            return None
        return wait_until(find, timeout, "window %r" % name)

    def windows(self):
        return [c for c in self.children() if c.showing()]

    def message(self, button="OK", timeout=15):
        """The text of the message box (alert) this application shows, which is then closed
        with button (or its only button)."""
        box = wait_until(lambda: self.find("alert"), timeout, "a message box")
        texts = [label.name for label in box.find_all("label") if label.name]
        (box.find("push button", button) or box.find("push button")).click()
        wait_until(lambda: self.find("alert") is None, 10, "the message box to close")
        return "\n".join(texts)

    def items(self):
        """The names of the items a list or combo box offers, shown or not."""
        return [item.name for item in self.find_all("list item", showing=False)]

    def wait(self, condition, timeout=10, what="condition"):
        return wait_until(condition, timeout, what)

    def button(self, name, timeout=10):
        return self.wait_for("push button", name, timeout)

    # ---- actions ----
    def click(self):
        """The control's default action (press, click, toggle), as a screen reader does."""
        action = self.acc.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        for preferred in ("Press", "press", "click", "Toggle", "toggle", "SetFocus"):
            if preferred in names:
                action.doAction(names.index(preferred))
                return
        action.doAction(0)

    def pointer_click(self):
        """A pointer click in the middle of the control, where the screen shows it: for
        controls Qt offers no accessible action or selection for (its tabs and item views)."""
        x, y, w, h = self.extents()
        self.desktop.pointer_click(x + w // 2, y + h // 2)

    def set_text(self, text):
        """Replaces the text of an editable control at once, as assistive technology may."""
        self.acc.queryEditableText().setTextContents(text)

    def choose(self, item):
        """Chooses an item of a combo box as a keyboard user does: a closed list opens on a
        click with its current item highlighted, arrow keys move, Return chooses; an editable
        combo box takes the arrow keys directly. On Linux, Qt names a combo box after its
        current text, which tells when the choice has arrived."""
        names = self.items()
        editable = bool(self.find_all("text", showing=False))
        self.pointer_click()
        time.sleep(0.5)  # the list opens, or the field takes the focus
        if self.name not in names:  # nothing chosen yet: the first Down chooses the first item
            self.desktop.press_key("Down")
            wait_until(lambda: self.name == names[0], 10, "%r to be chosen" % names[0])
        step = names.index(item) - names.index(self.name)
        for _ in range(abs(step)):
            self.desktop.press_key("Down" if step > 0 else "Up")
        if not editable:
            self.desktop.press_key("Return")
        wait_until(lambda: self.name == item, 10, "%r to be chosen (shows %r)" % (item, self.name))

    def focus(self):
        self.acc.queryComponent().grabFocus()
        wait_until(self.focused, 5, "focus on %r" % self.name)

    def type(self, text, clear=True):
        """Focuses the control and types text into it key by key."""
        self.focus()
        if clear:
            self.desktop.press_key("ctrl+a")
            self.desktop.press_key("BackSpace")
        self.desktop.type_text(text)

    def select(self):
        """Selects this item (a list item, or the row of a table cell) in its container."""
        parent = self.acc.parent
        index = self.acc.getIndexInParent()
        try:
            table = parent.queryTable()
        except NotImplementedError:
            table = None
        if table is not None:
            table.addRowSelection(table.getRowAtIndex(index))
            return
        try:
            parent.querySelection().selectChild(index)
        except NotImplementedError:
            # Qt 6.4 offers no selection interface on its lists: a pointer user clicks.
            self.pointer_click()
        wait_until(self.selected, 10, "%r to be selected" % self.name)
