"""The measuring side of bench/ring-latency; runs on the test desktop that the script starts."""
import ctypes
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))
from e2e.desktop import BUILD, WebDriver, children_of, wait_until, x11  # noqa: E402

ROUNDS = int(os.environ.get("ROUNDS", "20"))
IDLE_SECONDS = float(os.environ.get("IDLE_SECONDS", "20"))
MAP_NOTIFY, UNMAP_NOTIFY, SUBSTRUCTURE_NOTIFY_MASK = 19, 18, 1 << 19

xlib = ctypes.CDLL("libX11.so.6")
xtest = ctypes.CDLL("libXtst.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XDefaultRootWindow.restype = ctypes.c_ulong
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
xlib.XPending.argtypes = [ctypes.c_void_p]
xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
xlib.XFlush.argtypes = [ctypes.c_void_p]
xlib.XStringToKeysym.restype = ctypes.c_ulong
xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xtest.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtest.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


class Desktop:
    """XTEST input and the root window's map notices on one connection."""

    def __init__(self):
        self.display = xlib.XOpenDisplay(None)
        xlib.XSelectInput(self.display, xlib.XDefaultRootWindow(self.display), SUBSTRUCTURE_NOTIFY_MASK)
        self.shift = xlib.XKeysymToKeycode(self.display, xlib.XStringToKeysym(b"Shift_L"))
        self.event = (ctypes.c_long * 24)()

    def move(self, x, y):
        xtest.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        xlib.XFlush(self.display)

    def button(self, press):
        xtest.XTestFakeButtonEvent(self.display, 1, press, 0)
        xlib.XFlush(self.display)

    def shift_key(self, press):
        xtest.XTestFakeKeyEvent(self.display, self.shift, press, 0)
        xlib.XFlush(self.display)

    def drain(self):
        while xlib.XPending(self.display):
            xlib.XNextEvent(self.display, self.event)

    def wait_for(self, kind, window, timeout=30.0):
        """The time at which `window` was mapped or unmapped."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while xlib.XPending(self.display):
                xlib.XNextEvent(self.display, self.event)
                # XMapEvent / XUnmapEvent: type, serial, send_event, display, event, window.
                if self.event[0] & 0xFFFFFFFF == kind and self.event[5] == window:
                    return time.monotonic()
            time.sleep(0.0005)
        raise AssertionError("the ring window did not change its mapping")


class Runner:
    """What WebDriver needs of a test: a place for logs and a way to start programs."""

    def __init__(self, root):
        self.root = root
        self.processes = []

    def start(self, args, env=None, name="kelto"):
        log = open(self.root / f"{name}.log", "w")
        process = subprocess.Popen(args, env=env, stdout=log, stderr=subprocess.STDOUT)
        self.processes.append(process)
        return process


def cpu_seconds(pid, tid):
    """The thread's time on a CPU, from the scheduler's nanosecond count."""
    with open(f"/proc/{pid}/task/{tid}/schedstat") as file:
        return int(file.read().split()[0]) / 1e9


def background_threads(pid):
    """The threads of the program other than the main one that carry no name of their own: the
    gesture watcher and the task pool's idle workers."""
    threads = []
    for tid in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{tid}/comm") as file:
            if tid != str(pid) and file.read().strip() == "kelto":
                threads.append(tid)
    return threads


def main():
    root = Path(tempfile.mkdtemp(prefix="kelto-bench-"))
    home = root / "home"
    env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
               XDG_DATA_HOME=str(home / ".local/share"), XDG_CACHE_HOME=str(home / ".cache"),
               XDG_RUNTIME_DIR=str(root / "run"), TMPDIR=str(root / "tmp"), KELTO_WEBDRIVER="1")
    (root / "run").mkdir(mode=0o700)
    (root / "tmp").mkdir()
    home.mkdir()
    dragged = root / "dragged.png"
    dragged.write_bytes(b"dragged")
    runner = Runner(root)
    driver = None
    try:
        driver = WebDriver(runner, env)
        views = driver.windows_by_view()
        kelto = children_of(driver.process.pid)[0]
        runner.start([str(BUILD / "kelto-drag-source"), str(dragged)], env=env, name="drag-source")
        source = wait_until(lambda: x11("xdotool", "search", "--onlyvisible", "--name", "^drag source$").split())[0]
        radial = next(w for w in x11("xdotool", "search", "--name", "^Kelto Radial$").split()
                      if f"= {kelto}" in x11("xprop", "-id", w, "_NET_WM_PID"))
        radial = int(radial)
        driver.switch_to(views["radial"])
        # The page notes, on the shared wall clock, when the first drag motion reached it.
        driver.run("const deliver = window.__KELTO_DELIVER__; window.__entered = null;"
                   "window.__KELTO_DELIVER__ = (name, payload) => {"
                   " if (name === 'kelto://drag-enter' && window.__entered === null) window.__entered = Date.now();"
                   " deliver(name, payload); };")
        desktop = Desktop()
        mapped, entered, missed = [], [], 0
        for _ in range(ROUNDS):
            x11("xdotool", "windowactivate", "--sync", source)
            driver.run("window.__entered = null;")
            desktop.move(100, 100)
            desktop.shift_key(True)
            time.sleep(0.05)
            desktop.button(True)
            time.sleep(0.05)
            desktop.drain()
            start, wall = time.monotonic(), time.time()
            desktop.move(600, 500)
            mapped.append(desktop.wait_for(MAP_NOTIFY, radial) - start)
            try:
                at = wait_until(lambda: driver.run("return window.__entered"), timeout=5, interval=0.01)
                entered.append(at / 1000 - wall)
            except AssertionError:
                # The ring's pointer nudges give up after 4 s: the drag never reached the ring.
                missed += 1
            desktop.button(False)
            desktop.shift_key(False)
            time.sleep(0.1)
            driver.invoke("hide_radial")
            desktop.wait_for(UNMAP_NOTIFY, radial)
            # Poll turns fall anywhere relative to the motion; a pause spreads the rounds over them.
            time.sleep(0.1 + 0.033 * (_ % 7) / 7)

        def report(name, values):
            values = sorted(v * 1000 for v in values)
            print(f"{name}: median {statistics.median(values):.1f} ms, "
                  f"p90 {values[int(len(values) * 0.9) - 1]:.1f} ms, max {values[-1]:.1f} ms ({len(values)} rounds)")

        report("threshold motion -> ring window mapped", mapped)
        report("threshold motion -> first drag motion in the ring's page", entered)
        if missed:
            print(f"rounds whose drag never reached the ring's page: {missed} of {ROUNDS}")

        desktop.move(1500, 900)
        time.sleep(1)
        threads = background_threads(kelto)
        before = {tid: cpu_seconds(kelto, tid) for tid in threads}
        time.sleep(IDLE_SECONDS)
        used = {tid: cpu_seconds(kelto, tid) - before[tid] for tid in threads}
        # The watcher is the one unnamed thread that wakes thirty times a second; the pool's idle
        # workers sleep.
        busiest = max(used.values())
        print(f"gesture watcher at rest: {100 * busiest / IDLE_SECONDS:.3f} % of one core over "
              f"{IDLE_SECONDS:.0f} s (all {len(threads)} unnamed threads together: "
              f"{100 * sum(used.values()) / IDLE_SECONDS:.3f} %)")
    finally:
        if driver:
            driver.close()
        for process in reversed(runner.processes):
            if process.poll() is None:
                process.terminate()
                process.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
