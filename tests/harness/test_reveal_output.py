import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kelto_harness import HomeTestCase  # noqa: E402


class RevealOutputDirectory(HomeTestCase):
    """No file manager on a session bus, so the reveal opens the folder that holds the output
    folder with the default application for folders: a script of the test's own that notes it."""

    def setUp(self):
        super().setUp()
        self.log = self.install_recording_handler("kelto-test-folder", ["inode/directory"])
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)

    def opened(self):
        """The first folder the handler noted (it runs on its own, so wait for it)."""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self.log.exists() and self.log.read_text().endswith("\n"):
                return self.log.read_text().splitlines()
            time.sleep(0.05)
        return []

    def test_files_in_mode_alongside_reveals_the_default_folder_creating_it(self):
        _, answer = self.command("reveal_output_directory", {"kind": "files"})
        self.assertEqual(answer, {"reply": None})
        self.assertTrue((self.home / "Downloads" / "Kelto").is_dir())
        self.assertEqual(self.opened(), [str(self.home / "Downloads")])

    def test_a_chosen_screenshot_folder(self):
        shots = self.root / "my shots" / "here"
        self.command("set_output_directory", {"kind": "screenshot", "path": str(shots)})
        _, answer = self.command("reveal_output_directory", {"kind": "screenshot"})
        self.assertEqual(answer, {"reply": None})
        self.assertEqual(self.opened(), [str(self.root / "my shots")])

    def test_the_kind_is_compared_exactly(self):
        _, answer = self.command("reveal_output_directory", {"kind": "Files"})
        self.assertEqual(answer, {"error": "Unknown output type: Files"})
        self.assertFalse(self.log.exists())


if __name__ == "__main__":
    import unittest
    unittest.main()
