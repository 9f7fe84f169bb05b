import os
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kelto_harness import HomeTestCase  # noqa: E402


class OpenAndReveal(HomeTestCase):
    """The real desktop layer, with a default application of the test's own: a script registered in
    the test home for text files and folders, which notes each item it is asked to open."""

    def setUp(self):
        super().setUp()
        # Shell scripts too: the machine may have a default of its own for them (vim's entry, once
        # the desktop database is built), and the test is about what the program does, not that one.
        self.log = self.install_recording_handler("kelto-test-open",
                                                  ["text/plain", "inode/directory", "application/x-shellscript"])
        # No file manager on any bus: the harness has no session bus at all.
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)

    def opened(self, count):
        """The items the handler noted, once it has noted `count` of them (it runs on its own)."""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self.log.exists():
                lines = self.log.read_text().splitlines()
                if len(lines) >= count:
                    return lines
            time.sleep(0.05)
        return self.log.read_text().splitlines() if self.log.exists() else []

    def test_open_hands_the_file_to_its_default_application(self):
        notes = self.home / "notes.txt"
        notes.write_text("hello")
        _, answer = self.command("open_file", {"path": str(notes)})
        self.assertEqual(answer, {"reply": None})
        self.assertEqual(self.opened(1), [str(notes)])

    def test_open_never_starts_a_program_file(self):
        program = self.home / "run-me.sh"
        marker = self.root / "ran"
        program.write_text(f"#!/bin/sh\ntouch {marker}\n")
        program.chmod(0o755)
        _, answer = self.command("open_file", {"path": str(program)})
        self.assertEqual(answer, {"reply": None})
        self.assertEqual(self.opened(1), [str(program)])
        self.assertFalse(marker.exists())

    def test_open_of_a_missing_or_unhandled_file(self):
        missing = self.home / "gone.txt"
        _, answer = self.command("open_file", {"path": str(missing)})
        self.assertEqual(answer, {"error": f"Could not open {missing}. The default application may be missing."})
        odd = self.home / "data.kelto-unknown"
        odd.write_bytes(bytes(range(256)))
        _, answer = self.command("open_file", {"path": str(odd)})
        self.assertEqual(answer, {"error": f"Could not open {odd}. The default application may be missing."})

    def test_reveal_without_a_file_manager_opens_the_folder(self):
        folder = self.home / "Pictures"
        folder.mkdir()
        photo = folder / "a.png"
        photo.write_bytes(b"x")
        _, answer = self.command("reveal_file", {"path": str(photo)})
        self.assertEqual(answer, {"reply": None})
        self.assertEqual(self.opened(1), [str(folder)])

    def test_reveal_of_a_deleted_file(self):
        gone = self.home / "deleted.png"
        _, answer = self.command("reveal_file", {"path": str(gone)})
        self.assertEqual(answer, {"error": f"Could not find {gone}."})
        self.assertFalse(self.log.exists())

    def test_path_is_required(self):
        _, answer = self.command("reveal_file", {})
        self.assertEqual(answer, {"error": "invalid args `path` for command `reveal_file`: "
                                           "command reveal_file missing required key path"})


if __name__ == "__main__":
    import unittest
    unittest.main()
