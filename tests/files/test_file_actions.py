import json
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kelto_harness import BUILD, HomeTestCase  # noqa: E402


def make_image(path, width, height, alpha=False):
    """A small test picture made by ImageMagick, with a red left edge so that turns can be seen."""
    args = ["convert", "-size", f"{width}x{height}", "gradient:blue-yellow",
            "-fill", "red", "-draw", f"rectangle 0,0 {max(0, width // 10)},{height}"]
    if alpha:
        args += ["-alpha", "set", "-channel", "A", "-evaluate", "set", "50%", "+channel"]
    subprocess.run(args + [str(path)], check=True)


def identify(path):
    out = subprocess.run(["identify", "-format", "%w %h %m %[channels]\n", str(path)], check=True,
                         capture_output=True, text=True).stdout.splitlines()[0].split()
    return int(out[0]), int(out[1]), out[2], out[3]


class FileActions(HomeTestCase):
    def headless(self, action, paths, target=None, output_dir=None):
        report = self.root / "report.json"
        request = self.root / "request.json"
        request.write_text(json.dumps({"action": action, "paths": [str(p) for p in paths], "target": target,
                                       "outputDir": output_dir, "report": str(report)}))
        done = subprocess.run([str(BUILD / "kelto"), "--headless-action", str(request)], capture_output=True,
                              text=True, env=self.env, timeout=120)
        self.assertIn(done.returncode, (0, 1), done.stderr)
        return json.loads(report.read_text())

    def test_crop_never_overwrites_and_skips_taken_names(self):
        work = self.root / "w"
        work.mkdir()
        make_image(work / "a.jpg", 1000, 500)
        (work / "a (cropped) 3.png").mkdir()
        names = []
        for _ in range(3):
            report = self.headless("crop", [work / "a.jpg"])
            self.assertTrue(report["ok"], report)
            self.assertEqual(report["outcome"]["message"], "outcomeSaved")
            names.append(Path(report["outcome"]["outputs"][0]).name)
        self.assertEqual(names, ["a (cropped).png", "a (cropped) 2.png", "a (cropped) 4.png"])
        self.assertEqual(identify(work / "a (cropped).png")[:3], (840, 420, "PNG"))

    def test_image_edits_give_their_names_sizes_and_formats(self):
        work = self.root / "w"
        work.mkdir()
        make_image(work / "photo.JPEG", 300, 200)
        make_image(work / "x.png", 5, 3, alpha=True)
        make_image(work / "rgb.png", 40, 30)
        cases = [
            ("flip", "photo.JPEG", "photo (flipped).jpg", (300, 200, "JPEG")),
            ("rotate", "photo.JPEG", "photo (rotated).jpg", (200, 300, "JPEG")),
            ("grayscale", "rgb.png", "rgb (bw).png", (40, 30, "PNG")),
            ("resizeHalf", "x.png", "x (50%).png", (3, 2, "PNG")),
            ("compress", "x.png", "x (compressed).png", (5, 3, "PNG")),
            ("compress", "rgb.png", "rgb (compressed).jpg", (40, 30, "JPEG")),
            ("stripMetadata", "photo.JPEG", "photo (clean).jpg", (300, 200, "JPEG")),
        ]
        for action, source, name, shape in cases:
            with self.subTest(action=action, source=source):
                report = self.headless(action, [work / source])
                self.assertTrue(report["ok"], report)
                output = Path(report["outcome"]["outputs"][0])
                self.assertEqual(output.name, name)
                self.assertEqual(identify(output)[:3], shape)
        self.assertIn(identify(work / "rgb (bw).png")[3], ("gray", "grey"))

    def test_unknown_actions_and_missing_files(self):
        work = self.root / "w"
        work.mkdir()
        make_image(work / "a.png", 10, 10)
        self.assertEqual(self.headless("Flip", [work / "a.png"])["error"], "Unsupported action: Flip")
        report = self.headless("Flip", [work / "missing.png"])
        self.assertEqual(report["outcome"], {"message": "outcomeSaved", "outputs": []})
        # A folder is something, but not a file: refused, never counted as saved.
        report = self.headless("Flip", [work / "missing.png", work])
        self.assertEqual((report["outcome"], report["error"]), (None, "errNotAFile"))
        self.assertEqual(self.headless("merge", [work / "a.png"])["error"], "errMergeKinds")
        self.assertEqual(self.headless("text", [work / "a.png"])["error"], "errTextPdf")
        self.assertEqual(self.headless("split", [work / "a.png"])["error"], "errSplitPdf")
        self.assertEqual(self.headless("convert", [work / "a.png"])["error"], "No target format selected.")

    def test_output_folder_receives_results(self):
        work = self.root / "w"
        work.mkdir()
        make_image(work / "a.png", 10, 10)
        out = self.root / "results" / "deep"
        report = self.headless("flip", [work / "a.png"], output_dir=str(out))
        self.assertEqual(report["outcome"]["outputs"], [str(out / "a (flipped).png")])


class FileActionJob(HomeTestCase):
    def test_job_replies_at_once_then_records_and_reports(self):
        work = self.root / "w"
        work.mkdir()
        make_image(work / "a.png", 20, 10)
        out = self.commands({"cmd": "perform_file_action",
                             "args": {"jobId": "j1", "action": "flip", "paths": [str(work / "a.png")]}})
        self.assertEqual(out[0], {"reply": None})
        events = [line["event"] for line in out[1:]]
        self.assertEqual(events, ["history://changed", "app://file-result", "app://file-action-finished"])
        finished = out[-1]["payload"]
        self.assertEqual(finished["jobId"], "j1")
        self.assertIsNone(finished["error"])
        self.assertEqual(finished["outcome"], {"outputs": [str(work / "a (flipped).png")], "message": "outcomeSaved"})
        self.assertEqual(out[2]["payload"], finished["outcome"])

    def test_failing_job_sends_only_its_finish(self):
        out = self.commands({"cmd": "perform_file_action", "args": {"jobId": "bad", "action": "convert", "paths": []}})
        self.assertEqual(out, [{"reply": None}, {"event": "app://file-action-finished",
                                                 "payload": {"jobId": "bad", "outcome": None, "error": "errNoFiles"}}])

    def test_missing_job_id_starts_nothing(self):
        events, answer = self.command("perform_file_action", {"action": "flip", "paths": []})
        self.assertEqual(events, [])
        self.assertEqual(answer["error"], "invalid args `jobId` for command `perform_file_action`: "
                                          "command perform_file_action missing required key jobId")

    def test_two_jobs_at_once_keep_their_events_apart(self):
        work = self.root / "w"
        work.mkdir()
        make_image(work / "a.png", 200, 100)
        make_image(work / "b.png", 200, 100)
        out = self.commands([
            {"cmd": "perform_file_action", "args": {"jobId": "A", "action": "rotate", "paths": [str(work / "a.png")]}},
            {"cmd": "perform_file_action", "args": {"jobId": "B", "action": "grayscale",
                                                    "paths": [str(work / "b.png")]}},
        ])
        finished = {line["payload"]["jobId"]: line["payload"] for line in out
                    if line.get("event") == "app://file-action-finished"}
        self.assertEqual(set(finished), {"A", "B"})
        self.assertEqual(Path(finished["A"]["outcome"]["outputs"][0]).name, "a (rotated).png")
        self.assertEqual(Path(finished["B"]["outcome"]["outputs"][0]).name, "b (bw).png")


if __name__ == "__main__":
    import unittest
    unittest.main()
