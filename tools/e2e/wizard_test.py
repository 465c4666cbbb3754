#!/usr/bin/env python3
"""The Add Device wizard end to end: the real pxcsysui on Xvfb in a test LAN with simulated
scanners, driven through AT-SPI as a screen-reader user would. Starts with an empty
PXConfig.pxc and checks what the scanners see, what the store holds, what the device window
lists and that a push scan to the new device lands in a file.

    wizard_test.py --build BUILD --lan NAME [--screenshots DIR]
"""

import argparse
import hashlib
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from atspi_driver import Desktop, Timeout, wait_until  # noqa: E402

WIZARD = "Add Device Wizard"
NEXT, BACK, CANCEL, FINISH = "Next >", "< Back", "Cancel", "Finish"
UIDS = {"s1": "0a11000000010000", "s2": "0a11000000020000", "s3": "0a11000000030000"}
# The third model name is odd on purpose: characters a device name may not hold, a non-ASCII
# letter, and more bytes than the reply's model field keeps.
MODELS = {"s1": "KV-MF 4200", "s2": "KV-SC 300",
          "s3": "KV/MF:6100 \u00c5rhus front desk, long model name \u00e9\u00e9"}
SHOWN_MODEL_S3 = MODELS["s3"].encode()[:38].decode(errors="ignore")


class Run:
    def __init__(self, build, lan, screenshots):
        self.env = e2e.Env(build, lan, 3)
        self.desktop = None
        self.screenshots = screenshots
        self.program = None
        self.app = None

    def start_desktop(self):
        self.desktop = Desktop(os.path.join(self.env.root, "desktop"))
        # The program shows its windows on our display; nothing else of the desktop leaks in.
        self.environ = self.desktop.environ(self.env.environ)
        self.environ.pop("QT_LOGGING_RULES", None)

    # ---- the program ----
    def start(self, *args):
        log = open(os.path.join(self.env.root, "pxcsysui-%d.log" % time.time_ns()), "w")
        self.env.log_path = log.name
        self.program = subprocess.Popen(
            [e2e.LAN, "exec", "pc", "--", os.path.join(self.env.bin, "pxcsysui")] + list(args),
            stdout=log, stderr=subprocess.STDOUT, env=self.environ)
        self.env.program = self.program
        # "tools/lan exec" ends in exec, so the program keeps this process id.
        self.app = self.desktop.application("pxcsysui", 60, self.program.pid)

    def stop(self):
        assert self.env.stop_program() == 0, "pxcsysui did not end cleanly"
        self.app = None

    def alive(self):
        return self.program.poll() is None

    def sim(self, host, *extra):
        return self.env.start_sim(host, UIDS[host], "--model", MODELS[host], *extra)

    def stored(self):
        return subprocess.run([self.env.pxconfig, "--bin", self.env.bin, "list"],
                              env=self.env.environ, capture_output=True, text=True).stdout

    def shot(self, name, node):
        if self.screenshots:
            os.makedirs(self.screenshots, exist_ok=True)
            time.sleep(0.4)  # let the last repaint reach the screen
            self.desktop.screenshot(os.path.join(self.screenshots, name), node)

    # ---- the windows ----
    def device_window(self):
        return wait_until(lambda: next((w for w in self.app.windows()
                                        if w.role == "frame"), None), 20, "the device window")

    def open_wizard_from_window(self):
        self.device_window().button("Add Device...").click()
        return self.app.wait_window(WIZARD)

    def message(self, text_part, answer="OK", timeout=10):
        """Waits for a message box whose text contains text_part and answers it."""
        def find():
            for window in self.app.windows():
                if window.role in ("alert", "dialog") and window.name != WIZARD:
                    labels = window.find_all("label")
                    if any(text_part in l.name or text_part in l.text() for l in labels):
                        return window
            return None
        box = wait_until(find, timeout, "a message with %r" % text_part)
        box.button(answer).click()
        wait_until(lambda: not box.showing() if _exists(box) else True, 5, "the message to close")
        return box

    def to_browse_page(self, wizard, address=None):
        wizard.button(NEXT).click()
        wizard.wait_for("label", "What scanner do you want to use?")
        if address is not None:
            wizard.wait_for("radio button", "Connect to this scanner.").click()
            wizard.wait_for("text", "IP Address").type(address)
        wizard.button(NEXT).click()
        wizard.wait_for("label", "Detected device list (choose one)")

    def choose(self, wizard, host, name=None, uid=None, pin="1234", confirm=None):
        row = wizard.wait_for(None, lambda n: n.startswith(SHOWN_MODEL_S3) if host == "s3"
                              else n == MODELS[host], 15)
        wait_until(lambda: wizard.button(NEXT).enabled(), 15, "Next after the search")
        row.select()
        name_edit = wizard.wait_for("text", "Network Scanner Name")
        wait_until(name_edit.enabled, 5, "the name field")
        if name is not None:
            name_edit.type(name)
        if uid is not None:
            wizard.wait_for("password text", "PIN(4 digits, 0-9)")
            wizard.wait_for("text", "ID(max 8 character)").type(uid)
        wizard.wait_for("password text", "PIN(4 digits, 0-9)").type(pin)
        wizard.wait_for("password text", "Confirm PIN").type(confirm or pin)


def _exists(node):
    try:
        node.acc.name
        return True
    except Exception:
        return False


def case_broadcast(run, s1, s2):
    """Two scanners found by broadcast; the first registered with a user ID and PIN."""
    wizard = run.open_wizard_from_window()
    wizard.wait_for("label", "Welcome to the Add Device Wizard.")
    assert not wizard.find("push button", BACK), "Back on the welcome page"
    run.shot("wizard-1-welcome.png", wizard)
    wizard.button(NEXT).click()
    browse = wizard.wait_for("radio button", "Browse for a scanner. (recommanded)")
    assert browse.checked()
    assert not wizard.find("text", "IP Address").enabled()
    run.shot("wizard-2-search-method.png", wizard)
    wizard.button(NEXT).click()
    wizard.wait_for(None, MODELS["s1"], 15)
    wizard.wait_for(None, MODELS["s2"], 15)
    wait_until(lambda: wizard.button(NEXT).enabled(), 15, "the end of the search")
    assert not wizard.find(None, "searching..."), "searching row left after the search"
    run.choose(wizard, "s1", uid="user1")
    # The ID field turns letters to upper case as they are typed.
    assert wizard.find("text", "ID(max 8 character)").text() == "USER1"
    assert wizard.find("text", "Network Scanner Name").text() == MODELS["s1"]
    run.shot("wizard-3-browse.png", wizard)
    s1.out.mark()
    wizard.button(NEXT).click()
    m = s1.out.wait(r"^subscribe from %s user=USER1 pin-tag=(\S+) pin=(\S+)" % e2e.PC, 15)
    # This scanner asks for the PIN as a digest, so the PIN itself never travels.
    assert m.group(2).lower() == hashlib.md5(b"1234").hexdigest(), m.group(0)
    print("s1 saw the registration: pin-tag=%s pin=%s" % (m.group(1), m.group(2)))
    wizard.wait_for("label", "Congratulation!", 15)
    summary = wizard.wait_for("text", "Add Device Wizard completed successfully.").text()
    for part in ("Device Name: " + MODELS["s1"], "Product Name: " + MODELS["s1"],
                 "IP Address: " + e2e.addr("s1")):
        assert part in summary, summary
    assert not wizard.find("push button", CANCEL), "Cancel on the End page"
    run.shot("wizard-4-end.png", wizard)
    wizard.button(FINISH).click()
    run.app.wait_gone("dialog", WIZARD)
    wait_until(lambda: e2e.addr("s1") in run.stored(), 15, "the device in PXConfig.pxc")
    run.device_window().wait_for(None, MODELS["s1"], 15)
    print("broadcast: registered, stored, listed")


def case_scan(run, s1):
    """A push scan from the new device lands in a file."""
    before = set(_files(run.env.home))
    src = os.path.join(run.env.root, "sent-wizard")
    s1.out.wait(r"^getstatus from %s" % e2e.PC, 30, since_mark=False)
    m = s1.scan(src, pages=1, encoding="jpeg-color", filetype=4, width=200, height=120, dpi=100)
    assert m.group(0).startswith("scan done"), m.group(0)
    new = wait_until(lambda: [f for f in _files(run.env.home) if f not in before
                              and f.endswith(".pdf")], 20, "the scanned file")
    e2e.check_pdf(new[0], 1)
    print("push scan to the new device: %s" % os.path.relpath(new[0], run.env.home))


def _files(root):
    for folder, _, names in os.walk(root):
        for n in names:
            yield os.path.join(folder, n)


def case_address_refused_id(run, s2):
    """/ADDSCANNER /IP=... as a shell passes it: the wizard opens for that address; the
    scanner refuses the ID (-1), the user picks another."""
    run.start("/ADDSCANNER", "/IP=%s" % e2e.addr("s2"))
    wizard = run.app.wait_window(WIZARD, 20)
    wizard.button(NEXT).click()
    assert wizard.wait_for("radio button", "Connect to this scanner.").checked()
    assert wizard.find("text", "IP Address").text() == e2e.addr("s2")
    wizard.button(NEXT).click()
    run.choose(wizard, "s2", uid="TAKEN1", pin="0042")
    assert len(wizard.find_all(None, lambda n: n in MODELS.values())) == 1
    s2.send("set subscribe-result -1")
    wizard.button(NEXT).click()
    s2.out.wait(r"^subscribe from %s user=TAKEN1 " % e2e.PC, 15, since_mark=False)
    run.message("User ID is already used.")
    wait_until(lambda: wizard.button(NEXT).enabled(), 5, "Next after the refusal")
    assert wizard.button(CANCEL).enabled()
    s2.send("set subscribe-result 0")
    wizard.find("text", "ID(max 8 character)").type("FREE2")
    s2.out.mark()
    wizard.button(NEXT).click()
    # This scanner takes the PIN as a number.
    s2.out.wait(r"^subscribe from %s user=FREE2 pin-tag=\S+ pin=(0x)?0*(42|2a)\b" % e2e.PC, 15)
    wizard.wait_for("label", "Congratulation!", 15)
    wizard.button(FINISH).click()
    wait_until(lambda: e2e.addr("s2") in run.stored(), 15, "the second device stored")
    print("/ADDSCANNER /IP=: address pre-set, -1 shown, second ID registered")


def case_no_answer(run):
    """A scanner that never answers the registration: after 10 s the unknown-error message,
    then the wizard is usable again and Cancel leaves nothing behind."""
    stored = run.stored()
    wizard = run.open_wizard_from_window()
    run.to_browse_page(wizard, e2e.addr("s3"))
    run.choose(wizard, "s3", uid="QUIET3")
    # The suggested name leaves out what a name may not hold.
    suggested = wizard.find("text", "Network Scanner Name").text()
    assert suggested.startswith("KVMF6100 \u00c5rhus") and len(suggested.encode()) <= 41, suggested
    started = time.time()
    wizard.button(NEXT).click()
    wait_until(lambda: not wizard.button(CANCEL).enabled(), 5, "Cancel locked while registering")
    run.desktop.press_key("Escape")
    time.sleep(0.5)
    assert wizard.showing(), "Esc closed the locked wizard"
    run.message("Unknown Error.", timeout=20)
    waited = time.time() - started
    assert waited >= 9.5, "no answer reported after %.1f s" % waited
    wait_until(lambda: wizard.button(CANCEL).enabled(), 5, "Cancel after the time-out")
    wizard.button(CANCEL).click()
    run.app.wait_gone("dialog", WIZARD)
    assert run.stored() == stored, ("a device was stored", stored, run.stored())
    print("no answer: -4 after %.1f s, nothing stored" % waited)


def case_cancel_search(run):
    """Cancel while the search runs; the replies that arrive afterwards are ignored."""
    stored = run.stored()
    wizard = run.open_wizard_from_window()
    # Each page is waited for: a second Next pressed before the page changed would be lost.
    run.to_browse_page(wizard)
    wizard.wait_for(None, "searching...")
    wizard.button(CANCEL).click()
    run.app.wait_gone("dialog", WIZARD)
    time.sleep(6)  # the discovery window of 5 s ends with nobody listening
    assert run.alive(), "the program ended"
    assert run.stored() == stored, (stored, run.stored())
    run.device_window()
    print("cancel during the search: closed, program alive, nothing stored")


def case_address_checks(run):
    """An address ending in .255 is refused on the page; a registered one closes the wizard."""
    stored = run.stored()
    wizard = run.open_wizard_from_window()
    wizard.button(NEXT).click()
    wizard.wait_for("radio button", "Connect to this scanner.").click()
    wizard.wait_for("text", "IP Address").type("192.0.2.255")
    wizard.button(NEXT).click()
    run.message("You must enter vaild IP address.")
    assert wizard.find("radio button", "Connect to this scanner."), "left the page"
    wizard.find("text", "IP Address").type(e2e.addr("s1"))
    wizard.button(NEXT).click()
    run.message("Already Registered in Client.")
    run.app.wait_gone("dialog", WIZARD)
    assert run.stored() == stored, (stored, run.stored())
    print("address checks: .255 refused, a registered address closes the wizard")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True)
    parser.add_argument("--lan", default="pxwz")
    parser.add_argument("--screenshots", help="folder for the page screenshots")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    run = Run(os.path.abspath(args.build), args.lan, args.screenshots)
    failed = False
    try:
        run.start_desktop()
        s1 = run.sim("s1")
        s2 = run.sim("s2", "--cap", "exception=0")
        run.start()
        window = run.device_window()
        case_broadcast(run, s1, s2)
        run.shot("device-window.png", window)
        case_scan(run, s1)
        run.stop()
        case_address_refused_id(run, s2)
        # The third scanner comes up only now, so the browse page above shows two.
        run.sim("s3", "--silent", "subscribe")
        case_no_answer(run)
        case_cancel_search(run)
        case_address_checks(run)
        run.stop()
        print("wizard: passed")
    except (Exception, Timeout) as e:
        failed = True
        print("wizard: FAILED: %s" % e)
        try:
            with open(run.env.log_path) as f:
                print("".join(f.readlines()[-40:]))
        except Exception:
            pass
    finally:
        try:
            run.env.close(keep=args.keep)
        finally:
            if run.desktop:
                run.desktop.close()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
