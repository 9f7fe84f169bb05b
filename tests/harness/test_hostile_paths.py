"""Paths and request files as a hostile caller makes them: each is refused with a clear error and
nothing is written under a name the caller did not ask for."""
import hashlib
import json
import os
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kelto_harness import BUILD, HomeTestCase  # noqa: E402

NUL_TEXT = "holds a NUL byte."


class NulInPaths(HomeTestCase):
    def setUp(self):
        super().setUp()
        self.work = self.root / "w"
        self.work.mkdir()
        subprocess.run(["convert", "-size", "8x6", "xc:red", str(self.work / "a.png")], check=True)
        # "a.png\0.jpg" would be read as a.png, and an output named after it as "a (rotated).png".
        self.cut = str(self.work / "a.png") + "\0.jpg"

    def files(self):
        return sorted(p.name for p in self.work.iterdir())

    def test_every_path_argument_of_a_command_refuses_a_nul(self):
        calls = {
            "inspect_files": {"paths": [self.cut]},
            "open_file": {"path": self.cut},
            "reveal_file": {"path": self.cut},
            "render_pdf_pages": {"path": self.cut},
            "cleanup_pdf_pages": {"paths": [self.cut]},
            "read_image_data": {"path": self.cut},
            "read_text_file": {"path": self.cut},
            "save_image_data": {"source": self.cut, "dataUrl": "data:image/png;base64,"},
            "save_text_near": {"source": self.cut, "text": "x"},
            "open_in_editor": {"path": self.cut},
            "copy_file_to": {"source": self.cut, "destination": str(self.work / "copy.png")},
            "share_send": {"peerId": "p", "paths": [self.cut]},
            "pin_image": {"path": self.cut},
        }
        for cmd, args in calls.items():
            with self.subTest(cmd):
                _, answer = self.command(cmd, args)
                self.assertIn("error", answer)
                self.assertIn(NUL_TEXT, answer["error"])
        self.assertEqual(self.files(), ["a.png"])

    def test_a_file_action_refuses_a_nul_in_a_path(self):
        for action in ("rotate", "flip", "convert", "compress", "crop", "text", "merge", "split"):
            with self.subTest(action):
                out = self.commands({"cmd": "perform_file_action",
                                     "args": {"jobId": "j", "action": action, "paths": [self.cut],
                                              "target": "png"}})
                finished = [line for line in out if line.get("event") == "app://file-action-finished"]
                self.assertEqual(len(finished), 1, out)
                self.assertIsNone(finished[0]["payload"]["outcome"])
                self.assertIn(NUL_TEXT, finished[0]["payload"]["error"])
        self.assertEqual(self.files(), ["a.png"])

    def test_a_headless_request_refuses_a_nul_in_each_path_member(self):
        report = str(self.root / "r.json")
        good = str(self.work / "a.png")
        cases = {
            "paths": {"action": "rotate", "paths": [self.cut], "report": report},
            "outputDir": {"action": "rotate", "paths": [good], "outputDir": str(self.root / "o") + "\0x",
                          "report": report},
            "report": {"action": "rotate", "paths": [good], "report": report + "\0.txt"},
        }
        for name, request in cases.items():
            with self.subTest(name):
                path = self.root / "request.json"
                path.write_text(json.dumps(request))
                done = subprocess.run([str(BUILD / "kelto"), "--headless-action", str(path)], capture_output=True,
                                      text=True, env=self.env, timeout=60)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(NUL_TEXT, done.stderr)
                self.assertFalse(Path(report).exists())
        self.assertEqual(self.files(), ["a.png"])
        self.assertFalse((self.root / "o").exists())


class HeadlessReport(HomeTestCase):
    def run_request(self, report):
        request = self.root / "request.json"
        request.write_text(json.dumps({"action": "convert", "paths": [], "report": str(report)}))
        return subprocess.run([str(BUILD / "kelto"), "--headless-action", str(request)], capture_output=True,
                              text=True, env=self.env, timeout=60)

    def test_a_report_name_held_by_another_file_replaces_the_name_only(self):
        def symlink(report, victim):
            report.symlink_to(victim)

        def hard_link(report, victim):
            os.link(victim, report)

        for name, make in {"symbolic link": symlink, "hard link": hard_link}.items():
            with self.subTest(name):
                folder = self.root / name.replace(" ", "-")
                folder.mkdir()
                victim = folder / "precious.txt"
                victim.write_text("keep me\n")
                report = folder / "r.json"
                make(report, victim)
                done = self.run_request(report)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertEqual(victim.read_text(), "keep me\n")
                self.assertFalse(report.is_symlink())
                self.assertEqual(json.loads(report.read_text())["error"], "errNoFiles")
                self.assertEqual(sorted(p.name for p in folder.iterdir()), ["precious.txt", "r.json"])


class KilledConversions(HomeTestCase):
    """A kill at any moment of a conversion leaves under the result's name either nothing or the
    whole file."""

    def start(self, source, target, report):
        request = self.root / f"request-{target}.json"
        request.write_text(json.dumps({"action": "convert", "paths": [str(source)], "target": target,
                                       "report": str(report)}))
        return subprocess.Popen([str(BUILD / "kelto"), "--headless-action", str(request)], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def test_a_final_name_only_ever_holds_a_whole_file(self):
        reference = self.root / "ref"
        reference.mkdir()
        subprocess.run(["convert", "-size", "2500x2500", "xc:gray", "+noise", "Random", str(reference / "a.png")],
                       check=True)
        targets = {"tiff": "a.tiff", "webp": "a.webp", "jpg": "a.jpg", "bmp": "a.bmp"}
        whole = {}
        for target, name in targets.items():
            self.assertEqual(self.start(reference / "a.png", target, self.root / "r.json").wait(timeout=120), 0)
            whole[name] = hashlib.sha256((reference / name).read_bytes()).hexdigest()
        for delay in (0.05, 0.15, 0.3, 0.6):
            for target, name in targets.items():
                with self.subTest(delay=delay, target=target):
                    work = self.root / f"w-{delay}-{target}"
                    work.mkdir()
                    os.link(reference / "a.png", work / "a.png")
                    child = self.start(work / "a.png", target, work / "r.json")
                    time.sleep(delay)
                    child.kill()
                    child.wait()
                    for path in work.iterdir():
                        if path.name in ("a.png", "r.json") or path.name.startswith("."):
                            continue
                        self.assertEqual(path.name, name)
                        self.assertEqual(hashlib.sha256(path.read_bytes()).hexdigest(), whole[name],
                                         f"{path.name} is not whole")


class SpecialFilesAsActionPaths(HomeTestCase):
    """A folder, a FIFO, a device or a loop of links given as an action's path is refused as not a
    file, on both roads and with nothing written; a FIFO is never opened (the run would wait)."""

    def setUp(self):
        super().setUp()
        self.work = self.root / "w"
        self.work.mkdir()
        os.mkfifo(self.work / "pipe.mp4")
        os.mkfifo(self.work / "pipe.pdf")
        os.mkfifo(self.work / "pipe.png")
        (self.work / "folder.png").mkdir()
        (self.work / "folder.pdf").mkdir()
        os.symlink("loop-b.jpg", self.work / "loop-a.jpg")
        os.symlink("loop-a.jpg", self.work / "loop-b.jpg")
        self.before = self.files()
        # (label, action, target, path): each action reaches its own code on its path's kind.
        w = self.work
        self.rows = [
            ("FIFO to ffmpeg", "convert", "mp3", w / "pipe.mp4"),
            ("FIFO to qpdf split", "split", None, w / "pipe.pdf"),
            ("FIFO to text", "text", None, w / "pipe.pdf"),
            ("FIFO to image edit", "rotate", None, w / "pipe.png"),
            ("device", "compress", None, Path("/dev/zero")),
            ("device to convert", "convert", "png", Path("/dev/zero")),
            ("folder to image edit", "flip", None, w / "folder.png"),
            ("folder to merge", "merge", None, w / "folder.pdf"),
            ("link loop", "grayscale", None, w / "loop-a.jpg"),
        ]

    def files(self):
        return sorted(p.name for p in self.work.iterdir())

    def test_headless_runs_refuse_them(self):
        for label, action, target, path in self.rows:
            with self.subTest(label):
                report = self.root / "report.json"
                request = {"action": action, "paths": [str(path)], "report": str(report),
                           "outputDir": str(self.work)}
                if target:
                    request["target"] = target
                (self.root / "request.json").write_text(json.dumps(request))
                done = subprocess.run([str(BUILD / "kelto"), "--headless-action", str(self.root / "request.json")],
                                      capture_output=True, text=True, env=self.env, timeout=60)
                self.assertEqual(done.returncode, 1, done.stderr)
                result = json.loads(report.read_text())
                self.assertEqual(result, {"ok": False, "outcome": None, "error": "errNotAFile"})
                self.assertEqual(self.files(), self.before)

    def test_file_action_jobs_refuse_them(self):
        calls = [{"cmd": "perform_file_action",
                  "args": {"jobId": label, "action": action, "paths": [str(path)], "target": target}}
                 for label, action, target, path in self.rows]
        out = self.commands(*calls)
        finished = {line["payload"]["jobId"]: line["payload"] for line in out
                    if line.get("event") == "app://file-action-finished"}
        for label, _, _, _ in self.rows:
            with self.subTest(label):
                self.assertEqual(finished[label], {"jobId": label, "outcome": None, "error": "errNotAFile"})
        self.assertFalse([line for line in out if line.get("event") == "app://file-result"], out)
        self.assertEqual(self.files(), self.before)

    def test_open_and_reveal_still_take_a_folder(self):
        log = self.install_recording_handler("record-open", ["inode/directory"])
        for action in ("open", "reveal"):
            with self.subTest(action):
                out = self.commands({"cmd": "perform_file_action",
                                     "args": {"jobId": action, "action": action,
                                              "paths": [str(self.work / "folder.png")]}})
                finished = [line["payload"] for line in out if line.get("event") == "app://file-action-finished"]
                self.assertEqual(len(finished), 1, out)
                self.assertIsNone(finished[0]["error"], out)
        self.assertTrue(log.exists())
