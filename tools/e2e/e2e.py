#!/usr/bin/env python3
"""End-to-end tests: the real pxcsysui in a test LAN of network namespaces, pushed to by
simulated scanners. Every file it writes is checked by tools we did not write and its pixels
are compared with the page the scanner sent."""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LAN = os.path.join(ROOT, "tools", "lan")
SYSTEM_PATH = "/usr/bin:/bin:/usr/sbin:/sbin"
PC = "192.0.2.10"


def addr(host):
    return "192.0.2.%d" % (100 + int(host[1:]))


def run(*args, check=True, **kw):
    env = dict(os.environ, PATH=SYSTEM_PATH)
    r = subprocess.run(list(args), capture_output=True, text=True, env=env, **kw)
    if check and r.returncode != 0:
        raise AssertionError("%s failed (%d): %s%s" % (args[0], r.returncode, r.stdout, r.stderr))
    return r.stdout + r.stderr


class Lines:
    """Collects the lines a process prints and waits for one that matches."""

    def __init__(self, stream, name):
        self.lines = []
        self.cond = threading.Condition()
        self.name = name
        self.seen = 0
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            with self.cond:
                self.lines.append(line.rstrip("\n"))
                self.cond.notify_all()

    def wait(self, pattern, timeout=30, since_mark=True):
        regex = re.compile(pattern)
        end = time.time() + timeout
        with self.cond:
            start = self.seen if since_mark else 0
            while True:
                for i in range(start, len(self.lines)):
                    m = regex.search(self.lines[i])
                    if m:
                        self.seen = i + 1
                        return m
                left = end - time.time()
                if left <= 0:
                    raise AssertionError("%s: no line matching %r in:\n%s" % (
                        self.name, pattern, "\n".join(self.lines[-40:])))
                self.cond.wait(left)

    def mark(self):
        with self.cond:
            self.seen = len(self.lines)


class Sim:
    def __init__(self, env, host, uid, *extra):
        self.host = host
        self.proc = subprocess.Popen(
            [LAN, "exec", host, "--", env.sim, "--uid", uid, "--pc", PC] + list(extra),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
            bufsize=1, env=env.environ)
        self.out = Lines(self.proc.stdout, "sim " + host)
        self.out.wait(r"^ready", 10)

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def scan(self, folder, timeout=60, **options):
        os.makedirs(folder, exist_ok=True)
        words = " ".join("%s=%s" % (k.replace("_", "-"), v) for k, v in options.items())
        self.out.mark()
        self.send("scan save=%s %s" % (folder, words))
        return self.out.wait(r"^scan (done|cancelled|dropped)|^error", timeout)

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.send("quit")
                self.proc.wait(5)
            except Exception:
                self.proc.kill()
                self.proc.wait()


class Env:
    """A private home, XDG folders and a LAN for one test group."""

    def __init__(self, build, lan, scanners):
        self.build = build
        self.bin = os.path.join(build, "bin")
        self.sim = os.path.join(self.bin, "scanner-sim")
        self.pxconfig = os.path.join(build, "tools", "bin", "pxconfig")
        self.root = tempfile.mkdtemp(prefix="pellux-e2e-")
        self.home = os.path.join(self.root, "home")
        for d in ("home/Documents", "data", "config", "run"):
            os.makedirs(os.path.join(self.root, d), exist_ok=True)
        os.chmod(os.path.join(self.root, "run"), 0o700)
        self.environ = dict(os.environ, PXLAN=lan, HOME=self.home,
                            XDG_DATA_HOME=os.path.join(self.root, "data"),
                            XDG_CONFIG_HOME=os.path.join(self.root, "config"),
                            XDG_RUNTIME_DIR=os.path.join(self.root, "run"),
                            XDG_DOCUMENTS_DIR=os.path.join(self.home, "Documents"),
                            QT_QPA_PLATFORM="offscreen", QT_LOGGING_RULES="pellux.*=true")
        self.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.environ.pop("DISPLAY", None)
        subprocess.run([LAN, "up", str(scanners)], check=True, env=self.environ)
        self.sims = []
        self.program = None

    def register(self, name, host, uid, **options):
        if "folder" in options:
            os.makedirs(options["folder"], exist_ok=True)
        args = [self.pxconfig, "--bin", self.bin, "add", "--name", name, "--ip", addr(host),
                "--uid", uid]
        for k, v in options.items():
            args += ["--" + k, str(v)]
        subprocess.run(args, check=True, env=self.environ, capture_output=True)

    def start_sim(self, host, uid, *extra):
        sim = Sim(self, host, uid, *extra)
        self.sims.append(sim)
        return sim

    def start_program(self):
        self.log_path = os.path.join(self.root, "pxcsysui.log")
        log = open(self.log_path, "w")
        self.program = subprocess.Popen([LAN, "exec", "pc", "--", os.path.join(self.bin, "pxcsysui"),
                                         "/HIDEUI"], stdout=log, stderr=subprocess.STDOUT,
                                        env=self.environ)

    def stop_program(self):
        if self.program and self.program.poll() is None:
            # The program's own pid inside the namespace: SIGTERM ends it the orderly way.
            self.program.send_signal(signal.SIGTERM)
            try:
                self.program.wait(20)
            except subprocess.TimeoutExpired:
                self.program.kill()
                self.program.wait()
        return self.program.returncode if self.program else None

    def close(self, keep=False):
        try:
            self.stop_program()
        finally:
            for sim in self.sims:
                sim.stop()
            subprocess.run([LAN, "down"], env=self.environ)
            if not keep:
                shutil.rmtree(self.root, ignore_errors=True)
            else:
                print("kept", self.root)


# ---- checks with tools we did not write -------------------------------------------------

def pixels_differ(a, b, fuzz="0%"):
    """Number of differing pixels between two images of the same size (ImageMagick)."""
    r = subprocess.run(["/usr/bin/compare", "-metric", "AE", "-fuzz", fuzz, a, b, "null:"],
                       capture_output=True, text=True, env=dict(os.environ, PATH=SYSTEM_PATH))
    if r.returncode > 1:
        raise AssertionError("compare failed: %s" % r.stderr)
    return float(r.stderr.split()[0])


def size_of(image):
    w, h = run("/usr/bin/identify", "-format", "%w %h", image).split()
    return int(w), int(h)


def source_image(src_dir, page, encoding, width, height, work):
    """The page the scanner sent, as a PNG."""
    out = os.path.join(work, "source-%d.png" % page)
    data = os.path.join(src_dir, "page-%d.data" % page)
    if encoding.startswith("jpeg"):
        run("/usr/bin/djpeg", "-outfile", out + ".pnm", data)
        run("/usr/bin/convert", out + ".pnm", out)
    elif encoding == "raw":
        pbm = out + ".pbm"
        with open(pbm, "wb") as f, open(data, "rb") as d:
            f.write(b"P4\n%d %d\n" % (width, height))
            f.write(d.read())
        run("/usr/bin/convert", pbm, out)
    else:
        run("/usr/bin/convert", os.path.join(src_dir, "page-%d.tif" % page), out)
    return out


def check_pdf(path, pages):
    assert "No syntax or stream encoding errors" in run("/usr/bin/qpdf", "--check", path), path
    info = run("/usr/bin/pdfinfo", path)
    assert re.search(r"Pages:\s+%d\n" % pages, info), info


def check_tiff(path, pages):
    info = run("/usr/bin/tiffinfo", path)
    assert info.count("TIFF Directory") == pages, info


def compare_page(kind, output, page, src, work, dpi, lossy):
    """Renders one output page and compares it with the source page."""
    out = os.path.join(work, "out-%d.png" % page)
    if kind == "pdf":
        prefix = os.path.join(work, "render-%d" % page)
        run("/usr/bin/pdftoppm", "-r", str(dpi), "-f", str(page), "-l", str(page), "-png",
            "-singlefile", output, prefix)
        shutil.move(prefix + ".png", out)
    elif kind == "tif":
        run("/usr/bin/convert", "%s[%d]" % (output, page - 1), out)
    else:
        run("/usr/bin/convert", output, out)
    sw, sh = size_of(src)
    ow, oh = size_of(out)
    # Rendering a PDF page may round its size by a pixel.
    assert abs(sw - ow) <= 1 and abs(sh - oh) <= 1, (output, page, (sw, sh), (ow, oh))
    if (sw, sh) != (ow, oh):
        run("/usr/bin/convert", out, "-extent", "%dx%d" % (sw, sh), out)
    diff = pixels_differ(src, out, "12%" if (lossy or kind == "pdf") else "0%")
    limit = 0.03 * sw * sh if kind == "pdf" else (0.01 * sw * sh if lossy else 0)
    assert diff <= limit, "%s page %d: %d pixels differ (limit %d)" % (output, page, diff, limit)


def wait_for_files(folder, pattern, count, timeout=30):
    regex = re.compile(pattern)
    end = time.time() + timeout
    while time.time() < end:
        names = sorted(n for n in os.listdir(folder) if regex.search(n)) if os.path.isdir(folder) else []
        if len(names) >= count:
            time.sleep(0.3)  # let the last write finish
            return [os.path.join(folder, n) for n in names]
        time.sleep(0.2)
    raise AssertionError("no %d files %r in %s: %s" % (count, pattern, folder,
                                                     os.listdir(folder) if os.path.isdir(folder) else "-"))


# ---- the test groups ----------------------------------------------------------------------

UIDS = {"s1": "0a11000000010000", "s2": "0a11000000020000", "s3": "0a11000000030000"}

COMBINATIONS = [
    # encoding, file type, what the file looks like
    ("jpeg-color", 8, "jpg"), ("jpeg-color", 4, "pdf"), ("jpeg-color", 2, "tif"),
    ("jpeg-gray", 8, "jpg"), ("jpeg-gray", 4, "pdf"), ("jpeg-gray", 2, "tif"),
    ("mh", 2, "tif"), ("mh", 4, "pdf"), ("mr", 2, "tif"), ("mr", 4, "pdf"),
    ("mmr", 2, "tif"), ("mmr", 4, "pdf"),
    ("raw", 1, "bmp"), ("raw", 2, "tif"), ("raw", 4, "pdf"),
]


def check_scan(env, folder, prefix, src, encoding, ext, pages, width, height, dpi):
    """Checks the files one scan left in folder against the pages the scanner sent."""
    work = tempfile.mkdtemp(dir=env.root)
    lossy = encoding.startswith("jpeg")
    if ext in ("jpg", "bmp"):
        files = wait_for_files(folder, r"^%s_\d{14}_\d+\.%s$" % (prefix, ext), pages)
        assert len(files) == pages, files
        for n, f in enumerate(files, 1):
            assert re.search(r"_%d\.%s$" % (n, ext), f), f
            if ext == "jpg":
                # JPEG pages are the scanner's own bytes.
                with open(f, "rb") as a, open(os.path.join(src, "page-%d.data" % n), "rb") as b:
                    assert a.read() == b.read(), f
                run("/usr/bin/djpeg", "-outfile", "/dev/null", f)
            else:
                assert "PC bitmap" in run("/usr/bin/file", f) or "bitmap" in run("/usr/bin/identify", f)
            compare_page(ext, f, 1, source_image(src, n, encoding, width, height, work), work,
                         dpi, lossy)
        return files
    files = wait_for_files(folder, r"^%s_\d{14}\.%s$" % (prefix, ext), 1)
    assert len(files) == 1, files
    doc = files[0]
    # The document is complete once its end has been written; wait for a stable check.
    end = time.time() + 20
    while True:
        try:
            (check_pdf if ext == "pdf" else check_tiff)(doc, pages)
            break
        except AssertionError:
            if time.time() > end:
                raise
            time.sleep(0.3)
    for n in range(1, pages + 1):
        compare_page(ext, doc, n, source_image(src, n, encoding, width, height, work), work, dpi,
                     lossy)
    return files


def clear(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder, exist_ok=True)


def group_scans(env):
    """Start-up, polling, every supported combination, both naming schemes, a destination
    chosen on the panel, cancel and drop mid-page, two scanners at once."""
    scans1 = os.path.join(env.root, "scans1")
    scans2 = os.path.join(env.root, "scans2")
    env.register("Front desk", "s1", UIDS["s1"], folder=scans1 + "/", prefix="Desk", scheme=0,
                 user="USER1")
    env.register("Copy room", "s2", UIDS["s2"], folder=scans2 + "/", prefix="Copy", scheme=1,
                 user="USER2")
    s1 = env.start_sim("s1", UIDS["s1"])
    s2 = env.start_sim("s2", UIDS["s2"])
    env.start_program()

    # Start-up: the search for every scanner, its registration with the stored user ID, the
    # timeout that sets the renewal period, then the status polls.
    for n, sim in ((1, s1), (2, s2)):
        sim.out.wait(r"^find-device from %s" % PC, 20, since_mark=False)
        sim.out.wait(r"^subscribe from %s user=USER%d " % (PC, n), 30, since_mark=False)
        sim.out.wait(r"^gettimeout from %s" % PC, 30, since_mark=False)
        sim.out.wait(r"^getstatus from %s" % PC, 30, since_mark=False)
    print("start-up: find-device, registration, timeout and status polls seen")

    width, height, dpi = 320, 400, 100
    for encoding, filetype, ext in COMBINATIONS:
        clear(scans1)
        src = os.path.join(env.root, "sent-%s-%d" % (encoding, filetype))
        m = s1.scan(src, pages=2, encoding=encoding, filetype=filetype, width=width,
                    height=height, dpi=dpi)
        assert m.group(0).startswith("scan done"), m.group(0)
        check_scan(env, scans1, "Desk", src, encoding, ext, 2, width, height, dpi)
        print("scan %s -> %s: ok" % (encoding, ext))

    # Naming scheme 1: a folder named after the prefix holds date, time and page.
    src = os.path.join(env.root, "sent-scheme1")
    s2.scan(src, pages=2, encoding="jpeg-gray", filetype=8, width=200, height=120, dpi=100)
    files = wait_for_files(os.path.join(scans2, "Copy"), r"^\d{14}_\d\.jpg$", 2)
    assert [os.path.basename(f)[-6:] for f in files] == ["_1.jpg", "_2.jpg"], files
    print("naming scheme 1: ok")

    # A destination chosen on the panel: My Documents takes the files.
    documents = os.path.join(env.home, "Documents")
    src = os.path.join(env.root, "sent-destination")
    m = s1.scan(src, pages=1, encoding="jpeg-color", filetype=4, app="0My%20Documents", width=200,
                height=120, dpi=100)
    assert m.group(0).startswith("scan done"), m.group(0)
    check_scan(env, documents, "Desk", src, "jpeg-color", "pdf", 1, 200, 120, 100)
    print("destination chosen on the panel: ok")

    # A scanner with several blocks in flight: each response names its block, in order, and
    # the document is exact.
    clear(scans1)
    src = os.path.join(env.root, "sent-window")
    s1.out.mark()
    first = len(s1.out.lines)
    m = s1.scan(src, pages=2, encoding="jpeg-color", filetype=4, width=320, height=400, dpi=100,
                block=1500, window=4)
    assert m.group(0).startswith("scan done"), m.group(0)
    with s1.out.cond:
        answers = [re.search(r"id=(\d+) expected=(\d+) status=(-?\d+)", line)
                   for line in s1.out.lines[first:] if line.startswith("response scandata")]
    assert len(answers) > 8 and all(a and a.group(1) == a.group(2) and a.group(3) == "0"
                                    for a in answers), answers
    check_scan(env, scans1, "Desk", src, "jpeg-color", "pdf", 2, 320, 400, 100)
    print("four blocks in flight: %d responses in order, document exact" % len(answers))

    # Cancel and drop in the middle of page 2: page 1 is kept, the next scan works.
    for how in ({"cancel_page": 2}, {"drop_page": 2, "drop": "close"},
                {"drop_page": 2, "drop": "reset"}):
        clear(scans1)
        src = os.path.join(env.root, "sent-broken")
        m = s1.scan(src, pages=3, encoding="jpeg-gray", filetype=8, width=320, height=400,
                    dpi=100, block=2000, **how)
        assert re.match(r"scan (cancelled|dropped)", m.group(0)), m.group(0)
        kept = wait_for_files(scans1, r"_1\.jpg$", 1)
        with open(kept[0], "rb") as a, open(os.path.join(src, "page-1.data"), "rb") as b:
            assert a.read() == b.read()
        time.sleep(1)
        clear(scans1)
        src = os.path.join(env.root, "sent-after")
        m = s1.scan(src, pages=1, encoding="jpeg-gray", filetype=4, width=200, height=120,
                    dpi=100)
        assert m.group(0).startswith("scan done"), (how, m.group(0))
        check_scan(env, scans1, "Desk", src, "jpeg-gray", "pdf", 1, 200, 120, 100)
        print("%s mid-page: page 1 kept, next scan ok" % how)

    # Two scanners at the same time.
    clear(scans1)
    clear(scans2)
    results = {}

    def push(sim, name):
        results[name] = sim.scan(os.path.join(env.root, "sent-" + name), pages=3,
                                 encoding="mmr", filetype=2, width=640, height=800, dpi=200,
                                 block=4000)

    threads = [threading.Thread(target=push, args=(s1, "a")),
               threading.Thread(target=push, args=(s2, "b"))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(m.group(0).startswith("scan done") for m in results.values()), results
    check_scan(env, scans1, "Desk", os.path.join(env.root, "sent-a"), "mmr", "tif", 3, 640, 800,
               200)
    wait_for_files(os.path.join(scans2, "Copy"), r"^\d{14}\.tif$", 1)
    check_tiff(wait_for_files(os.path.join(scans2, "Copy"), r"\.tif$", 1)[0], 3)
    print("two scanners at once: ok")

    assert env.stop_program() == 0, "pxcsysui did not end cleanly"
    for sim in (s1, s2):
        sim.out.wait(r"^unsubscribe from %s" % PC, 10, since_mark=False)
    print("orderly end: every scanner unsubscribed")


def group_restart(env):
    """A scanner that restarts and comes back at a new address."""
    scans = os.path.join(env.root, "scans")
    env.register("Front desk", "s1", UIDS["s1"], folder=scans + "/", prefix="Desk", scheme=0)
    s1 = env.start_sim("s1", UIDS["s1"])
    env.start_program()
    s1.out.wait(r"^getstatus from %s" % PC, 30, since_mark=False)
    s1.stop()
    # The same scanner (same device id) now answers from s2's address.
    moved = env.start_sim("s2", UIDS["s1"])
    moved.send("trap startup")
    src = os.path.join(env.root, "sent-moved")
    m = moved.scan(src, pages=1, encoding="jpeg-color", filetype=4, width=200, height=120,
                   dpi=100, timeout=60)
    assert m.group(0).startswith("scan done"), m.group(0)
    check_scan(env, scans, "Desk", src, "jpeg-color", "pdf", 1, 200, 120, 100)
    moved.out.wait(r"^getstatus from %s" % PC, 30)
    assert env.stop_program() == 0
    listing = subprocess.run([env.pxconfig, "--bin", env.bin, "list"], env=env.environ,
                             capture_output=True, text=True).stdout
    assert addr("s2") in listing, listing
    print("restart at a new address: found, scanned, stored")

def clientpref_from(sim):
    """The settings the scanner received for its last scan, as it decoded them."""
    for line in reversed(sim.out.lines):
        m = re.match(r"^clientpref-values (.*)$", line)
        if m:
            return dict(kv.split("=", 1) for kv in m.group(1).split())
    raise AssertionError("the scanner reported no getclientpref answer")


def group_clientpref(env):
    """Stored settings the scanner does not offer: it receives the nearest it does."""
    scans = os.path.join(env.root, "scans")
    # Halftone is not offered, nor BMP; 250 dpi lies between two resolutions.
    env.register("Front desk", "s1", UIDS["s1"], folder=scans + "/", prefix="Desk", scheme=0,
                 composition=2, compression=4, resolution=250, filetype=1)
    # The scanner reports the same: no halftone (0x49).
    s1 = env.start_sim("s1", UIDS["s1"], "--cap", "image-composition=73")
    env.start_program()
    s1.out.wait(r"^getstatus from %s" % PC, 30, since_mark=False)
    src = os.path.join(env.root, "sent")
    m = s1.scan(src, pages=1, encoding="mmr", width=320, height=400, dpi=100)
    assert m.group(0).startswith("scan done"), m.group(0)
    values = clientpref_from(s1)
    want = {"composition": "1", "compression": "8", "xres": "200", "yres": "200",
            "filetype": "2"}
    for k, v in want.items():
        assert values.get(k) == v, "%s: sent %r, want %r (%s)" % (k, values.get(k), v, values)
    print("settings the scanner does not offer: sent as %s" % values)
    assert env.stop_program() == 0


def program_process(env):
    """The pxcsysui process under the 'tools/lan exec' that started it."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(parent, []).append((int(entry), name))
    todo = [env.program.pid]
    while todo:
        pid = todo.pop()
        for child, name in children.get(pid, []):
            if name == "pxcsysui":
                return child
            todo.append(child)
    if env.program.poll() is None:
        with open("/proc/%d/comm" % env.program.pid) as f:
            if f.read().strip() == "pxcsysui":
                return env.program.pid
    raise AssertionError("pxcsysui is not running")


def descriptors_and_rss(pid):
    fds = len(os.listdir("/proc/%d/fd" % pid))
    with open("/proc/%d/status" % pid) as f:
        rss = next(int(l.split()[1]) for l in f if l.startswith("VmRSS:"))
    return fds, rss * 1024


def group_flood(env):
    """A host replaying a registered scanner's device id in connection requests from ever new
    addresses: descriptors and memory stay bounded, and the real scanner still scans."""
    scans = os.path.join(env.root, "scans")
    env.register("Front desk", "s1", UIDS["s1"], folder=scans + "/", prefix="Desk", scheme=0)
    s1 = env.start_sim("s1", UIDS["s1"])
    env.start_program()
    s1.out.wait(r"^getstatus from %s" % PC, 30, since_mark=False)
    # One scan first, so that what follows measures growth, not a first session's needs.
    src = os.path.join(env.root, "sent-first")
    m = s1.scan(src, pages=1, encoding="jpeg-color", filetype=4, width=200, height=120, dpi=100)
    assert m.group(0).startswith("scan done"), m.group(0)
    check_scan(env, scans, "Desk", src, "jpeg-color", "pdf", 1, 200, 120, 100)
    clear(scans)

    spoofed = ["192.0.2.%d" % (150 + i) for i in range(60)]
    for a in spoofed:
        subprocess.run(["ip", "-n", env.environ["PXLAN"] + "-s2", "addr", "add", a + "/24",
                        "dev", "eth0"], check=True)
    spoofer = env.start_sim("s2", UIDS["s1"])
    pid = program_process(env)
    fds0, rss0 = descriptors_and_rss(pid)
    for a in spoofed:
        spoofer.out.mark()
        spoofer.send("trap-from %s connect" % a)
        spoofer.out.wait(r"^sent trap connect from %s$" % re.escape(a), 10)
        time.sleep(0.05)
    time.sleep(2)
    fds1, rss1 = descriptors_and_rss(pid)
    print("after %d spoofed requests: descriptors %d -> %d, resident %d -> %d KB"
          % (len(spoofed), fds0, fds1, rss0 // 1024, rss1 // 1024))
    assert fds1 <= fds0 + 4, "descriptors grew from %d to %d" % (fds0, fds1)
    assert rss1 < rss0 + 16 * 1024 * 1024, "resident memory grew by %d KB" % ((rss1 - rss0) // 1024)

    src = os.path.join(env.root, "sent-after")
    m = s1.scan(src, pages=1, encoding="jpeg-color", filetype=4, width=200, height=120, dpi=100)
    assert m.group(0).startswith("scan done"), m.group(0)
    check_scan(env, scans, "Desk", src, "jpeg-color", "pdf", 1, 200, 120, 100)
    assert env.stop_program() == 0, "pxcsysui did not end cleanly"
    print("connection requests from 60 addresses: bounded; the real scanner still scans")


# ---- when a scan arrives: final names only for whole files, a full disk, notifications ----

IN_CLOSE_WRITE, IN_MOVED_TO, IN_CREATE = 0x08, 0x80, 0x100


class FolderWatcher:
    """Watches a folder with inotify as a consume-folder tool does: every file that appears
    under a final (not hidden) name is opened and validated at once."""

    def __init__(self, folder):
        import ctypes
        import struct
        self.struct = struct
        self.libc = ctypes.CDLL("libc.so.6", use_errno=True)
        self.fd = self.libc.inotify_init()
        assert self.fd >= 0, "inotify_init failed"
        wd = self.libc.inotify_add_watch(self.fd, folder.encode(),
                                         IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE)
        assert wd >= 0, "inotify_add_watch failed"
        self.folder = folder
        self.seen = []      # (event, name, verdict)
        self.created = []   # final names created in place (a watcher would take them early)
        self.lock = threading.Lock()
        threading.Thread(target=self._run, daemon=True).start()

    def _run(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return
            at = 0
            while at < len(data):
                _, mask, _, length = self.struct.unpack_from("iIII", data, at)
                name = data[at + 16:at + 16 + length].rstrip(b"\0").decode()
                at += 16 + length
                if not name or name.startswith("."):
                    continue
                if mask & IN_CREATE:
                    with self.lock:
                        self.created.append(name)
                if mask & (IN_MOVED_TO | IN_CREATE):
                    verdict = self.validate(os.path.join(self.folder, name))
                    with self.lock:
                        self.seen.append((mask, name, verdict))

    @staticmethod
    def validate(path):
        try:
            if path.endswith(".pdf"):
                out = run("/usr/bin/qpdf", "--check", path, check=False)
                return "ok" if "No syntax or stream encoding errors" in out else out
            if path.endswith(".tif"):
                out = run("/usr/bin/tiffinfo", path, check=False)
                return "ok" if "Image Width" in out and "Error" not in out else out
            if path.endswith(".jpg"):
                r = subprocess.run(["/usr/bin/djpeg", "-outfile", "/dev/null", path],
                                   capture_output=True, text=True)
                return "ok" if r.returncode == 0 and not r.stderr else r.stderr
            if path.endswith(".bmp"):
                out = run("/usr/bin/identify", path, check=False)
                return "ok" if "BMP" in out else out
        except Exception as e:  # noqa: BLE001 (a verdict, not a crash)
            return str(e)
        return "ok"

    def names(self):
        with self.lock:
            return [n for _, n, _ in self.seen]

    def check(self):
        with self.lock:
            bad = [(n, v) for _, n, v in self.seen if v != "ok"]
            assert not self.created, "final names created in place: %s" % self.created
            assert not bad, "files seen before they were whole: %s" % bad


class Notifications:
    """A private session bus with the stand-in notification server on it."""

    def __init__(self, env, click):
        self.record = os.path.join(env.root, "notifications.jsonl")
        socket = os.path.join(env.root, "bus")
        self.bus = subprocess.Popen(
            ["/usr/bin/dbus-daemon", "--session", "--nofork", "--address=unix:path=" + socket,
             "--print-address=1"], stdout=subprocess.PIPE, text=True, env=env.environ)
        address = self.bus.stdout.readline().strip()
        assert address.startswith("unix:"), address
        env.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        self.server = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                              "notification_server.py"), self.record,
             "--click", click], stdout=subprocess.PIPE, text=True, env=env.environ)
        assert self.server.stdout.readline().strip() == "ready"

    def entries(self):
        import json
        if not os.path.exists(self.record):
            return []
        with open(self.record) as f:
            return [json.loads(line) for line in f if line.strip()]

    def wait(self, count, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            got = self.entries()
            if len(got) >= count:
                return got[count - 1]
            time.sleep(0.2)
        raise AssertionError("no notification %d: %s" % (count, self.entries()))

    def stop(self):
        for p in (self.server, self.bus):
            if p.poll() is None:
                p.terminate()
                p.wait(5)


def wait_for_lines(path, count, timeout=20, match=None):
    end = time.time() + timeout
    while time.time() < end:
        if os.path.exists(path):
            with open(path) as f:
                lines = [l for l in f.read().splitlines() if match is None or l == match]
            if len(lines) >= count:
                return lines
        time.sleep(0.2)
    raise AssertionError("%s has fewer than %d lines" % (path, count))


def log_wait(env, pattern, timeout=20):
    end = time.time() + timeout
    while time.time() < end:
        with open(env.log_path, errors="replace") as f:
            m = re.search(pattern, f.read())
        if m:
            return m
        time.sleep(0.2)
    raise AssertionError("no log line %r" % pattern)


def group_arrival(env):
    """Scans into a watched folder appear only whole; a full disk is said aloud and the next
    scan works once there is room; each finished job is announced, with its actions."""
    # The small full disk is a tmpfs of our own: never mount one on the machine's real tree.
    if os.readlink("/proc/self/ns/mnt") == os.readlink("/proc/%d/ns/mnt" % os.getppid()):
        raise AssertionError("run this group in its own mount namespace (unshare -m)")
    scans = os.path.join(env.root, "scans")
    full = os.path.join(env.root, "full")
    os.makedirs(full)
    run("/bin/mount", "-t", "tmpfs", "-o", "size=512k,mode=0777", "tmpfs", full)
    try:
        _arrival(env, scans, full)
    finally:
        env.stop_program()
        subprocess.run(["/bin/umount", "-l", full])


def _arrival(env, scans, full):
    # A recording launcher: the "Show in folder" action runs xdg-open, found on PATH.
    fakebin = os.path.join(env.root, "fakebin")
    os.makedirs(fakebin)
    launches = os.path.join(env.root, "launches")
    with open(os.path.join(fakebin, "xdg-open"), "w") as f:
        f.write("#!/bin/sh\nprintf '%%s\\n' \"$@\" >> '%s'\n" % launches)
    os.chmod(os.path.join(fakebin, "xdg-open"), 0o755)
    env.environ["PATH"] = fakebin + ":" + env.environ.get("PATH", SYSTEM_PATH)
    notes = Notifications(env, "show-folder")
    try:
        env.register("Front desk", "s1", UIDS["s1"], folder=scans + "/", prefix="Desk", scheme=0)
        env.register("Spare room", "s2", UIDS["s2"], folder=full + "/", prefix="Spare", scheme=0)
        s1 = env.start_sim("s1", UIDS["s1"])
        s2 = env.start_sim("s2", UIDS["s2"])
        watcher = FolderWatcher(scans)
        env.start_program()
        for sim in (s1, s2):
            sim.out.wait(r"^getstatus from %s" % PC, 40, since_mark=False)

        # Every kind of file, with pages big enough that writing takes several steps.
        count = 0
        for encoding, filetype, ext, pages in (("jpeg-color", 4, "pdf", 3), ("mmr", 2, "tif", 3),
                                               ("jpeg-gray", 8, "jpg", 2), ("raw", 1, "bmp", 2)):
            src = os.path.join(env.root, "sent-%s-%d" % (encoding, filetype))
            m = s1.scan(src, pages=pages, encoding=encoding, filetype=filetype, width=1200,
                        height=1600, dpi=150, block=4000)
            assert m.group(0).startswith("scan done"), m.string
            count += 1
            note = notes.wait(count)
            assert note["summary"] == "Scan from Front desk saved", note
            assert scans in note["body"], note
            if ext in ("pdf", "tif"):
                assert note["actions"][0::2] == ["open", "show-folder"], note
                assert re.match(r"Desk_\d{14}\.%s in " % ext, note["body"]), note
            else:
                assert note["actions"][0::2] == ["show-folder"], note
                assert note["body"] == "%d page files in %s" % (pages, scans), note
            # The stand-in server clicked "Show in folder": the folder went to xdg-open (the
            # device's open-after-scan sends documents there too).
            wait_for_lines(launches, count, match=scans)
            print("%s: whole when it appeared, notified, folder shown" % ext)
        time.sleep(0.5)
        watcher.check()
        names = watcher.names()
        assert len([n for n in names if n.endswith((".pdf", ".tif"))]) == 2, names
        assert not [n for n in os.listdir(scans) if n.startswith(".")], os.listdir(scans)
        print("watcher saw %d final names, each whole: ok" % len(names))

        # A disk with almost no room left: the job fails, is said once, and no final name
        # shows a cut file.
        filler = os.path.join(full, "filler")
        with open(filler, "wb") as f:
            f.write(b"\0" * (512 - 48) * 1024)
        src = os.path.join(env.root, "sent-full")
        m = s2.scan(src, pages=2, encoding="raw", filetype=4, width=1600, height=2000, dpi=200,
                    block=4000)
        assert m.group(0).startswith("scan done"), m.string
        log_wait(env, r"Scan not saved: Spare room: %s/Spare_\d{14}\.incomplete\.pdf \(error %d\)"
                 % (re.escape(full), 28))
        note = notes.wait(count + 1)
        count += 1
        assert note["summary"] == "Scan from Spare room could not be saved", note
        assert "No space left on device" in note["body"] and note["urgency"] == 2, note
        left = sorted(os.listdir(full))
        assert not [n for n in left if re.match(r"^Spare_\d{14}\.pdf$", n)], left
        assert [n for n in left if n.endswith(".incomplete.pdf")], left
        assert not [n for n in left if n.startswith(".")], left
        print("full disk: reported (ENOSPC), partial kept as incomplete, no final name")

        os.remove(filler)
        for n in os.listdir(full):
            os.remove(os.path.join(full, n))
        src = os.path.join(env.root, "sent-room")
        m = s2.scan(src, pages=1, encoding="jpeg-gray", filetype=4, width=320, height=400, dpi=100)
        assert m.group(0).startswith("scan done"), m.string
        check_scan(env, full, "Spare", src, "jpeg-gray", "pdf", 1, 320, 400, 100)
        count += 1
        assert notes.wait(count)["summary"] == "Scan from Spare room saved"
        print("room again: the next scan is whole")

        # The option dialog's switch turns every notification off.
        config = os.path.join(env.environ["XDG_CONFIG_HOME"], "Ulvar KV Pellux")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "notifications.ini"), "w") as f:
            f.write("[Notifications]\nEnabled=0\n")
        clear(scans)
        src = os.path.join(env.root, "sent-quiet")
        m = s1.scan(src, pages=1, encoding="jpeg-gray", filetype=4, width=320, height=400, dpi=100)
        assert m.group(0).startswith("scan done"), m.string
        check_scan(env, scans, "Desk", src, "jpeg-gray", "pdf", 1, 320, 400, 100)
        time.sleep(1.5)
        assert len(notes.entries()) == count, notes.entries()
        print("notifications switched off: none shown")
    finally:
        notes.stop()


GROUPS = {"scans": (group_scans, 2), "restart": (group_restart, 2), "flood": (group_flood, 2),
          "arrival": (group_arrival, 2), "clientpref": (group_clientpref, 1)}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="build folder (bin/, tools/bin/)")
    parser.add_argument("--lan", default="pxe2e", help="name of the test LAN")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    parser.add_argument("groups", nargs="*", default=[g for g in GROUPS if g != "arrival"])
    args = parser.parse_args()
    failed = 0
    for name in args.groups:
        fn, scanners = GROUPS[name]
        env = Env(os.path.abspath(args.build), "%s-%s" % (args.lan, name), scanners)
        try:
            fn(env)
            print("%s: passed" % name)
        except Exception as e:  # report and go on with the next group
            failed += 1
            print("%s: FAILED: %s" % (name, e))
            try:
                with open(env.log_path) as f:
                    print("".join(f.readlines()[-60:]))
            except Exception:
                pass
        finally:
            env.close(keep=args.keep)
    print("%d passed, %d failed" % (len(args.groups) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
