import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kelto_harness import HomeTestCase  # noqa: E402


class CaptureCommands(HomeTestCase):
    """The capture and editor commands through the real dispatcher, on the fake shell and without
    any display to grab."""

    def test_without_a_session(self):
        self.assertEqual(self.command("get_capture_session")[1], {"reply": None})
        self.assertEqual(self.command("cancel_capture")[1], {"reply": None})
        self.assertEqual(self.command("capture_crop", {"rect": [0, 0, 1, 1]})[1],
                         {"error": "No capture session is active."})
        self.assertEqual(self.command("screen_capture_access_status")[1], {"reply": True})
        self.assertEqual(self.command("open_screen_recording_settings")[1],
                         {"error": "Screen Recording settings are macOS-specific."})

    def test_arguments_are_checked_before_anything_runs(self):
        self.assertEqual(self.command("capture_crop", {"rect": "all"})[1],
                         {"error": "invalid args `rect` for command `capture_crop`: "
                                   "invalid type: string \"all\", expected struct NormalizedRect"})
        self.assertEqual(self.command("capture_crop", {"rect": {"x": 0, "y": 0, "width": 1}})[1],
                         {"error": "invalid args `rect` for command `capture_crop`: missing field `height`"})
        self.assertEqual(self.command("start_capture")[1],
                         {"error": "invalid args `mode` for command `start_capture`: "
                                   "command start_capture missing required key mode"})

    def test_without_a_display_nothing_is_frozen(self):
        for command, args in (("start_capture", {"mode": "screenshot"}), ("capture_fullscreen", None)):
            events, answer = self.command(command, args)
            self.assertEqual(answer, {"error": "errWinDesktopDC"}, command)
            self.assertEqual(events, [], command)
        captures = self.home / ".local" / "share" / "app.vam.kelto" / "captures"
        self.assertEqual(list(captures.iterdir()), [])
        self.assertEqual(self.command("get_capture_session")[1], {"reply": None})

    def test_copy_file_to_replaces_the_destination(self):
        source, destination = self.home / "shot.png", self.home / "copy.png"
        source.write_bytes(b"new picture")
        destination.write_bytes(b"old")
        self.assertEqual(self.command("copy_file_to", {"source": str(source), "destination": str(destination)})[1],
                         {"reply": None})
        self.assertEqual(destination.read_bytes(), b"new picture")
        self.assertEqual(self.command("copy_file_to", {"source": str(self.home / "gone"),
                                                       "destination": str(destination)})[1],
                         {"error": "No such file or directory (os error 2)"})
        self.assertEqual(destination.read_bytes(), b"new picture")

    def test_editor_session(self):
        shot = str(self.home / "Pictures" / "Kelto-20250314-093005.png")
        out = self.commands({"cmd": "get_editor_session"}, {"cmd": "open_in_editor", "args": {"path": shot}},
                            {"cmd": "close_editor"}, {"cmd": "get_editor_session"})
        session = {"path": shot, "kind": "image"}
        self.assertEqual(out, [{"reply": None}, {"event": "editor://open", "payload": session}, {"reply": session},
                               {"reply": None}, {"reply": session}])
