import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kelto_harness import HomeTestCase  # noqa: E402


class DispatchThroughHarness(HomeTestCase):
    def test_constant_commands_and_unknown_names(self):
        out = self.commands({"cmd": "recording_capabilities"}, {"cmd": "hide_Radial"},
                            {"cmd": "screen_capture_access_status", "args": {"x": 1}})
        self.assertEqual(out, [{"reply": {"audio": False, "fps": True}},
                               {"error": "Command hide_Radial not found"},
                               {"reply": True}])

    def test_calls_sent_at_once_are_all_answered(self):
        out = self.commands([{"cmd": "recording_capabilities"}, {"cmd": "nope"}])
        self.assertEqual(sorted(line["index"] for line in out), [0, 1])
        self.assertIn({"error": "Command nope not found", "index": 1}, out)


if __name__ == "__main__":
    import unittest
    unittest.main()
