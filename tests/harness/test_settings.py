import json
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kelto_harness import BUILD, HomeTestCase  # noqa: E402

DEFAULT_FILE = """{
  "fileOutputMode": "alongside",
  "fileOutputDir": null,
  "screenshotDir": null,
  "recordingDir": null,
  "autoReveal": false,
  "dragEnabled": true,
  "shareEnabled": true,
  "autostart": false,
  "language": "",
  "updateCheckEnabled": true,
  "lastUpdateCheckDay": 0,
  "wedgeOrders": {},
  "setupReviewed": false
}"""


class SettingsCommands(HomeTestCase):
    def setUp(self):
        super().setUp()
        self.app_dir = self.home / ".config" / "app.vam.kelto"
        self.settings = self.app_dir / "settings.json"

    def stored(self):
        return json.loads(self.settings.read_text())

    def test_a_setter_writes_every_key_in_order_without_final_line_break(self):
        events, answer = self.command("set_auto_reveal", {"enabled": False, "other": 1})
        self.assertEqual(answer, {"reply": {"enabled": False}})
        self.assertEqual(events, [])
        self.assertEqual(self.settings.read_text(), DEFAULT_FILE)
        self.assertEqual([p.name for p in self.app_dir.iterdir()], ["settings.json"])

    def test_argument_errors_write_nothing(self):
        out = self.commands({"cmd": "set_auto_reveal", "args": {}},
                            {"cmd": "set_auto_reveal", "args": {"enabled": "true"}},
                            {"cmd": "set_file_output_mode", "args": {"mode": "Custom"}},
                            {"cmd": "set_language", "args": {"language": 2}})
        self.assertEqual(out, [
            {"error": "invalid args `enabled` for command `set_auto_reveal`: "
                      "command set_auto_reveal missing required key enabled"},
            {"error": "invalid args `enabled` for command `set_auto_reveal`: "
                      "invalid type: string \"true\", expected a boolean"},
            {"error": "invalid args `mode` for command `set_file_output_mode`: "
                      "unknown variant `Custom`, expected `alongside` or `custom`"},
            {"error": "invalid args `language` for command `set_language`: "
                      "invalid type: integer `2`, expected a string"},
        ])
        self.assertFalse(self.settings.exists())

    def test_language_is_normalised_or_refused_without_touching_the_file(self):
        _, answer = self.command("set_language", {"language": "  ZH "})
        self.assertEqual(answer, {"reply": "zh"})
        self.assertEqual(self.stored()["language"], "zh")
        before = self.settings.read_bytes()
        for text in ("fr", "", "zh-CN"):
            _, answer = self.command("set_language", {"language": text})
            self.assertEqual(answer, {"error": "Unknown language."})
        self.assertEqual(self.settings.read_bytes(), before)

    def test_output_directory_switches_the_mode_and_creates_the_folder(self):
        chosen = self.root / "out" / "files here"
        _, answer = self.command("set_output_directory", {"kind": "files", "path": str(chosen)})
        view = answer["reply"]
        self.assertEqual((view["fileOutputMode"], view["fileOutputDir"]), ("custom", str(chosen)))
        self.assertTrue(chosen.is_dir())
        self.assertEqual(self.stored()["fileOutputDir"], str(chosen))

        _, answer = self.command("set_output_directory", {"kind": "files"})
        view = answer["reply"]
        self.assertEqual(view["fileOutputMode"], "alongside")
        self.assertEqual(view["fileOutputDir"], view["defaultFileOutputDir"])
        self.assertIsNone(self.stored()["fileOutputDir"])

        before = self.settings.read_bytes()
        fresh = self.root / "videos-here"
        _, answer = self.command("set_output_directory", {"kind": "videos", "path": str(fresh)})
        self.assertEqual(answer, {"error": "Unknown output type: videos"})
        self.assertTrue(fresh.is_dir())
        self.assertEqual(self.settings.read_bytes(), before)

        _, answer = self.command("set_output_directory", {"kind": "screenshot", "path": str(self.settings)})
        self.assertEqual(answer, {"error": "The selected output path is not a folder."})

    def test_output_access_gives_three_rows_and_leaves_no_probe(self):
        shots = self.root / "shots"
        self.command("set_output_directory", {"kind": "screenshot", "path": str(shots)})
        _, answer = self.command("check_output_access")
        rows = answer["reply"]
        self.assertEqual([(r["kind"], r["ok"]) for r in rows],
                         [("screenshot", True), ("recording", True), ("files", True)])
        self.assertEqual([list(r) for r in rows], [["kind", "path", "ok"]] * 3)
        self.assertEqual(rows[0]["path"], str(shots))
        self.assertEqual(rows[2]["path"], str(self.home / "Downloads" / "Kelto"))
        for row in rows:
            self.assertEqual(list(Path(row["path"]).iterdir()), [])

    def test_the_view_makes_folders_concrete(self):
        self.env["KELTO_UPDATE_URL"] = "  http://127.0.0.1:9/kelto-update.json \n"
        (self.home / ".config").mkdir()
        (self.home / ".config" / "user-dirs.dirs").write_text('XDG_PICTURES_DIR="$HOME/Bilder"\n')
        _, answer = self.command("get_app_settings")
        view = answer["reply"]
        self.assertEqual(list(view), [
            "fileOutputMode", "fileOutputDir", "screenshotDir", "recordingDir", "autoReveal", "dragEnabled",
            "shareEnabled", "autostart", "language", "updateCheckEnabled", "updateFeedUrl", "wedgeOrders",
            "setupReviewed", "defaultFileOutputDir", "defaultScreenshotDir", "defaultRecordingDir"])
        self.assertEqual(view["screenshotDir"], str(self.home / "Bilder" / "Kelto"))
        self.assertEqual(view["defaultScreenshotDir"], view["screenshotDir"])
        self.assertEqual(view["updateFeedUrl"], "http://127.0.0.1:9/kelto-update.json")
        self.assertTrue((self.home / "Bilder" / "Kelto").is_dir())
        self.assertTrue((self.home / "Videos" / "Kelto").is_dir())
        self.assertFalse((self.home / "Downloads").exists())
        self.assertFalse(self.settings.exists())

    def test_a_bad_file_reads_as_defaults_and_is_kept_before_the_first_save(self):
        self.app_dir.mkdir(parents=True)
        broken = '{"autoReveal": false, "dragEnabled": "no", "wedgeOrders": {"image/formats": ["png"]}}'
        self.settings.write_text(broken)
        out = self.commands({"cmd": "get_app_settings"}, {"cmd": "get_wedge_orders"},
                            {"cmd": "set_setup_reviewed", "args": {"reviewed": True}})
        self.assertTrue(out[0]["reply"]["autoReveal"])
        self.assertTrue(out[0]["reply"]["dragEnabled"])
        self.assertEqual(out[1], {"reply": {}})
        self.assertEqual(out[2], {"reply": True})
        self.assertEqual((self.app_dir / "settings.json.bad").read_text(), broken)
        self.assertTrue(self.stored()["setupReviewed"])
        self.assertTrue(self.stored()["autoReveal"])

    def test_wedge_orders_come_from_the_file(self):
        self.app_dir.mkdir(parents=True)
        self.settings.write_text('{"wedgeOrders": {"image/formats": ["pdf", "png"]}}')
        _, answer = self.command("get_wedge_orders")
        self.assertEqual(answer, {"reply": {"image/formats": ["pdf", "png"]}})
        self.command("set_drag_enabled", {"enabled": False})
        self.assertEqual(self.stored()["wedgeOrders"], {"image/formats": ["pdf", "png"]})

    def test_switches_reply_with_the_requested_value(self):
        out = self.commands({"cmd": "set_drag_enabled", "args": {"enabled": False}},
                            {"cmd": "set_share_enabled", "args": {"enabled": False}},
                            {"cmd": "set_update_check_enabled", "args": {"enabled": False}},
                            {"cmd": "set_file_output_mode", "args": {"mode": "custom"}},
                            {"cmd": "open_files_permission_settings"})
        self.assertEqual(out[:3], [{"reply": {"enabled": False}}] * 3)
        self.assertEqual(out[3]["reply"]["fileOutputMode"], "custom")
        self.assertEqual(out[4], {"error": "Files and Folders settings are macOS-specific."})
        stored = self.stored()
        self.assertEqual((stored["dragEnabled"], stored["shareEnabled"], stored["updateCheckEnabled"],
                          stored["fileOutputMode"]), (False, False, False, "custom"))

    def test_settings_changed_at_once_keep_each_other(self):
        out = self.commands([{"cmd": "set_auto_reveal", "args": {"enabled": False}},
                             {"cmd": "set_setup_reviewed", "args": {"reviewed": True}},
                             {"cmd": "set_language", "args": {"language": "en"}},
                             {"cmd": "set_share_enabled", "args": {"enabled": False}}])
        self.assertEqual(len(out), 4)
        stored = self.stored()
        self.assertEqual((stored["autoReveal"], stored["setupReviewed"], stored["language"], stored["shareEnabled"]),
                         (False, True, "en", False))

    def test_autostart_entry_is_created_and_removed(self):
        entry = self.home / ".config" / "autostart" / "Kelto.desktop"
        _, answer = self.command("set_autostart", {"enabled": True})
        self.assertEqual(answer, {"reply": {"state": {"enabled": True}, "autostart": True}})
        text = entry.read_text()
        self.assertIn("[Desktop Entry]\n", text)
        self.assertIn('Exec="' + str((BUILD / "kelto-cmd").resolve()) + "\"\n", text)
        self.assertTrue(self.stored()["autostart"])
        _, answer = self.command("get_app_settings")
        self.assertTrue(answer["reply"]["autostart"])

        _, answer = self.command("set_autostart", {"enabled": False})
        self.assertEqual(answer, {"reply": {"state": {"enabled": False}, "autostart": False}})
        self.assertFalse(entry.exists())
        _, answer = self.command("set_autostart", {"enabled": False})
        self.assertEqual(answer, {"reply": {"state": {"enabled": False}, "autostart": False}})
        self.assertFalse(self.stored()["autostart"])

    def test_the_view_shows_the_live_entry_not_the_wish(self):
        self.command("set_autostart", {"enabled": True})
        (self.home / ".config" / "autostart" / "Kelto.desktop").unlink()
        _, answer = self.command("get_app_settings")
        self.assertFalse(answer["reply"]["autostart"])
        self.assertTrue(self.stored()["autostart"])


if __name__ == "__main__":
    import unittest
    unittest.main()
