"""Runs the built programs for the script tests, each in a home folder of its own."""
import functools
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import unittest
from pathlib import Path

BUILD = Path(os.environ.get("KELTO_BUILD", Path(__file__).resolve().parents[2] / "build"))


class QuietFeedHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class HomeTestCase(unittest.TestCase):
    """Gives each test a new folder T with HOME and the XDG folders inside it."""

    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="kelto-test-"))
        self.home = self.root / "home"
        self.home.mkdir()
        self.env = dict(os.environ)
        self.env.update(
            HOME=str(self.home),
            XDG_CONFIG_HOME=str(self.home / ".config"),
            XDG_DATA_HOME=str(self.home / ".local" / "share"),
            XDG_CACHE_HOME=str(self.home / ".cache"),
            XDG_RUNTIME_DIR=str(self.root / "run"),
            TMPDIR=str(self.root / "tmp"),
            # The daily update check of a started program must never reach the real feed.
            KELTO_UPDATE_URL="http://127.0.0.1:9/releases/kelto-update.json",
        )
        (self.root / "tmp").mkdir()
        (self.root / "run").mkdir(mode=0o700)
        for key in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "LANGUAGE", "LC_ALL", "LC_MESSAGES"):
            self.env.pop(key, None)

    def install_recording_handler(self, name, mime_types):
        """Registers, in the test home, the default application for `mime_types` (a list): one that
        only notes every item it is asked to open, one per line, in the file it returns."""
        log = self.root / "opened.log"
        handler = self.root / "record-open"
        handler.write_text(f'#!/bin/sh\nfor item in "$@"; do printf "%s\\n" "$item" >> "{log}"; done\n')
        handler.chmod(handler.stat().st_mode | 0o100)
        applications = self.home / ".local" / "share" / "applications"
        applications.mkdir(parents=True, exist_ok=True)
        (applications / f"{name}.desktop").write_text(
            f"[Desktop Entry]\nType=Application\nName={name}\nExec={handler} %F\n"
            f"MimeType={''.join(m + ';' for m in mime_types)}\n")
        config = self.home / ".config"
        config.mkdir(parents=True, exist_ok=True)
        (config / "mimeapps.list").write_text(
            "[Default Applications]\n" + "".join(f"{m}={name}.desktop\n" for m in mime_types))
        return log

    def serve_update_feed(self, manifest):
        """Serves `manifest` as releases/kelto-update.json from T/feed on 127.0.0.1 for the rest of
        the test, points the program at it and returns its address."""
        feed = self.root / "feed" / "releases"
        feed.mkdir(parents=True)
        (feed / "kelto-update.json").write_text(json.dumps(manifest))
        handler = functools.partial(QuietFeedHandler, directory=str(self.root / "feed"))
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        url = f"http://127.0.0.1:{server.server_address[1]}/releases/kelto-update.json"
        self.env["KELTO_UPDATE_URL"] = url
        return url

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def commands(self, *calls, timeout=120):
        """Sends each call (a dict, or a list of dicts sent at once) as one line to kelto-cmd and
        returns its output lines, parsed."""
        lines = "".join(json.dumps(call) + "\n" for call in calls)
        done = subprocess.run([str(BUILD / "kelto-cmd")], input=lines, capture_output=True, text=True,
                              env=self.env, timeout=timeout)
        self.assertEqual(done.returncode, 0, done.stderr)
        return [json.loads(line) for line in done.stdout.splitlines()]

    def command(self, cmd, args=None):
        """One call; returns (events, answer) where answer is {"reply": ...} or {"error": ...}."""
        call = {"cmd": cmd}
        if args is not None:
            call["args"] = args
        out = self.commands(call)
        answers = [line for line in out if "reply" in line or "error" in line]
        self.assertEqual(len(answers), 1, out)
        return [line for line in out if "event" in line], answers[0]
