#!/usr/bin/env python3
"""rova beside the editors a user would pick, measured from outside.

Each editor runs in an 80x25 pseudo-terminal on the same generated file of
60,000 lines (3.7 MB; "lade" 100,000 times). A step is timed from its keys to
the last byte the editor writes before the terminal stays quiet for the quiet
gap (printed; it must be longer than any pause an editor makes inside one
step, and the longest such pause seen is printed beside it), and uses no
more CPU over one gap than a process at rest. A save is timed
until the file is complete (its final size, and unchanged) and the screen has
settled. Per step the median time, terminal bytes and CPU time (all threads,
from the scheduler's account) are printed, with the ratio rova / best peer;
per session the CPU time and the peak memory. Then rova's byte terminal
against a plain terminal program on the same kind of link, and rovac against
cat. Not a test: the figures depend on the machine (its load is printed).

    bench/peers.py [--runs N] [--build DIR] [--gap S] [--no-install] [--only STEP,...]

Missing peers (nano, vim, mg, joe) are installed with apt-get when run as root;
otherwise the apt-get line is printed and the missing ones are left out.
"""
import argparse
import fcntl
import os
import pty
import select
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LINES = 60000
PEERS = ["nano", "vim", "mg", "joe"]
GAP_S = 0.5  # no output for this long: the screen has settled
BUSY_NS = 2000000  # more CPU than this within the gap: still at work
PASTE_LINES = 10000
BURST = 50000

PGDN = b"\x1b[6~"
PASTE_ON, PASTE_OFF = b"\x1b[?2004h", b"\x1b[?2004l"

# The keys of each step, per editor; "copy_mark" marks lines 15,001 to 45,000
# (untimed), "copy" puts a copy of them behind the last line (timed).
KEYS = {
    # rova saves by leaving the editor; Ctrl+K D does that without the 25 ms
    # a lone Esc waits to tell itself from an escape sequence.
    "rova": {
        "end": b"\x11c", "top": b"\x11r", "save": b"\x0bd",
        "find": b"\x11fZ60000\r\r", "back": b"\x11fZ00001\rb\r",
        "replace": b"\x11alade\rhole\rgn\r",
        "copy_mark": [b"\x11fZ15001\r\r", b"\x11s", b"\x0bb", b"\x11fZ45001\r\r", b"\x11s",
                      b"\x0bk"],
        "copy": b"\x11c\x0bc",
    },
    "nano": {
        "end": b"\x1b/", "top": b"\x1b\\", "save": b"\x0f\r",
        "find": b"\x17Z60000\r", "back": b"\x11Z00001\r",
        "replace": b"\x1clade\rhole\rA",
        "copy_mark": [b"\x1f15001\r", b"\x1ba", b"\x1f45001\r"],
        "copy": b"\x1b6\x1b/\x15",
    },
    "vim": {
        "end": b"G", "top": b"gg", "save": b":w\r", "insert": b"i",
        "find": b"/Z60000\r", "back": b"?Z00001\r",
        "replace": b":%s/lade/hole/g\r",
        "copy_mark": [],
        "copy": b":15001,45000t$\r",
    },
    "mg": {
        "end": b"\x1b>", "top": b"\x1b<", "save": b"\x18\x13",
        "find": b"\x1bsZ60000\r", "back": b"\x1brZ00001\r",
        "replace": b"\x1b%lade\rhole\r!",
        "copy_mark": [b"\x1bg15001\r", b"\x00", b"\x1bg45001\r"],
        "copy": b"\x1bw\x1b>\x19",
    },
    "joe": {
        "end": b"\x0bv", "top": b"\x0bu", "save": b"\x0bd\r",
        "find": b"\x0bfZ60000\r\r", "back": b"\x0bfZ00001\rb\r",
        "replace": b"\x0bflade\rr\rhole\rr",
        "copy_mark": [b"\x0bl15001\r", b"\x0bb", b"\x0bl45001\r", b"\x0bk"],
        "copy": b"\x0bv\x0bc",
    },
}


def line_text(n):
    # 60 characters; "lade" twice in two lines of three, once in the third.
    if n % 3:
        return "; Z%05d lade 1  aus 2  lade 20  zaehle 1  wennnull  weiter" % n
    return "; Z%05d lade 1  aus 2  warte 20  zaehle 1  wennnull  weiter" % n


def make_file(path):
    with open(path, "wb") as f:
        for n in range(1, LINES + 1):
            f.write(line_text(n).encode() + b"\r\n")


def cpu_ns(pid):
    """CPU time of all of pid's threads so far (the scheduler's account)."""
    total = 0
    try:
        for tid in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                total += int(f.read().split()[0])
    except OSError:
        pass
    return total


def peak_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


class Pty:
    def __init__(self, argv, cwd, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.execvpe(argv[0], argv, env)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.out = bytearray()
        self.last_t = 0.0  # when the last byte came
        self.longest_pause = 0.0  # the longest silence inside one step so far

    def _take(self, data):
        now = time.monotonic()
        self.out += data
        self.last_t = now
        self.answer_queries(data)

    def read_some(self, timeout):
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return False
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            return None
        if not data:
            return None
        self._take(data)
        return True

    def answer_queries(self, data):
        # Terminal queries a real terminal answers (cursor position, device
        # attributes); some editors wait for them.
        if b"\x1b[6n" in data:
            os.write(self.fd, b"\x1b[25;80R")
        if b"\x1b[c" in data or b"\x1b[0c" in data:
            os.write(self.fd, b"\x1b[?1;2c")

    def settle(self, start, gap, need_output=True, timeout=120.0, done=None):
        """Reads until quiet for `gap` (after the first byte, when one is
        needed, and once done() holds); (ms from start to the last byte, bytes)."""
        before = len(self.out)
        end = time.monotonic() + timeout
        prev = None
        while time.monotonic() < end:
            waiting_first = need_output and len(self.out) == before
            pending = done is not None and not done()
            cpu = cpu_ns(self.pid)
            got = self.read_some(0.05 if (waiting_first or pending) else gap)
            if got is None:
                break
            if got:
                if prev is not None:
                    self.longest_pause = max(self.longest_pause, self.last_t - prev)
                prev = self.last_t
                continue
            # Quiet, but still computing: the step is not over.
            if cpu_ns(self.pid) - cpu > BUSY_NS:
                continue
            if not waiting_first and not pending:
                break
        last = self.last_t if len(self.out) > before else start
        return max(0.0, last - start) * 1000.0, len(self.out) - before

    def send(self, keys):
        """Writes keys, reading meanwhile so that a long paste cannot block."""
        t = time.monotonic()
        view = memoryview(keys)
        while view:
            r, w, _ = select.select([self.fd], [self.fd], [], 1.0)
            if r:
                self.read_some(0)
            if w:
                n = os.write(self.fd, view[:4096])
                view = view[n:]
        return t

    def takes_paste(self):
        on, off = self.out.rfind(PASTE_ON), self.out.rfind(PASTE_OFF)
        return on >= 0 and on > off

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
        return [os.path.join(build, "shell", "rova")] + (["2", name] if name else [])
    if editor == "vim":
        return ["vim", "-u", "NONE", "-i", "NONE", "-n", "--noplugin"] + ([name] if name else [])
    if editor == "nano":
        return ["nano", "--ignorercfile"] + ([name] if name else [])
    if editor == "mg":
        return ["mg", "-n"] + ([name] if name else [])
    return [editor] + ([name] if name else [])


def environment(com2):
    env = dict(os.environ, TERM="xterm-256color", ROVA_SKIP_BANNER="1", LANG="C.UTF-8",
               ROVA_COM2=com2)
    env.pop("NO_COLOR", None)
    return env


class Session:
    """One editor process; each step's time, bytes and CPU."""

    def __init__(self, editor, build, workdir, com2, gap, name="BENCH.ROV"):
        self.editor, self.gap, self.keys = editor, gap, KEYS[editor]
        self.results = {}
        self.start = time.monotonic()
        self.p = Pty(command(editor, build, name), workdir, environment(com2))
        self.cpu0 = cpu_ns(self.p.pid)

    def step(self, key, keys, **kw):
        c0 = cpu_ns(self.p.pid)
        t = self.p.send(keys)
        ms, nbytes = self.p.settle(t, self.gap, **kw)
        self.results[key] = (ms, nbytes, (cpu_ns(self.p.pid) - c0) / 1e6)
        return self.results[key]

    def untimed(self, keys):
        for k in keys if isinstance(keys, list) else [keys]:
            self.p.send(k)
            self.p.settle(time.monotonic(), self.gap)

    def opened(self, key="open"):
        ms, nbytes = self.p.settle(self.start, self.gap, timeout=60)
        if nbytes == 0:
            raise RuntimeError("%s: no first screen" % self.editor)
        self.results[key] = (ms, nbytes, cpu_ns(self.p.pid) / 1e6)

    def close(self):
        self.results["session"] = ((cpu_ns(self.p.pid)) / 1e6, peak_kb(self.p.pid))
        self.results["pause"] = self.p.longest_pause
        self.p.close()
        return self.results


def save_step(s, target, expected_size):
    """The save: until the file has its final size, unchanged for the gap, and
    the screen has settled."""
    p = s.p

    def look():
        try:
            st = os.stat(target)
            return (st.st_ino, st.st_size, st.st_mtime_ns)
        except OSError:
            return None
    before = look()
    c0 = cpu_ns(p.pid)
    t = p.send(s.keys["save"])
    mark = len(p.out)
    state, changed_t = before, None
    deadline = t + 60
    while time.monotonic() < deadline:
        p.read_some(0.001)
        now_state = look()
        now = time.monotonic()
        if now_state != state:
            state, changed_t = now_state, now
        complete = changed_t is not None and state is not None and (
            expected_size is None or state[1] == expected_size)
        if complete and now - changed_t >= s.gap and now - max(p.last_t, t) >= s.gap:
            break
    end = max(changed_t or t, p.last_t if len(p.out) > mark else t)
    s.results["save"] = ((end - t) * 1000.0, len(p.out) - mark, (cpu_ns(p.pid) - c0) / 1e6)


def run_sessions(editor, build, base, com2, gap, only, first_run):
    """All sessions of one editor in one run; step -> (ms, bytes, cpu ms)."""
    out, sessions = {}, {}
    keys = KEYS[editor]

    def fresh():
        d = tempfile.mkdtemp(dir=base)
        shutil.copy(os.path.join(base, "BENCH.ROV"), d)
        for f in ("ROVA.TAB", "ROVA.HLP"):
            shutil.copy(os.path.join(ROOT, "examples", f), d)
        return d

    def want(*steps):
        return not only or any(x in only for x in steps)

    def run(label, body, name="BENCH.ROV"):
        d = fresh()
        s = Session(editor, build, d, com2, gap, name)
        try:
            body(s, d)
        except RuntimeError as err:
            print("  %s" % err, file=sys.stderr)
        finally:
            r = s.close()
            sessions[label] = r.pop("session")
            out["pause"] = max(out.get("pause", 0.0), r.pop("pause"))
            out.update(r)
            shutil.rmtree(d, ignore_errors=True)

    if want("start"):
        run("start", lambda s, d: s.opened("start"), name=None)

    def main(s, d):
        s.opened()
        s.step("end", keys["end"])
        s.untimed(keys["top"])
        s.step("pgdn", PGDN * 1000)
        if "insert" in keys:
            s.untimed(keys["insert"])
        s.step("type", b"x")
        if "insert" in keys:
            s.untimed(b"\x1b")
        # rova's save of the editor's text is leaving it: WORK.ROV is written.
        target = os.path.join(d, "WORK.ROV" if editor == "rova" else "BENCH.ROV")
        save_step(s, target, os.path.getsize(os.path.join(d, "BENCH.ROV")) + 1)
        if first_run:
            w0, mark = s.p.wakeups(), len(s.p.out)
            time.sleep(10)
            s.p.settle(time.monotonic(), gap, need_output=False)
            s.results["idle"] = (float(s.p.wakeups() - w0), len(s.p.out) - mark, 0.0)
    if want("open", "end", "pgdn", "type", "save", "idle"):
        run("main", main)

    def search(s, d):
        s.opened()
        s.step("find", keys["find"])
        s.step("back", keys["back"])
    if want("find", "back"):
        run("search", search)

    def replace(s, d):
        s.opened()
        s.step("replace", keys["replace"])
    if want("replace"):
        run("replace", replace)

    def copy(s, d):
        s.opened()
        s.untimed(keys["copy_mark"])
        s.step("copy", keys["copy"])
    if want("copy"):
        run("copy", copy)

    def paste(s, d):
        s.opened()
        if "insert" in keys:
            s.untimed(keys["insert"])
        text = b"\r".join(line_text(n).encode() for n in range(1, PASTE_LINES + 1)) + b"\r"
        if s.p.takes_paste():
            s.step("paste", PASTE_ON[:2] + b"200~" + text + b"\x1b[201~")
        elif editor == "rova":
            s.results["paste"] = None  # no bracketed paste: n/a
        else:
            s.step("paste", text)  # typed, as a terminal sends it to such an editor
    if want("paste"):
        run("paste", paste)
    return out, sessions


STEPS = [("start", "start without a file"), ("open", "open to first screen"),
         ("end", "end of text"), ("pgdn", "1,000 PgDn"), ("type", "one typed character"),
         ("save", "save (file complete, screen settled)"),
         ("find", "forward search, line 1 to 60,000"), ("back", "backward search, to line 1"),
         ("replace", "replace-all without questions (100,000)"),
         ("copy", "block copy of 30,000 lines"),
         ("paste", "bracketed paste of %d lines" % PASTE_LINES),
         ("idle", "idle 10 s (wake-ups, first run)")]


class Simulator:
    """rovasim on a free port, as COM2."""

    def __init__(self, build, extra=()):
        self.proc = subprocess.Popen([os.path.join(build, "tools", "rovasim"), "--port", "0"] +
                                     list(extra), stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline().strip()
        self.port = int(line.rsplit(":", 1)[1])
        self.address = "rfc2217://127.0.0.1:%d" % self.port
        # Its log is not wanted; a full pipe must not stop it.
        self.cat = subprocess.Popen(["cat"], stdin=self.proc.stdout, stdout=subprocess.DEVNULL)

    def close(self):
        self.proc.terminate()
        self.proc.wait()
        self.cat.wait()


def cell(v, key):
    if v is None:
        return "n/a"
    ms, nbytes, cpu = v
    if key == "idle":
        return "%d wake-ups / %d B" % (ms, nbytes)
    return "%.1f ms / %d B / %.1f ms CPU" % (ms, nbytes, cpu)


def median_result(runs, key):
    vals = [r[key] for r in runs if key in r]
    if not vals:
        return "missing"
    if any(v is None for v in vals):
        return None
    return tuple(statistics.median(v[i] for v in vals) for i in range(3))


def editors_table(editors, build, runs, gap, only):
    base = tempfile.mkdtemp(prefix="rova-peers-")
    make_file(os.path.join(base, "BENCH.ROV"))
    results = {e: [] for e in editors}
    sessions = {e: [] for e in editors}
    sim = Simulator(build)
    try:
        for i in range(runs):
            for e in editors:
                r, s = run_sessions(e, build, base, sim.address, gap, only, i == 0)
                results[e].append(r)
                sessions[e].append(s)
    finally:
        sim.close()
    size = os.path.getsize(os.path.join(base, "BENCH.ROV"))
    shutil.rmtree(base, ignore_errors=True)
    print("Editors on %d lines (%.1f MB), 80x25, median of %d; quiet gap %.0f ms" %
          (LINES, size / 1e6, runs, gap * 1000))
    print("Each cell: time to the settled screen / terminal bytes / CPU time of the step.")
    print()
    print("| step | " + " | ".join(editors) + " | rova / best peer |")
    print("|---" * (len(editors) + 2) + "|")
    for key, label in STEPS:
        meds = {e: median_result(results[e], key) for e in editors}
        if all(m == "missing" for m in meds.values()):
            continue
        cells = [cell(m, key) if m != "missing" else "-" for e, m in meds.items()]
        peers = [m[0] for e, m in meds.items() if e != "rova" and m not in (None, "missing")]
        ratio = "-"
        rova = meds.get("rova")
        if rova not in (None, "missing") and peers:
            best = min(peers)
            ratio = "%.2f" % (rova[0] / best) if best > 0 else ("0 / 0" if rova[0] == 0 else "inf")
        print("| %s | %s | %s |" % (label, " | ".join(cells), ratio))
    print()
    print("Sessions (median): CPU time of the whole session / peak memory")
    print()
    labels = ["start", "main", "search", "replace", "copy", "paste"]
    print("| session | " + " | ".join(editors) + " |")
    print("|---" * (len(editors) + 1) + "|")
    for label in labels:
        row = []
        for e in editors:
            vals = [s[label] for s in sessions[e] if label in s]
            if not vals:
                row.append("-")
                continue
            row.append("%.1f ms / %.1f MB" % (statistics.median(v[0] for v in vals),
                                              statistics.median(v[1] for v in vals) / 1024))
        if any(c != "-" for c in row):
            print("| %s | %s |" % (label, " | ".join(row)))
    print()
    print("Longest pause between two bytes inside one step (must stay well under the gap): " +
          ", ".join("%s %.0f ms" % (e, 1000 * max(r.get("pause", 0.0) for r in results[e]))
                    for e in editors))


def terminal_idle(build):
    """Wake-ups of rova's byte terminal in 10 s without input."""
    sim = Simulator(build)
    try:
        d = tempfile.mkdtemp(prefix="rova-term-")
        for f in ("DEMO.ROV", "ROVA.TAB", "ROVA.HLP"):
            shutil.copy(os.path.join(ROOT, "examples", f), d)
        p = Pty([os.path.join(build, "shell", "rova"), "2", "DEMO"], d, environment(sim.address))
        try:
            open_terminal(p)
            w0, mark = p.wakeups(), len(p.out)
            p.settle(time.monotonic(), 10.0, need_output=False, timeout=10.0)
            print()
            print("rova's byte terminal, 10 s without input: %d wake-ups, %d terminal bytes" %
                  (p.wakeups() - w0, len(p.out) - mark))
        finally:
            p.close()
            shutil.rmtree(d, ignore_errors=True)
    finally:
        sim.close()


def open_terminal(p):
    p.settle(time.monotonic(), 1.0, need_output=False, timeout=5)
    p.send(b"\x1b")
    p.settle(time.monotonic(), 0.5, need_output=False, timeout=5)
    p.send(b"t")  # compiles, sends the program, opens the terminal
    p.settle(time.monotonic(), 0.5, done=lambda: b"Esc = Ende" in p.out, timeout=60)


def plain_client(port):
    """A plain terminal program on the line: each typed byte is sent, every
    byte received is written to the terminal as it is."""
    s = socket.create_connection(("127.0.0.1", port))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    tty.setraw(0)
    iac = False
    while True:
        r, _, _ = select.select([0, s], [], [])
        if 0 in r:
            k = os.read(0, 64)
            if not k or k == b"\x1b":
                return
            s.sendall(k.replace(b"\xff", b"\xff\xff"))
        if s in r:
            data = s.recv(65536)
            if not data:
                return
            # The line's own commands (IAC ...) are no data; IAC IAC is 255.
            shown = bytearray()
            i = 0
            while i < len(data):
                b = data[i]
                if iac:
                    iac = False
                    if b == 0xFF:
                        shown.append(b)
                    elif b in (0xFB, 0xFC, 0xFD, 0xFE, 0xFA):
                        i += 1  # WILL/WONT/DO/DONT/SB take an option byte; SB data is skipped
                        if b == 0xFA:
                            while i < len(data) and not (data[i] == 0xF0 and data[i - 1] == 0xFF):
                                i += 1
                elif b == 0xFF:
                    iac = True
                else:
                    shown.append(b)
                i += 1
            os.write(1, bytes(shown))


def burst_table(build, runs, gap):
    """A burst of BURST bytes from the line: rova's byte terminal against a
    plain terminal program."""
    helptext = subprocess.run([os.path.join(build, "tools", "rovasim"), "--help"],
                              capture_output=True, text=True).stdout
    print()
    if "--burst" not in helptext:
        print("byte terminal burst: skipped (rovasim has no --burst)")
        return
    times = {"rova": [], "plain": []}
    for _ in range(runs):
        for who in times:
            sim = Simulator(build, ["--burst", str(BURST)])
            d = tempfile.mkdtemp(prefix="rova-burst-")
            try:
                if who == "rova":
                    for f in ("DEMO.ROV", "ROVA.TAB", "ROVA.HLP"):
                        shutil.copy(os.path.join(ROOT, "examples", f), d)
                    p = Pty([os.path.join(build, "shell", "rova"), "2", "DEMO"], d,
                            environment(sim.address))
                    open_terminal(p)
                    keys = b"1\r"
                else:
                    p = Pty([sys.executable, os.path.abspath(__file__), "--plain-client",
                             str(sim.port)], d, dict(os.environ))
                    p.settle(time.monotonic(), 0.3, need_output=False, timeout=2)
                    keys = b"\x01"
                c0 = cpu_ns(p.pid)
                t = p.send(keys)
                ms, nbytes = p.settle(t, gap, timeout=60)
                times[who].append((ms, nbytes, (cpu_ns(p.pid) - c0) / 1e6))
                p.close()
            finally:
                sim.close()
                shutil.rmtree(d, ignore_errors=True)
    print("Byte terminal, a burst of %d bytes at once (median of %d)" % (BURST, runs))
    print("| program | time | terminal bytes | per received byte | CPU |")
    print("|---|---|---|---|---|")
    med = {}
    for who, vals in times.items():
        m = [statistics.median(v[i] for v in vals) for i in range(3)]
        med[who] = m
        print("| %s | %.1f ms | %d | %.2f | %.1f ms |" % (
            "rova" if who == "rova" else "plain terminal program (bench client)",
            m[0], m[1], m[1] / BURST, m[2]))
    if med["plain"][0] > 0:
        print("rova / plain: %.2f" % (med["rova"][0] / med["plain"][0]))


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
    if len(sys.argv) == 3 and sys.argv[1] == "--plain-client":
        plain_client(int(sys.argv[2]))
        return
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--gap", type=float, default=GAP_S, help="quiet gap in seconds")
    ap.add_argument("--only", default="", help="steps to run, by key (start,open,find,...)")
    ap.add_argument("--no-install", action="store_true")
    ap.add_argument("--no-extras", action="store_true", help="only the editors' table")
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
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
    only = set(x for x in args.only.split(",") if x)
    print("load before: %s" % open("/proc/loadavg").read().strip())
    editors_table(editors, args.build, args.runs, args.gap, only)
    if not args.no_extras:
        burst_table(args.build, args.runs, args.gap)
        terminal_idle(args.build)
        rovac_table(args.build, args.runs)
    print()
    print("load after: %s" % open("/proc/loadavg").read().strip())


if __name__ == "__main__":
    main()
