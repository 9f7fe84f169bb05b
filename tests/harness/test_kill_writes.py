"""Writers killed with SIGKILL at random moments: every result name then holds a whole result or
nothing, and the next run of the same writer leaves no aside or part file behind."""
import base64
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from support.kelto_harness import BUILD, HomeTestCase  # noqa: E402
from support.pdf_maker import write_pdf  # noqa: E402
from support.share_net import ShareNetTestCase, WirePeer  # noqa: E402

KILLS = int(os.environ.get("KELTO_KILLS", "8"))
ASIDE = re.compile(r"^\.kelto-[0-9a-f-]{36}\.part\.")
RECEIVED_PART = re.compile(r"^[0-9a-f-]{36}\.kelto-part$")


def leftovers(folder):
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*")
                  if ASIDE.match(p.name) or RECEIVED_PART.match(p.name))


def contents(path):
    """A file's bytes, or a folder's files by name (leftovers of a dead writer left out). A PDF's
    file identifier differs from run to run and is left out."""
    if path.is_dir():
        return {p.name: contents(p) for p in path.iterdir() if not ASIDE.match(p.name)}
    data = path.read_bytes()
    return re.sub(rb"/ID \[<[0-9a-f]+><[0-9a-f]+>\]", b"", data) if path.suffix == ".pdf" else data


def kill_at_random(process, longest):
    """Lets `process` run for a random part of `longest` seconds (a little beyond it too), then
    kills it hard. The moment only spreads the kills over the run; no check depends on it."""
    try:
        process.wait(timeout=random.uniform(0, longest * 1.2))
    except subprocess.TimeoutExpired:
        pass
    if process.poll() is None:
        process.send_signal(signal.SIGKILL)
    process.wait()


class KillLoop:
    """The check every row shares: after each kill, each name in `folder` other than the ones
    there before is either a leftover of the dead writer or a whole result."""

    def check_after_kills(self, folder, before, whole, start, longest):
        for round in range(KILLS):
            kill_at_random(start(), longest)
            for path in folder.iterdir():
                if path.name in before or ASIDE.match(path.name) or RECEIVED_PART.match(path.name):
                    continue
                with self.subTest(round=round, name=path.name):
                    self.assertTrue(whole(path), f"{path.name} is torn after a kill")


class KillDuringSaves(HomeTestCase, KillLoop):
    """The editor's PNG save, the OCR text save and a file action, each a table row: how to start
    it, where it writes, what a whole result is."""

    def setUp(self):
        super().setUp()
        self.work = self.root / "w"
        self.work.mkdir()
        # Noise makes the encode slow enough for kills to land inside it.
        self.picture = self.work / "photo.png"
        subprocess.run(["convert", "-size", "1600x1200", "xc:", "+noise", "Random", str(self.picture)], check=True)
        self.data_url = "data:image/png;base64," + base64.b64encode(self.picture.read_bytes()).decode()
        self.text = "recognised line 文字\n" * 300_000  # about 7 MiB, under the 8 MiB cap
        self.book = self.work / "book.pdf"
        write_pdf(self.book, [f"page {n} " * 200 for n in range(300)])

    def harness(self, call):
        process = subprocess.Popen([str(BUILD / "kelto-cmd")], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, env=self.env, text=True)
        process.stdin.write(json.dumps(call) + "\n")
        process.stdin.flush()
        return process

    def headless(self, request):
        path = self.root / "request.json"
        path.write_text(json.dumps(request))
        return subprocess.Popen([str(BUILD / "kelto"), "--headless-action", str(path)], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, env=self.env)

    def rows(self):
        save_png = {"cmd": "save_image_data", "args": {"source": str(self.picture), "dataUrl": self.data_url}}
        save_text = {"cmd": "save_text_near", "args": {"source": str(self.picture), "text": self.text}}
        rotate = {"action": "rotate", "paths": [str(self.picture)], "report": str(self.root / "report.json")}
        split = {"action": "split", "paths": [str(self.book)], "report": str(self.root / "report.json")}
        return [
            ("editor save", lambda: self.harness(save_png), lambda: self.command(save_png["cmd"], save_png["args"])),
            ("OCR text", lambda: self.harness(save_text), lambda: self.command(save_text["cmd"], save_text["args"])),
            ("file action", lambda: self.headless(rotate), lambda: self.headless(rotate).wait()),
            # A folder of pages, each page under its final name whole or absent.
            ("split", lambda: self.headless(split), lambda: self.headless(split).wait()),
        ]

    def test_no_kill_leaves_a_torn_result_and_the_next_run_sweeps(self):
        for label, start, finish in self.rows():
            with self.subTest(label):
                before = set(p.name for p in self.work.iterdir())
                began = time.monotonic()
                finish()
                longest = time.monotonic() - began
                results = [p for p in self.work.iterdir() if p.name not in before]
                self.assertEqual(len(results), 1, results)
                reference = contents(results[0])
                before.add(results[0].name)

                def whole(path):
                    if isinstance(reference, dict):  # a part of the pages, each whole
                        found = contents(path)
                        return all(reference.get(name) == data for name, data in found.items())
                    return contents(path) == reference

                self.check_after_kills(self.work, before, whole, start, longest)

                finish()
                self.assertEqual(leftovers(self.work), [])
                newest = max((p for p in self.work.iterdir() if p.name not in before), key=lambda p: p.stat().st_mtime)
                self.assertEqual(contents(newest), reference, newest.name)
                for path in list(self.work.iterdir()):
                    if path not in (self.picture, self.book):
                        shutil.rmtree(path) if path.is_dir() else path.unlink()


SENDER = r"""
import json, socket, struct, sys, time
host, port, size, answers = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
header = {"fileName": "big.bin", "size": size, "peerName": "wire", "transferId": sys.argv[5],
          "batchId": "", "batchIndex": 0, "batchTotal": 1}
text = json.dumps(header, separators=(",", ":")).encode()
connection = socket.create_connection((host, port), timeout=30)
connection.sendall(b"KLTX" + struct.pack(">I", len(text)) + text)
if connection.recv(1) != b"\x01":
    sys.exit(1)
block = bytes(range(256)) * 256
sent = 0
try:
    while sent < size:
        chunk = block[: min(len(block), size - sent)]
        connection.sendall(chunk)
        sent += len(chunk)
    connection.recv(1)
except OSError:
    pass
"""


class KillDuringReceive(ShareNetTestCase, KillLoop):
    """A receiving copy killed mid-transfer: no torn file under a received name, and its next
    start sweeps the part file away."""

    namespace_count = 2
    size = 24 << 20

    def folder(self):
        return self.home / "Downloads" / "Kelto"

    def content_is_whole(self, path):
        block = bytes(range(256)) * 256
        data = path.read_bytes()
        return len(data) == self.size and all(data[i:i + len(block)] == block[:len(data) - i]
                                              for i in range(0, len(data), len(block)))

    def start_receiver(self):
        copy = self.start_copy(0, "alpha")
        copy.call("share_refresh")
        heard = WirePeer(self.net, 1, "listen", seconds=2.5).result()
        self.port = next(json.loads(text)["port"] for _, source, text in heard if source == "10.77.0.1")
        return copy

    def receive_once(self, transfer):
        """Starts a copy, has a peer offer a file and accepts it; returns the copy and the sender."""
        copy = self.start_receiver()
        sender = subprocess.Popen(self.net.exec_args(1) + ["python3", "-c", SENDER, "10.77.0.1", str(self.port),
                                                           str(self.size), "1", transfer],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = copy.next_line(lambda l: "window" in l, 20)
        self.assertIsNotNone(window)
        self.assertEqual(copy.call("share_answer", {"transferId": transfer, "accepted": True}), {"reply": True})
        return copy, sender

    def test_no_kill_leaves_a_torn_file_and_the_next_start_sweeps(self):
        copy, sender = self.receive_once("t-reference")
        began = time.monotonic()
        sender.wait(timeout=120)
        longest = time.monotonic() - began
        self.assertIsNotNone(copy.next_line(lambda l: l.get("event") == "share://transfer"
                                            and l["payload"]["state"] == "received", 30))
        copy.stop()
        before = set(p.name for p in self.folder().iterdir())
        self.assertEqual(len(before), 1)
        self.assertTrue(self.content_is_whole(self.folder() / "big.bin"))

        def start():
            copy, sender = self.receive_once(f"t-{random.random()}")
            self.addCleanup(sender.kill)
            return copy.process

        self.check_after_kills(self.folder(), before, self.content_is_whole, start, longest)

        # The next start sweeps what the dead receivers left, before anything else arrives.
        copy = self.start_receiver()
        self.assertEqual(leftovers(self.folder()), [])
        copy.stop()


if __name__ == "__main__":
    unittest.main()
