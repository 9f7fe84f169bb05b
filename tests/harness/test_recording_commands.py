import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kelto_harness import HomeTestCase  # noqa: E402


class RecordingCommands(HomeTestCase):
    """The recording commands through the real dispatcher, on the fake shell and without a display."""

    def test_without_a_recording(self):
        out = self.commands({"cmd": "recording_status"}, {"cmd": "stop_recording"},
                            {"cmd": "recording_capabilities"})
        self.assertEqual(out, [{"reply": None}, {"reply": None}, {"reply": {"audio": False, "fps": True}}])

    def test_a_start_needs_a_capture_session_and_creates_nothing(self):
        for options in (None, {"audio": True, "fps": 30}, "absent"):
            args = {"rect": {"x": 0.25, "y": 0.5, "width": 0.5, "height": 0.25}}
            if options != "absent":
                args["options"] = options
            events, answer = self.command("start_recording", args)
            self.assertEqual(answer, {"error": "No capture session is active."}, options)
            self.assertEqual(events, [])
        self.assertFalse((self.home / "Videos").exists())
        self.assertEqual(self.command("recording_status")[1], {"reply": None})

    def test_arguments_are_checked_before_anything_runs(self):
        self.assertEqual(self.command("start_recording")[1],
                         {"error": "invalid args `rect` for command `start_recording`: "
                                   "command start_recording missing required key rect"})
        self.assertEqual(self.command("start_recording", {"rect": [0, 0, 1, 1], "options": {"fps": -1}})[1]
                         ["error"].split(":")[0], "invalid args `options` for command `start_recording`")
        self.assertEqual(self.command("start_recording", {"rect": [0, 0, 1, 1], "options": {"audio": None}})[1]
                         ["error"].split(":")[0], "invalid args `options` for command `start_recording`")
