"""The ring's commands through the command harness, against the fake shell and real files."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kelto_harness import HomeTestCase  # noqa: E402


class RingCommands(HomeTestCase):
    def test_opening_the_ring_on_files_and_reading_its_context_back(self):
        note = self.root / "note.txt"
        note.write_text("some text")
        missing = str(self.root / "gone.png")
        folder = str(self.root)
        out = self.commands(
            {"cmd": "get_radial_context"},
            {"cmd": "show_files_in_radial", "args": {"files": []}},
            {"cmd": "show_files_in_radial", "args": {"files": [folder, missing]}},
            {"cmd": "show_files_in_radial", "args": {"files": [str(note), missing], "mode": "something else"}},
            {"cmd": "show_files_in_radial", "args": {"files": [str(note)], "mode": None}},
            {"cmd": "get_radial_context"},
            {"cmd": "hide_radial"},
            {"cmd": "get_radial_context"})
        answers = [line for line in out if "reply" in line or "error" in line]
        shows = [line["payload"] for line in out if line.get("event") == "radial://show"]
        self.assertEqual(answers[0], {"reply": None})
        self.assertEqual(answers[1], {"error": "errNoFiles"})
        self.assertEqual(answers[2], {"reply": {"files": [folder, missing], "fileInfo": [], "mode": "actions",
                                                "dragging": False}})
        self.assertEqual(answers[3]["reply"]["mode"], "something else")
        self.assertEqual([info["path"] for info in answers[3]["reply"]["fileInfo"]], [str(note)])
        self.assertEqual(answers[4]["reply"]["mode"], "actions")
        self.assertEqual(answers[5], answers[4])
        self.assertEqual(answers[6], {"reply": None})
        # A hide keeps the files and the mode.
        self.assertEqual(answers[7], answers[4])
        self.assertEqual(shows, [answers[2]["reply"], answers[3]["reply"], answers[4]["reply"]])

    def test_argument_errors_and_the_drop_refusal(self):
        out = self.commands(
            {"cmd": "show_files_in_radial", "args": {}},
            {"cmd": "show_files_in_radial", "args": {"files": "a.png"}},
            {"cmd": "show_files_in_radial", "args": {"files": ["a.png"], "mode": 3}},
            {"cmd": "set_drop_refusal", "args": {"refused": True}},
            {"cmd": "set_drop_refusal", "args": {}},
            {"cmd": "stand_down_radial"})
        self.assertEqual(out[0], {"error": "invalid args `files` for command `show_files_in_radial`: "
                                           "command show_files_in_radial missing required key files"})
        self.assertTrue(out[1]["error"].startswith("invalid args `files` for command `show_files_in_radial`: "))
        self.assertTrue(out[2]["error"].startswith("invalid args `mode` for command `show_files_in_radial`: "))
        self.assertEqual(out[3], {"reply": None})
        self.assertEqual(out[4], {"error": "invalid args `refused` for command `set_drop_refusal`: "
                                           "command set_drop_refusal missing required key refused"})
        self.assertEqual(out[5], {"reply": None})
        self.assertFalse(any("event" in line for line in out))


if __name__ == "__main__":
    import unittest
    unittest.main()
