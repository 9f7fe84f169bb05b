import json
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kelto_harness import BUILD, HomeTestCase  # noqa: E402


class HeadlessAction(HomeTestCase):
    def run_request(self, text):
        request = self.root / "request.json"
        request.write_bytes(text if isinstance(text, bytes) else text.encode())
        return subprocess.run([str(BUILD / "kelto"), "--headless-action", str(request)], capture_output=True,
                              text=True, env=self.env, timeout=120)

    def test_empty_paths_write_a_failure_report(self):
        report = self.root / "out" / "r.json"
        forms = {
            "object": json.dumps({"action": "convert", "paths": [], "report": str(report), "jobId": "x"}),
            "array": json.dumps(["convert", [], None, None, str(report)]),
        }
        for name, text in forms.items():
            with self.subTest(name):
                report.parent.exists() and [p.unlink() for p in report.parent.iterdir()]
                if report.exists():
                    report.unlink()
                done = self.run_request(text)
                self.assertEqual((done.returncode, done.stdout, done.stderr), (1, "", ""))
                self.assertEqual(report.read_text(),
                                 '{\n  "error": "errNoFiles",\n  "ok": false,\n  "outcome": null\n}')

    def test_an_existing_report_is_replaced(self):
        report = self.root / "r.json"
        report.write_text("x" * 500)
        done = self.run_request(json.dumps({"action": "convert", "paths": [], "report": str(report)}))
        self.assertEqual(done.returncode, 1)
        self.assertTrue(report.read_text().endswith("}"))
        self.assertEqual(json.loads(report.read_text())["error"], "errNoFiles")

    def test_undecodable_requests_exit_2(self):
        report = str(self.root / "r.json")
        cases = {
            "four elements": (json.dumps(["convert", [], None, report]),
                              "struct HeadlessActionRequest with 5 elements"),
            "byte-order mark": (b"\xef\xbb\xbf" + json.dumps({"action": "a", "paths": [], "report": report}).encode(),
                                "expected value at line 1 column 1"),
            "doubled key": ('{"action":"a","paths":[],"report":"%s","report":"%s"}' % (report, report),
                            "duplicate field `report`"),
            "no report": (json.dumps({"action": "a", "paths": []}), "missing field `report`"),
            "wrong type": (json.dumps({"action": 3, "paths": [], "report": report}),
                           "invalid type: integer `3`, expected a string at line 1 column 12"),
        }
        for name, (text, message) in cases.items():
            with self.subTest(name):
                done = self.run_request(text)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, "")
                self.assertTrue(done.stderr.startswith("headless action request failed: "), done.stderr)
                self.assertIn(message, done.stderr)
                self.assertFalse(Path(report).exists())

    def test_missing_request_file_and_unwritable_report(self):
        done = subprocess.run([str(BUILD / "kelto"), "--headless-action", str(self.root / "none.json")],
                              capture_output=True, text=True, env=self.env)
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stderr, "headless action request failed: No such file or directory (os error 2)\n")

        done = self.run_request(json.dumps({"action": "convert", "paths": [], "report": ""}))
        self.assertEqual(done.returncode, 2)
        self.assertTrue(done.stderr.startswith("headless action report failed: "), done.stderr)

        done = subprocess.run([str(BUILD / "kelto"), "--headless-action"], capture_output=True, text=True,
                              env=self.env)
        self.assertEqual((done.returncode, done.stderr), (2, ""))


if __name__ == "__main__":
    import unittest
    unittest.main()
