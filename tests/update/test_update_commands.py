"""The update commands through the command harness, against a feed on 127.0.0.1. The harness is
built without a release key, so it reads the feed unsigned and refuses to download."""
import http.server
import json
import sys
import threading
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


class EndlessHeaderFeed(http.server.BaseHTTPRequestHandler):
    """Answers every request with a status line, then header bytes that never end: one endless
    line, or endless short lines."""
    def do_GET(self):
        line_end = b"\r\n" if "lines" in self.path else b""
        try:
            self.wfile.write(b"HTTP/1.1 200 OK\r\n")
            for number in range(10_000_000):
                self.wfile.write(b"X-Filler-%d: " % number + b"b" * 500 + line_end)
        except OSError:  # the client gave up
            pass
        self.close_connection = True

    def log_message(self, *args):
        pass


class HostileUpdateFeed(HomeTestCase):
    def test_endless_headers_are_an_invalid_response(self):
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), EndlessHeaderFeed)
        server.daemon_threads = True
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        for shape in ("line", "lines"):
            with self.subTest(shape):
                self.env["KELTO_UPDATE_URL"] = (f"http://127.0.0.1:{server.server_address[1]}/{shape}/"
                                                "kelto-update.json")
                _, answer = self.command("update_check")
                status = answer["reply"]["status"]
                self.assertEqual((status["state"], status["message"]),
                                 ("error", "The update server sent an invalid response."))
