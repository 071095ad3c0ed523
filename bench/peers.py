#!/usr/bin/env python3
"""rova beside the editors a user would pick, measured from outside.

Each editor runs in an 80x25 pseudo-terminal on the same generated file of
60,000 lines. Per step the median time (ms) and the terminal bytes are
printed, with the ratio rova / best peer. Then rovac against cat on 1 MB and
4 MB sources. Not a test: the figures depend on the machine.

    bench/peers.py [--runs N] [--build DIR] [--no-install]

Missing peers (nano, vim, mg) are installed with apt-get when run as root;
otherwise the apt-get line is printed and the missing ones are left out.
"""
import argparse
import fcntl
import os
import pty
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LINES = 60000
PEERS = ["nano", "vim", "mg"]
QUIET_S = 0.15  # no output for this long: the screen has settled

# Keys of each step, per editor. PgDn and the typed character are common.
PGDN = b"\x1b[6~"
KEYS = {
    # rova saves by leaving the editor; Ctrl+K D does that without the 25 ms
    # a lone Esc waits to tell itself from an escape sequence.
    "rova": {"end": b"\x11c", "top": b"\x11r", "save": b"\x0bd"},
    "nano": {"end": b"\x1b/", "top": b"\x1b\\", "save": b"\x0f\r"},
    "vim": {"end": b"G", "top": b"gg", "save": b":w\r", "insert": b"i"},
    "mg": {"end": b"\x1b>", "top": b"\x1b<", "save": b"\x18\x13"},
}


def line_text(n):
    return "; Z%05d lade 1  aus 2  warte 20  zaehle 1  wennnull  springe weiter" % n


def make_file(path):
    with open(path, "wb") as f:
        for n in range(1, LINES + 1):
            f.write(line_text(n).encode() + b"\r\n")


class Pty:
    def __init__(self, argv, cwd, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.execvpe(argv[0], argv, env)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.out = bytearray()
        self.last_t = 0.0  # when the last byte came

    def read_until(self, done, timeout=30.0):
        """Reads until done(out) holds; the time it first held."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if done(self.out):
                return time.monotonic()
            r, _, _ = select.select([self.fd], [], [], 0.05)
            if r:
                try:
                    data = os.read(self.fd, 65536)
                except OSError:
                    return None
                if not data:
                    return None
                self.out += data
                self.last_t = time.monotonic()
                self.answer_queries(data)
        return None

    def answer_queries(self, data):
        # Terminal queries a real terminal answers (cursor position, device
        # attributes); some editors wait for them.
        if b"\x1b[6n" in data:
            os.write(self.fd, b"\x1b[25;80R")
        if b"\x1b[c" in data or b"\x1b[0c" in data:
            os.write(self.fd, b"\x1b[?1;2c")

    def settle(self, start):
        """Reads until quiet; (ms from start to the last byte, bytes)."""
        before = len(self.out)
        while True:
            r, _, _ = select.select([self.fd], [], [], QUIET_S)
            if not r:
                break
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                break
            if not data:
                break
            self.out += data
            self.answer_queries(data)
            self.last_t = time.monotonic()
        return max(0.0, self.last_t - start) * 1000.0, len(self.out) - before

    def send(self, keys):
        os.write(self.fd, keys)
        return time.monotonic()

    def wakeups(self):
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches"):
                    return int(line.split()[1])
        return 0

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def command(editor, build, name):
    if editor == "rova":
        return [os.path.join(build, "shell", "rova"), "2", name]
    if editor == "vim":
        return ["vim", "-u", "NONE", "-i", "NONE", "-n", "--noplugin", name]
    if editor == "nano":
        return ["nano", "--ignorercfile", name]
    return [editor, "-n", name]


def one_run(editor, build, workdir, com2):
    name = "BENCH.ROV"
    # With its table and a port that answers, rova starts without a notice
    # that would wait for a key.
    env = dict(os.environ, TERM="xterm-256color", ROVA_SKIP_BANNER="1", LANG="C.UTF-8",
               ROVA_COM2=com2)
    env.pop("NO_COLOR", None)
    keys = KEYS[editor]
    r = {}
    start = time.monotonic()
    p = Pty(command(editor, build, name), workdir, env)
    try:
        # The screens are told apart by the output settling: a terminal
        # library writes only the cells that change, so no line's text can
        # be looked for whole.
        first = line_text(1)[2:8].encode()  # "Z00001"
        if p.read_until(lambda o: first in o) is None:
            raise RuntimeError("%s: no first screen" % editor)
        r["open"] = (p.settle(start)[0], len(p.out))
        t = p.send(keys["end"])
        r["end"] = p.settle(t)
        if r["end"][1] == 0:
            raise RuntimeError("%s: no end of text" % editor)
        p.send(keys["top"])
        p.settle(time.monotonic())
        t = p.send(PGDN * 1000)
        r["pgdn"] = p.settle(t)
        if "insert" in keys:
            p.send(keys["insert"])
            p.settle(time.monotonic())
        t = p.send(b"x")
        r["type"] = p.settle(t)
        if "insert" in keys:
            p.send(b"\x1b")
            p.settle(time.monotonic())
        # rova's save of the editor's text is leaving it: WORK.ROV is written.
        target = os.path.join(workdir, "WORK.ROV" if editor == "rova" else name)
        before = os.stat(target).st_mtime_ns if os.path.exists(target) else 0
        t = p.send(keys["save"])
        deadline = t + 30
        while time.monotonic() < deadline:
            if os.path.exists(target) and os.stat(target).st_mtime_ns != before:
                break
            select.select([p.fd], [], [], 0.001)
            try:
                p.out += os.read(p.fd, 65536) if select.select([p.fd], [], [], 0)[0] else b""
            except OSError:
                break
        saved = (time.monotonic() - t) * 1000.0
        _, nbytes = p.settle(t)
        r["save"] = (saved, nbytes)
        w0 = p.wakeups()
        mark = len(p.out)
        time.sleep(10)
        p.settle(time.monotonic())
        r["idle"] = (float(p.wakeups() - w0), len(p.out) - mark)
    finally:
        p.close()
    return r


STEPS = [("open", "open to first screen"), ("end", "end of text"), ("pgdn", "1,000 PgDn"),
         ("type", "one typed character"), ("save", "save"), ("idle", "idle 10 s (wake-ups)")]


class Simulator:
    """rovasim on a free port, as COM2."""

    def __init__(self, build):
        self.proc = subprocess.Popen([os.path.join(build, "tools", "rovasim"), "--port", "0"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        port = self.proc.stdout.readline().strip().rsplit(":", 1)[1]
        self.address = "rfc2217://127.0.0.1:" + port
        # Its log is not wanted; a full pipe must not stop it.
        subprocess.Popen(["cat"], stdin=self.proc.stdout, stdout=subprocess.DEVNULL)

    def close(self):
        self.proc.terminate()
        self.proc.wait()


def editors_table(editors, build, runs):
    base = tempfile.mkdtemp(prefix="rova-peers-")
    source = os.path.join(base, "BENCH.ROV")
    make_file(source)
    results = {e: [] for e in editors}
    sim = Simulator(build)
    try:
        for i in range(runs):
            for e in editors:
                d = os.path.join(base, "%s-%d" % (e, i))
                os.mkdir(d)
                shutil.copy(source, os.path.join(d, "BENCH.ROV"))
                for f in ("ROVA.TAB", "ROVA.HLP"):
                    shutil.copy(os.path.join(ROOT, "examples", f), d)
                try:
                    results[e].append(one_run(e, build, d, sim.address))
                except RuntimeError as err:
                    print("  %s" % err, file=sys.stderr)
                shutil.rmtree(d, ignore_errors=True)
    finally:
        sim.close()
    shutil.rmtree(base, ignore_errors=True)
    size = LINES * (len(line_text(1)) + 2)
    print("Editors on %d lines (%.1f MB), 80x25, median of %d; ms / terminal bytes" %
          (LINES, size / 1e6, runs))
    names = [e for e in editors if results[e]]
    print("| step | " + " | ".join(names) + " | rova / best peer |")
    print("|---" * (len(names) + 2) + "|")
    for key, label in STEPS:
        cells, medians = [], {}
        for e in names:
            vals = [r[key][0] for r in results[e]]
            byts = [r[key][1] for r in results[e]]
            medians[e] = statistics.median(vals)
            unit = "" if key == "idle" else " ms"
            cells.append("%.1f%s / %d B" % (medians[e], unit, statistics.median(byts)))
        peers = [medians[e] for e in names if e != "rova"]
        ratio = "-"
        if "rova" in medians and peers:
            best = min(peers)
            ratio = "%.2f" % (medians["rova"] / best) if best > 0 else ("0 / 0" if medians["rova"] == 0 else "inf")
        print("| %s | %s | %s |" % (label, " | ".join(cells), ratio))


def terminal_idle(build):
    """Wake-ups of rova's byte terminal in 10 s without input."""
    sim = Simulator(build)
    try:
        d = tempfile.mkdtemp(prefix="rova-term-")
        for f in ("DEMO.ROV", "ROVA.TAB", "ROVA.HLP"):
            shutil.copy(os.path.join(ROOT, "examples", f), d)
        env = dict(os.environ, TERM="xterm-256color", ROVA_SKIP_BANNER="1", ROVA_COM2=sim.address)
        p = Pty([os.path.join(build, "shell", "rova"), "2", "DEMO"], d, env)
        try:
            p.read_until(lambda o: False, timeout=1.0)
            p.send(b"\x1b")
            p.read_until(lambda o: False, timeout=0.5)
            p.send(b"t")  # compiles, sends the program, opens the terminal
            p.read_until(lambda o: b"Esc = Ende" in o, timeout=60)
            p.read_until(lambda o: False, timeout=2.0)
            w0, mark = p.wakeups(), len(p.out)
            p.read_until(lambda o: False, timeout=10.0)
            print()
            print("rova's byte terminal, 10 s without input: %d wake-ups, %d terminal bytes" %
                  (p.wakeups() - w0, len(p.out) - mark))
        finally:
            p.close()
            shutil.rmtree(d, ignore_errors=True)
    finally:
        sim.close()


def rovac_table(build, runs):
    rovac = os.path.join(build, "compiler", "rovac")
    base = tempfile.mkdtemp(prefix="rova-rovac-")
    shutil.copy(os.path.join(ROOT, "examples", "ROVA.TAB"), base)
    demo = open(os.path.join(ROOT, "examples", "DEMO.ROV"), "rb").read()
    print()
    print("rovac against cat, median of %d" % runs)
    print("| source | cat ms | rovac ms | rovac / cat | ns per byte |")
    print("|---|---|---|---|---|")
    for mb in (1, 4):
        src = os.path.join(base, "BIG%d.ROV" % mb)
        with open(src, "wb") as f:
            n, size = 0, 0
            while size < mb * 1000000:
                line = ("; Kommentarzeile %07d  lade 1  aus 2  warte 20\r\n" % n).encode()
                f.write(line)
                size += len(line)
                n += 1
            f.write(demo)
        times = {"cat": [], "rovac": []}
        for _ in range(runs):
            for tool, argv in (("cat", ["cat", src]),
                               ("rovac", [rovac, "--table", "ROVA.TAB", "-o", "OUT.BIN", src])):
                t = time.monotonic()
                subprocess.run(argv, cwd=base, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                times[tool].append((time.monotonic() - t) * 1000.0)
        c, r = statistics.median(times["cat"]), statistics.median(times["rovac"])
        print("| %d MB | %.1f | %.1f | %.1f | %.1f |" % (mb, c, r, r / c, r * 1e6 / os.path.getsize(src)))
    shutil.rmtree(base, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--no-install", action="store_true")
    args = ap.parse_args()
    missing = [p for p in PEERS if shutil.which(p) is None]
    if missing and not args.no_install:
        if os.geteuid() == 0:
            subprocess.run(["apt-get", "install", "-y", "--no-install-recommends"] + missing,
                           stdout=subprocess.DEVNULL)
        else:
            print("missing peers; install them with: sudo apt-get install %s" % " ".join(missing),
                  file=sys.stderr)
    editors = ["rova"] + [p for p in PEERS if shutil.which(p)]
    if not os.path.exists(os.path.join(args.build, "shell", "rova")):
        sys.exit("no rova in %s: build first (cmake --build build)" % args.build)
    editors_table(editors, args.build, args.runs)
    terminal_idle(args.build)
    rovac_table(args.build, args.runs)


if __name__ == "__main__":
    main()
