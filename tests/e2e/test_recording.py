"""Screen recording in the real program: the overlay in recording mode, ffmpeg's X11 grab of the
chosen area, the recorder bar, and the saved video in the recordings folder, the history and a
result card."""
import json
import re
import subprocess
import time
from pathlib import Path

from e2e.desktop import DesktopTestCase, kelto_windows, wait_until, x11


def geometry(window_id):
    info = x11("xwininfo", "-id", window_id)
    value = lambda key: int(info.split(key)[1].split()[0])
    return value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"), value("Height:")


def video_facts(path):
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=codec_name,width,height:format=duration", "-of", "json", str(path)],
                           capture_output=True, text=True, timeout=30)
    facts = json.loads(probe.stdout)
    stream = facts["streams"][0]
    return stream["codec_name"], stream["width"], stream["height"], float(facts["format"]["duration"])


class RecordingTest(DesktopTestCase):
    def setUp(self):
        super().setUp()
        self.drive_kelto()
        self.driver.switch_to(self.views["main"])
        self.recordings = self.home / "Videos" / "Kelto"

    def tearDown(self):
        self.driver.close()
        super().tearDown()

    def windows(self):
        return kelto_windows(self.kelto)

    def mapped(self, label):
        window = self.windows().get(label)
        return window if window and window["mapped"] else None

    def reply(self, command, args=None):
        answer = self.driver.invoke(command, args)
        self.assertIn("reply", answer, answer)
        return answer["reply"]

    def record(self, rect, seconds):
        """A recording of `rect` that runs for about `seconds`; returns its session and the stop's."""
        self.assertEqual(self.reply("start_capture", {"mode": "recording"})["mode"], "recording")
        wait_until(lambda: self.mapped("capture"), what="the overlay")
        session = self.reply("start_recording", {"rect": rect, "options": {"audio": False, "fps": 30}})
        recorder = wait_until(lambda: self.mapped("recorder"), what="the recorder bar")
        self.assertEqual(geometry(recorder["id"]), (810, 956, 300, 88))
        self.assertFalse(self.mapped("capture"))
        self.assertFalse(self.mapped("main"), "the home window came back during the recording")
        self.assertEqual(self.reply("recording_status"), session)
        time.sleep(seconds)
        # The status is answered while the stop still waits for ffmpeg and the file.
        order = self.driver.run_async(
            "const order = [];"
            "const stop = window.__KELTO__.invoke('stop_recording').then((r) => order.push(['stop', r]));"
            "const status = window.__KELTO__.invoke('recording_status').then((r) => order.push(['status', r]));"
            "Promise.all([stop, status]).then(() => done(order), (e) => done(String(e)));")
        self.assertEqual([name for name, _ in order], ["status", "stop"])
        self.assertIn(order[0][1], (None, session))  # asked just before or just after the take-out
        self.assertEqual(order[1][1], session)
        return session

    def test_an_area_is_recorded_to_an_even_h264_video_with_history_and_card(self):
        session = self.record({"x": 0.25, "y": 0.5, "width": 0.5, "height": 0.25}, 2)
        output = Path(session["output"])
        self.assertEqual(output.parent, self.recordings)
        self.assertRegex(output.name, r"^Kelto Recording \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.mp4$")
        codec, width, height, duration = video_facts(output)
        self.assertEqual((codec, width, height), ("h264", 960, 270))
        self.assertTrue(1.0 <= duration <= 4.0, duration)

        wait_until(lambda: not self.mapped("recorder") and self.mapped("main"),
                   what="the recorder hidden and the home window back")
        self.assertIsNone(self.reply("recording_status"))
        history = self.reply("history_list")
        self.assertEqual((history[0]["path"], history[0]["kind"]), (str(output), "video"))
        wait_until(lambda: any(label.startswith("result-") and window["mapped"]
                               for label, window in self.windows().items()), what="a result card")

        # An odd area still records, made even.
        odd = self.record({"x": 0.1, "y": 0.1, "width": 641 / 1920, "height": 271 / 1080}, 1)
        self.assertNotEqual(odd["output"], session["output"])
        self.assertEqual(video_facts(odd["output"])[:3], ("h264", 640, 270))
        self.assertEqual(sorted(path.name for path in self.recordings.iterdir()),
                         sorted([output.name, Path(odd["output"]).name]))
