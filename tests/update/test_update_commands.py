"""The update commands through the command harness, against a feed on 127.0.0.1. The harness is
built without a release key, so it reads the feed unsigned and refuses to download."""
import json
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kelto_harness import HomeTestCase  # noqa: E402


class UpdateCommands(HomeTestCase):
    def setUp(self):
        super().setUp()
        manifest = {"schema": 1, "version": "0.2.0", "date": "2026-12-01", "notes": "Faster.",
                    "artifacts": {"linux-x86_64": {"file": "K.run", "sha256": "a" * 64, "size": 9},
                                  "linux-aarch64": {"file": "K.run", "sha256": "a" * 64, "size": 9}}}
        self.feed_url = self.serve_update_feed(manifest)
        self.notice = self.home / ".config" / "app.vam.kelto" / "update-notice.json"

    def test_check_download_install_and_clear(self):
        out = self.commands({"cmd": "update_status"}, {"cmd": "update_check"}, {"cmd": "update_download"},
                            {"cmd": "update_install"}, {"cmd": "update_clear"}, {"cmd": "update_status"})
        answers = [line for line in out if "reply" in line or "error" in line]
        self.assertEqual(answers[0], {"reply": None})
        status = answers[1]["reply"]["status"]
        self.assertEqual((status["state"], status["availableVersion"], status["signed"], status["feedUrl"]),
                         ("available", "0.2.0", False, self.feed_url))
        self.assertTrue(answers[1]["reply"]["downloadReady"])
        self.assertEqual(answers[2], {"error": "This build carries no release key, so it does not download updates."})
        self.assertEqual(answers[3], {"error": "Download and verify an update first."})
        self.assertEqual(answers[4], {"reply": None})
        self.assertEqual(answers[5], {"reply": None})
        statuses = [line["payload"] for line in out if line.get("event") == "update://status"]
        self.assertEqual(statuses, [status, None])
        self.assertFalse(self.notice.exists())

    def test_a_check_leaves_the_notice_of_an_available_update(self):
        _, answer = self.command("update_check")
        self.assertEqual(json.loads(self.notice.read_text()), answer["reply"]["status"])
