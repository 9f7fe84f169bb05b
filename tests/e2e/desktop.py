"""The test desktop as the whole-app tests see it: Kelto's windows on the X display, the program
started in a home of its own, and WebKitWebDriver driving its pages."""
import json
import os
import socket
import subprocess
import time
import urllib.error
import urllib.request

from support.kelto_harness import BUILD, HomeTestCase

KELTO = str(BUILD / "kelto")


def wait_until(condition, timeout=30, interval=0.1, what="the condition"):
    """Polls until condition() gives a true value and returns it; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


def x11(*args):
    done = subprocess.run(args, capture_output=True, text=True)
    return done.stdout if done.returncode == 0 else ""


def kelto_windows(pid=None):
    """Every window of Kelto on the display, mapped or not, keyed by its label (the window role)."""
    windows = {}
    for line in x11("xdotool", "search", "--name", "^Kelto").split():
        props = x11("xprop", "-id", line, "WM_WINDOW_ROLE", "_NET_WM_NAME", "WM_NAME", "_NET_WM_PID",
                    "WM_NORMAL_HINTS")
        role = _quoted(props, "WM_WINDOW_ROLE")
        if not role:
            continue  # GTK's hidden leader window
        info = x11("xwininfo", "-id", line)
        windows[role] = {
            "id": line,
            "title": _quoted(props, "_NET_WM_NAME") or _quoted(props, "WM_NAME"),
            "width": _number(info, "Width:"),
            "height": _number(info, "Height:"),
            "mapped": "IsViewable" in info,
            "min_size": _min_size(props),
        }
    return windows


def _quoted(text, key):
    for line in text.splitlines():
        if line.startswith(key) and '"' in line:
            return line.split('"', 1)[1].rsplit('"', 1)[0]
    return None


def _number(text, key):
    for line in text.splitlines():
        line = line.strip()
        if line.startswith(key):
            return int(line.split()[-1])
    return None


def _min_size(text):
    for line in text.splitlines():
        if "program specified minimum size:" in line:
            width, _, height = line.split(":", 1)[1].split()
            return int(width), int(height)
    return None


class DesktopTestCase(HomeTestCase):
    """A HomeTestCase on the test desktop: the display and session bus are kept."""

    def setUp(self):
        super().setUp()
        for key in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "GDK_BACKEND", "NO_AT_BRIDGE"):
            if key in os.environ:
                self.env[key] = os.environ[key]
        self.processes = []
        self.logs = []

    def tearDown(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        for log in self.logs:
            log.close()
        super().tearDown()

    def start(self, args, env=None, name="kelto"):
        log = open(self.root / f"{name}.log", "w")
        self.logs.append(log)
        process = subprocess.Popen(args, env=env or self.env, stdout=log, stderr=subprocess.STDOUT)
        self.processes.append(process)
        return process

    def log(self, name="kelto"):
        path = self.root / f"{name}.log"
        return path.read_text(errors="replace") if path.exists() else ""

    def start_kelto(self):
        return self.start([KELTO])

    def wait_for_windows(self, count=6):
        return wait_until(lambda: (lambda found: found if len(found) >= count else None)(kelto_windows()),
                          what=f"{count} Kelto windows\n{self.log()}")


class WebDriver:
    """The few WebDriver commands these tests use, over plain HTTP."""

    def __init__(self, test, env):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        self.base = f"http://127.0.0.1:{self.port}"
        test.start(["WebKitWebDriver", f"--port={self.port}"], env=env, name="webdriver")
        wait_until(self._ready, what="WebKitWebDriver")
        answer = self._call("POST", "/session", {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": KELTO, "args": []}}}})
        self.session = f"/session/{answer['sessionId']}"

    def _ready(self):
        try:
            with urllib.request.urlopen(self.base + "/status", timeout=1):
                return True
        except OSError:
            return False

    def _call(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=120) as response:
                return json.loads(response.read())["value"]
        except urllib.error.HTTPError as failure:
            raise AssertionError(f"WebDriver {method} {path}: {failure.read().decode(errors='replace')}")

    def close(self):
        try:
            self._call("DELETE", self.session)
        except (AssertionError, OSError):
            pass

    def handles(self):
        return self._call("GET", self.session + "/window/handles")

    def switch_to(self, handle):
        self._call("POST", self.session + "/window", {"handle": handle})

    def run(self, script, *args):
        return self._call("POST", self.session + "/execute/sync", {"script": script, "args": list(args)})

    def run_async(self, script, *args):
        """Runs script with `done` as its callback and returns what it hands to done."""
        wrapped = "const done = arguments[arguments.length - 1];\n" + script
        return self._call("POST", self.session + "/execute/async", {"script": wrapped, "args": list(args)})

    def invoke(self, command, args=None):
        """Calls through the page's bridge; gives {"reply": value} or {"error": text}."""
        return self.run_async(
            "window.__KELTO__.invoke(arguments[0], arguments[1]).then("
            "(reply) => done({reply}), (error) => done({error: String(error)}));", command, args or {})

    def windows_by_view(self):
        """The window handle of each view, once every page has mounted its view."""
        views = {}
        for handle in self.handles():
            self.switch_to(handle)
            view = wait_until(lambda: self.run("return document.body && document.body.dataset.view || null"),
                              what="a page to mount its view")
            views[view] = handle
        return views
