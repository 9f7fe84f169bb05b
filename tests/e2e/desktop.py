"""The test desktop as the whole-app tests see it: Kelto's windows on the X display, the program
started in a home of its own, and WebKitWebDriver driving its pages."""
import base64
import ctypes
import http.client
import json
import os
import signal
import socket
import subprocess
import threading
import time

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
    """The output of an X11 tool; what it printed counts even when a window vanished meanwhile."""
    return subprocess.run(args, capture_output=True, text=True).stdout


def kelto_windows(pid):
    """Every window of the Kelto process `pid`, mapped or not, keyed by its label (the window role)."""
    windows = {}
    for line in x11("xdotool", "search", "--name", "^Kelto").split():
        props = x11("xprop", "-id", line, "WM_WINDOW_ROLE", "_NET_WM_NAME", "WM_NAME", "_NET_WM_PID",
                    "WM_NORMAL_HINTS")
        role = _quoted(props, "WM_WINDOW_ROLE")
        if not role or _number(props.replace("=", " "), "_NET_WM_PID(CARDINAL)") != pid:
            continue  # GTK's hidden leader window, or another copy's
        info = x11("xwininfo", "-id", line)
        if not info:
            continue
        windows[role] = {
            "id": line,
            "title": _quoted(props, "_NET_WM_NAME") or _quoted(props, "WM_NAME"),
            "width": _number(info, "Width:"),
            "height": _number(info, "Height:"),
            "mapped": "IsViewable" in info,
            "min_size": _min_size(props),
        }
    return windows


def children_of(parent):
    """The ids of the processes whose parent is `parent`."""
    children = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as file:
                    stat = file.read()
            except OSError:
                continue
            # The command name may hold spaces; the parent's id follows the closing parenthesis.
            if int(stat.rsplit(")", 1)[1].split()[1]) == parent:
                children.append(int(entry))
    return children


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


def free_port():
    """A TCP port on loopback that nothing listens on just now."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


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
        self.kelto = self.start([KELTO])
        return self.kelto

    def drive_kelto(self):
        """Kelto under WebKitWebDriver: sets `driver`, `views` (each view's window handle) and
        `kelto` (the program's process id). The caller ends the driver."""
        self.driver = WebDriver(self, dict(self.env, KELTO_WEBDRIVER="1"))
        self.views = self.driver.windows_by_view()
        self.kelto = children_of(self.driver.process.pid)[0]

    def wait_for_windows(self, mapped):
        """Kelto's windows, once all six exist and exactly the labels in `mapped` are mapped."""
        def settled():
            found = kelto_windows(self.kelto.pid)
            if len(found) < 6:
                return None
            return found if {label for label, window in found.items() if window["mapped"]} == set(mapped) else None
        return wait_until(settled, what=f"the windows {sorted(mapped)} to be mapped\n{self.log()}")



def radial_window(pid):
    """The ring window of the program with process id `pid`, once it exists."""
    for window in x11("xdotool", "search", "--name", "^Kelto Radial$").split():
        props = x11("xprop", "-id", window, "WM_WINDOW_ROLE", "_NET_WM_PID")
        if '"radial"' in props and f"= {pid}" in props:
            return window
    return None


class BareDisplay:
    """A desktop test on an Xvfb display of its own with no window manager at all: the X tools of
    the test and the programs it starts all use that display."""

    def setUp(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24",
                                      "-nolisten", "tcp", "-noreset"], pass_fds=(write,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as display:
            number = display.readline().strip()
        self.saved_display = os.environ["DISPLAY"]
        os.environ["DISPLAY"] = f":{number}"
        super().setUp()

    def tearDown(self):
        try:
            super().tearDown()
        finally:
            os.environ["DISPLAY"] = self.saved_display
            self.xvfb.terminate()
            self.xvfb.wait()


_CLONE_NEWNET = 0x40000000


def connect_in_namespace(namespace, port, timeout):
    """A TCP connection to 127.0.0.1:`port` of the network namespace `namespace`. A thread of its
    own enters the namespace and opens the socket, which stays in that namespace; the test's own
    threads never leave theirs."""
    outcome = {}

    def connect():
        try:
            libc = ctypes.CDLL(None, use_errno=True)
            with open(f"/run/netns/{namespace}") as handle:
                if libc.setns(handle.fileno(), _CLONE_NEWNET) != 0:
                    raise OSError(ctypes.get_errno(), f"cannot enter the namespace {namespace}")
            outcome["socket"] = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        except OSError as failure:
            outcome["failure"] = failure

    thread = threading.Thread(target=connect)
    thread.start()
    thread.join()
    if "failure" in outcome:
        raise outcome["failure"]
    return outcome["socket"]


class _NamespaceConnection(http.client.HTTPConnection):
    def __init__(self, namespace, port, timeout):
        super().__init__("127.0.0.1", port, timeout=timeout)
        self.namespace = namespace

    def connect(self):
        self.sock = connect_in_namespace(self.namespace, self.port, self.timeout)


class WebDriver:
    """The few WebDriver commands these tests use, over plain HTTP. With `namespace` the driver and
    the program it starts run in that network namespace, under the host name `host_name`, and the
    driver is reached through a socket opened inside the namespace. With `target` ("host:port") it
    drives a Kelto already running with its inspector server there, which may take one session
    after another, instead of starting one."""

    def __init__(self, test, env, namespace=None, host_name=None, name="webdriver", target=None):
        self.namespace = namespace
        self.target = target
        if namespace is None:
            self.port = free_port()
            command = ["WebKitWebDriver", f"--port={self.port}"] + ([f"--target={target}"] if target else [])
        else:
            # The namespace is the test's own and new: nothing else holds a port there. Its own
            # host-name namespace keeps the machine's name as it is.
            self.port = 4444
            command = ["ip", "netns", "exec", namespace, "unshare", "-u", "sh", "-c",
                       f"hostname {host_name} && exec WebKitWebDriver --port={self.port}"]
        self.process = test.start(command, env=env, name=name)
        wait_until(self._ready, what="WebKitWebDriver")
        self.new_session()
        # Known now, while the driver is still its parent.
        self.programs = children_of(self.process.pid)

    def end_session(self):
        try:
            self._call("DELETE", self.session)
        except (AssertionError, OSError, http.client.HTTPException):
            pass

    def new_session(self):
        options = {} if self.target else {"binary": KELTO, "args": []}
        answer = self._call("POST", "/session", {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": options}}})
        self.session = f"/session/{answer['sessionId']}"

    def _connection(self, timeout):
        if self.namespace is None:
            return http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        return _NamespaceConnection(self.namespace, self.port, timeout)

    def _ready(self):
        try:
            connection = self._connection(1)
            connection.request("GET", "/status")
            connection.getresponse().read()
            connection.close()
            return True
        except (OSError, http.client.HTTPException):
            return False

    def _call(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        connection = self._connection(120)
        try:
            connection.request(method, path, body=data, headers={"Content-Type": "application/json"})
            response = connection.getresponse()
            text = response.read()
        finally:
            connection.close()
        if response.status >= 400:
            raise AssertionError(f"WebDriver {method} {path}: {text.decode(errors='replace')}")
        return json.loads(text)["value"]

    def close(self):
        """Ends the session and the program it started, and waits until the program is gone: ending
        the session can leave the program running without a parent, still holding its key grabs and
        ports, which the next test would meet."""
        started = self.programs + children_of(self.process.pid)
        try:
            self._call("DELETE", self.session)
        except (AssertionError, OSError):
            pass
        for pid in set(started) | set(children_of(self.process.pid)):
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            deadline = time.monotonic() + 10
            while os.path.exists(f"/proc/{pid}") and time.monotonic() < deadline:
                try:
                    with open(f"/proc/{pid}/stat") as file:
                        if file.read().rsplit(")", 1)[1].split()[0] == "Z":
                            break
                except OSError:
                    break
                time.sleep(0.05)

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

    def pointer_drag(self, *points):
        """A primary-button drag through the points, in the page's CSS pixels."""
        moves = [{"type": "pointerMove", "x": int(x), "y": int(y), "duration": 50} for x, y in points]
        actions = [moves[0], {"type": "pointerDown", "button": 0}, *moves[1:], {"type": "pointerUp", "button": 0}]
        self._call("POST", self.session + "/actions", {"actions": [
            {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": actions}]})

    def press_key(self, key):
        """One key press and release; `key` is a character or a WebDriver key code such as \ue007."""
        self._call("POST", self.session + "/actions", {"actions": [
            {"type": "key", "id": "keyboard", "actions": [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]}]})

    def centre_of(self, selector):
        """The centre of the first element matching the CSS selector, in the page's CSS pixels."""
        return self.run("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                        "return [r.left + r.width / 2, r.top + r.height / 2]", selector)

    def pointer_move(self, x, y):
        self._pointer([{"type": "pointerMove", "x": int(x), "y": int(y), "duration": 50}])

    def pointer_click(self, x, y):
        """The pointer moves to (x, y) and presses and releases the primary button there."""
        self._pointer([{"type": "pointerMove", "x": int(x), "y": int(y), "duration": 50},
                       {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}])

    def _pointer(self, actions):
        self._call("POST", self.session + "/actions", {"actions": [
            {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": actions}]})

    def click(self, selector, closes_window=False):
        """A WebDriver element click on the first element matching the CSS selector: the driver
        scrolls it into view and presses the primary button over its centre. With `closes_window`
        the press may end its window before the driver answers, which then reports "no such
        window" for a press that was made; the caller checks what the press did."""
        element = self._call("POST", self.session + "/element", {"using": "css selector", "value": selector})
        key = next(iter(element))
        try:
            self._call("POST", self.session + f"/element/{element[key]}/click", {})
        except AssertionError as failure:
            if not (closes_window and '"no such window"' in str(failure)):
                raise

    def screenshot(self, path):
        """Saves the current page as a PNG file."""
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(base64.b64decode(self._call("GET", self.session + "/screenshot")))

    def invoke(self, command, args=None):
        """Calls through the page's bridge; gives {"reply": value} or {"error": text}."""
        return self.run_async(
            "window.__KELTO__.invoke(arguments[0], arguments[1]).then("
            "(reply) => done({reply}), (error) => done({error: String(error)}));", command, args or {})

    def window_of(self, view):
        """The handle of the window whose page shows `view`, once that page has mounted it: the pin,
        editor and recorder load their pages only when first shown. Leaves the driver there."""
        def find():
            for handle in self.handles():
                try:
                    self.switch_to(handle)
                    if self.run("return document.body && document.body.dataset.view || null") == view:
                        return handle
                except AssertionError:
                    continue  # a page still loading, or one let go meanwhile
            return None
        return wait_until(find, what=f"a page showing the {view} view")

    def show_pin_and_editor(self, picture):
        """From the home window, pins `picture` and opens it in the editor, whose pages load only
        then; gives the window handle of each view once both have mounted theirs."""
        self.switch_to(self.windows_by_view()["main"])
        for command in ("pin_image", "open_in_editor"):
            answer = self.invoke(command, {"path": str(picture)})
            if "reply" not in answer:
                raise AssertionError(f"{command}: {answer}")
        for view in ("pin", "editor"):
            self.window_of(view)
        return self.windows_by_view()

    def windows_by_view(self):
        """The window handle of each view, once every page has mounted its view."""
        views = {}
        for handle in self.handles():
            self.switch_to(handle)
            view = wait_until(lambda: self.run("return document.body && document.body.dataset.view || null"),
                              what="a page to mount its view")
            views[view] = handle
        return views
