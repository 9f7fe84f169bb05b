"""Network namespaces of a test's own and copies of the command harness running the share service
inside them. Nothing here touches the network of the machine: every address lives inside the
namespaces, which are deleted again at the end."""
import json
import os
import queue
import subprocess
import threading
import time
import uuid

from support.kelto_harness import BUILD, HomeTestCase


def run(*args):
    subprocess.run(list(args), check=True, capture_output=True, text=True)


class Namespaces:
    """`count` namespaces joined by veth pairs to the first one's bridge-free star: namespace 0 is
    linked to every other one on 10.77.0.0/24 through a bridge inside namespace 0."""

    def __init__(self, count=2):
        tag = uuid.uuid4().hex[:8]
        self.names = [f"kelto-{tag}-{i}" for i in range(count)]
        self.addresses = [f"10.77.0.{i + 1}" for i in range(count)]
        self._made = []
        try:
            for name in self.names:
                run("ip", "netns", "add", name)
                self._made.append(name)
                run("ip", "-n", name, "link", "set", "lo", "up")
            hub = self.names[0]
            run("ip", "-n", hub, "link", "add", "br0", "type", "bridge")
            run("ip", "-n", hub, "link", "set", "br0", "up")
            run("ip", "-n", hub, "addr", "add", f"{self.addresses[0]}/24", "dev", "br0")
            run("ip", "-n", hub, "route", "add", "default", "dev", "br0")
            for i, name in enumerate(self.names[1:], start=1):
                run("ip", "-n", hub, "link", "add", f"h{i}", "type", "veth", "peer", "name", "eth0", "netns", name)
                run("ip", "-n", hub, "link", "set", f"h{i}", "master", "br0")
                run("ip", "-n", hub, "link", "set", f"h{i}", "up")
                run("ip", "-n", name, "addr", "add", f"{self.addresses[i]}/24", "dev", "eth0")
                run("ip", "-n", name, "link", "set", "eth0", "up")
                run("ip", "-n", name, "route", "add", "default", "dev", "eth0")
        except Exception:
            self.close()
            raise

    def exec_args(self, index):
        return ["ip", "netns", "exec", self.names[index]]

    def close(self):
        for name in reversed(self._made):
            subprocess.run(["ip", "netns", "del", name], capture_output=True)
        self._made = []


class Copy:
    """One kelto-cmd with the share service, in a namespace, with a host name of its own."""

    def __init__(self, namespaces, index, env, host_name, *options):
        command = (f"hostname {host_name} && exec {BUILD / 'kelto-cmd'} --share "
                   + " ".join(f"'{o}'" for o in options))
        self.process = subprocess.Popen(
            namespaces.exec_args(index) + ["unshare", "-u", "sh", "-c", command],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        self.lines = queue.Queue()
        self.seen = []
        self.stderr = []
        threading.Thread(target=self._read_out, daemon=True).start()
        threading.Thread(target=self._read_err, daemon=True).start()

    def _read_out(self):
        for line in self.process.stdout:
            self.lines.put(json.loads(line))

    def _read_err(self):
        for line in self.process.stderr:
            self.stderr.append(line.rstrip("\n"))

    def next_line(self, predicate, timeout):
        """The first output line (already seen or still to come) that `predicate` accepts, or None
        when none comes within `timeout` seconds. Lines seen are kept for later questions."""
        for line in self.seen:
            if predicate(line):
                return line
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return None
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                return None
            self.seen.append(line)
            if predicate(line):
                return line

    def drain(self):
        while True:
            try:
                self.seen.append(self.lines.get_nowait())
            except queue.Empty:
                return

    def send(self, cmd, args=None):
        call = {"cmd": cmd} if args is None else {"cmd": cmd, "args": args}
        self.process.stdin.write(json.dumps(call) + "\n")
        self.process.stdin.flush()

    def call(self, cmd, args=None, timeout=30):
        """Sends one call and returns its answer line ({"reply": ...} or {"error": ...})."""
        self.drain()
        start = len(self.seen)
        self.send(cmd, args)
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            for line in self.seen[start:]:
                if "reply" in line or "error" in line:
                    self.seen.remove(line)
                    return line
            try:
                self.seen.append(self.lines.get(timeout=0.1))
            except queue.Empty:
                pass
        raise AssertionError(f"no answer to {cmd}")

    def events(self, name):
        self.drain()
        return [line["payload"] for line in self.seen if line.get("event") == name]

    def stop(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.close()
            except OSError:
                pass
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode


@__import__("unittest").skipUnless(os.geteuid() == 0, "network namespaces need root")
class ShareNetTestCase(HomeTestCase):
    """A home folder and `namespace_count` namespaces per test, removed afterwards."""

    namespace_count = 2

    def setUp(self):
        super().setUp()
        self.net = Namespaces(self.namespace_count)
        self.copies = []

    def tearDown(self):
        for copy in self.copies:
            copy.stop()
        self.net.close()
        super().tearDown()

    def start_copy(self, index, host_name, *options, home=None):
        env = dict(self.env)
        if home is not None:
            env.update(home)
        copy = Copy(self.net, index, env, host_name, *options)
        self.copies.append(copy)
        return copy

    def home_of(self, name):
        """HOME and XDG folders of their own for a second copy."""
        home = self.root / name
        (home / ".config").mkdir(parents=True)
        return dict(HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
                    XDG_DATA_HOME=str(home / ".local" / "share"))


WIRE_PEER = __import__("pathlib").Path(__file__).resolve().parents[1] / "share" / "wire_peer.py"


class WirePeer:
    """wire_peer.py running in a namespace; `result()` waits for its JSON result."""

    def __init__(self, namespaces, index, command, **args):
        self.process = subprocess.Popen(
            namespaces.exec_args(index) + ["python3", str(WIRE_PEER), command, json.dumps(args)],
            stdin=subprocess.PIPE if args.get("stop_on_input") else subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def wait_line(self, key, timeout=10):
        """Waits for an early line such as {"listening": port}."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            line = self.process.stdout.readline()
            if not line:
                break
            parsed = json.loads(line)
            if key in parsed:
                return parsed
        raise AssertionError(f"wire peer gave no {key}")

    def result(self, timeout=120):
        out, err = self.process.communicate(timeout=timeout)
        for line in out.splitlines():
            parsed = json.loads(line)
            if "result" in parsed:
                return parsed["result"]
        raise AssertionError(f"wire peer failed: {err}")
