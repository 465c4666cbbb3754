"""Drives the real program's windows through the accessibility interface (AT-SPI), as a
screen-reader user would: controls are found by role and accessible name, never by position.
Needs /usr/bin/python3 with pyatspi (Debian python3-pyatspi) and the program started with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on the same session bus."""

import time

import pyatspi


class DriverError(AssertionError):
    pass


def _walk(node, depth=0, limit=40):
    if node is None or depth > limit:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from _walk(child, depth + 1, limit)


def _role(node):
    try:
        return node.getRoleName()
    except Exception:
        return ""


def _name(node):
    try:
        return node.name or ""
    except Exception:
        return ""


def _showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


class App:
    """One application on the accessibility bus, found by its name."""

    def __init__(self, name, timeout=30):
        self.root = wait_for(lambda: self._find_app(name), timeout, "application %r" % name)

    @staticmethod
    def _find_app(name):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and _name(app) == name:
                return app
        return None

    def window(self, title, timeout=20):
        """A top-level window or dialog whose title is title."""
        def find():
            for i in range(self.root.childCount):
                w = self.root.getChildAtIndex(i)
                if w is not None and _name(w) == title and _showing(w):
                    return w
            return None
        return wait_for(find, timeout, "window %r" % title)

    def windows(self):
        return [_name(self.root.getChildAtIndex(i)) for i in range(self.root.childCount)]


def find(parent, role, name, timeout=10, showing=True):
    """The first control below parent with this role name (e.g. "push button", "list",
    "text", "combo box", "list item", "page tab") and accessible name."""
    def look():
        for node in _walk(parent):
            if _role(node) == role and _name(node) == name and (not showing or _showing(node)):
                return node
        return None
    return wait_for(look, timeout, "%s %r" % (role, name))


def find_all(parent, role):
    return [n for n in _walk(parent) if _role(n) == role]


def dump(parent):
    """The tree below parent as text, for failure messages."""
    lines = []

    def rec(node, depth):
        if depth > 25:
            return
        lines.append("%s%s %r" % ("  " * depth, _role(node), _name(node)))
        for i in range(getattr(node, "childCount", 0)):
            try:
                rec(node.getChildAtIndex(i), depth + 1)
            except Exception:
                pass
    rec(parent, 0)
    return "\n".join(lines)


def wait_for(fn, timeout, what):
    """Polls fn until it returns something true: windows appear asynchronously."""
    end = time.time() + timeout
    while True:
        value = fn()
        if value:
            return value
        if time.time() > end:
            raise DriverError("timed out waiting for %s" % what)
        time.sleep(0.1)


def press(node):
    """Runs the control's default action (a click for buttons)."""
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("press", "click", "Press", "activate", "Toggle", "toggle"):
            action.doAction(i)
            return
    action.doAction(0)


def set_text(node, text):
    """Replaces an edit's text, as typing would."""
    editable = node.queryEditableText()
    editable.setTextContents(text)


def text_of(node):
    t = node.queryText()
    return t.getText(0, t.characterCount)


def enabled(node):
    return node.getState().contains(pyatspi.STATE_ENABLED)


def items(list_node):
    """The names of a list's items."""
    return [_name(c) for c in _walk(list_node) if _role(c) in ("list item", "table cell")
            and c is not list_node]


def select_item(list_node, name, add=False):
    """Selects the item called name in a list (alone, or added to the selection)."""
    children = [c for c in _walk(list_node) if _role(c) in ("list item", "table cell")]
    for c in children:
        if _name(c) == name:
            selection = list_node.querySelection()
            if not add:
                selection.clearSelection()
            index = c.getIndexInParent()
            if not selection.selectChild(index):
                raise DriverError("could not select %r" % name)
            return c
    raise DriverError("no item %r in %s (items %r)" % (name, _name(list_node), items(list_node)))


def select_index(list_node, index):
    selection = list_node.querySelection()
    selection.clearSelection()
    if not selection.selectChild(index):
        raise DriverError("could not select item %d of %s" % (index, _name(list_node)))


def extents(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def click(node, ctrl=False, double=False):
    """A real mouse click in the middle of the control (xdotool on the same display), for
    controls whose accessible actions do not select, such as the items of a list."""
    import subprocess
    x, y, w, h = extents(node)
    args = ["/usr/bin/xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2)]
    if ctrl:
        args += ["keydown", "ctrl"]
    args += ["click"] + (["--repeat", "2"] if double else []) + ["1"]
    if ctrl:
        args += ["keyup", "ctrl"]
    subprocess.run(args, check=True)


def selected(node):
    return node.getState().contains(pyatspi.STATE_SELECTED)


def choose_item(list_node, name, add=False):
    """Selects an item the way a person does: through the list's selection interface when it
    has one, else by clicking it (Ctrl-click to add it to the selection)."""
    def item():
        for c in _walk(list_node):
            if _role(c) in ("list item", "table cell") and _name(c) == name:
                return c
        return None
    node = wait_for(item, 10, "item %r in %s" % (name, _name(list_node)))
    try:
        selection = list_node.querySelection()
        if not add:
            selection.clearSelection()
        selection.selectChild(node.getIndexInParent())
    except Exception:
        pass
    if not selected(node):
        click(node, ctrl=add)
    wait_for(lambda: selected(node), 5, "%r selected" % name)
    return node
