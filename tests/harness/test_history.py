import json
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kelto_harness import HomeTestCase  # noqa: E402


class HistoryCommands(HomeTestCase):
    def setUp(self):
        super().setUp()
        self.file = self.home / ".config" / "app.vam.kelto" / "history.json"
        self.files = self.root / "files"
        self.files.mkdir()

    def make(self, name):
        path = self.files / name
        path.write_bytes(b"x")
        return str(path)

    def store(self, entries):
        self.file.parent.mkdir(parents=True, exist_ok=True)
        self.file.write_text(json.dumps(entries))

    def changes(self, out):
        return [line["payload"] for line in out if line.get("event") == "history://changed"]

    def test_record_keeps_existing_paths_and_announces_once(self):
        image = self.make("shot.png")
        out = self.commands({"cmd": "history_record", "args": {"paths": [image, "  ", str(self.files / "gone.png")]}})
        self.assertEqual(len(self.changes(out)), 1)
        reply = out[-1]["reply"]
        self.assertEqual([(e["path"], e["kind"], e["pinned"]) for e in reply], [(image, "image", False)])
        self.assertEqual(list(reply[0]), ["path", "kind", "at", "pinned"])
        self.assertEqual(self.changes(out)[0], reply)
        self.assertEqual(json.loads(self.file.read_text()), reply)
        self.assertTrue(self.file.read_text().startswith('[\n  {\n    "path": '))
        self.assertFalse(self.file.read_text().endswith("\n"))

    def test_list_on_a_first_run_writes_nothing_and_an_empty_record_changes_nothing(self):
        out = self.commands({"cmd": "history_list"}, {"cmd": "history_record", "args": {"paths": []}})
        self.assertEqual(out, [{"reply": []}, {"reply": []}])
        self.assertFalse(self.file.exists())

    def test_listing_drops_missing_files_and_keeps_pins_first(self):
        a, b = self.make("a.txt"), self.make("b.mp4")
        self.store([{"path": a, "kind": "text", "at": 30, "pinned": False},
                    {"path": str(self.files / "gone.txt"), "kind": "text", "at": 40, "pinned": False},
                    {"path": str(self.files / "pinned-gone.png"), "kind": "image", "at": 1, "pinned": True},
                    [b, "video", 20, True]])
        _, answer = self.command("history_list")
        self.assertEqual([(e["path"], e["pinned"]) for e in answer["reply"]],
                         [(b, True), (str(self.files / "pinned-gone.png"), True), (a, False)])

    def test_pin_remove_import_and_clear(self):
        a, b, c = self.make("a.png"), self.make("b.png"), self.make("c.pdf")
        self.store([{"path": a, "kind": "image", "at": 3, "pinned": False},
                    {"path": b, "kind": "image", "at": 2, "pinned": False}])
        out = self.commands(
            {"cmd": "history_set_pinned", "args": {"path": b, "pinned": True}},
            {"cmd": "history_import", "args": {"entries": [
                {"path": a, "kind": "text", "at": 99, "pinned": True},
                {"path": c, "kind": "image", "at": 1},
                {"path": str(self.files / "gone.png"), "at": 50},
                {"path": " "}]}},
            {"cmd": "history_remove", "args": {"path": a}},
            {"cmd": "history_clear"},
            {"cmd": "history_list"})
        answers = [line for line in out if "reply" in line or "error" in line]
        self.assertEqual(len(self.changes(out)), 4)
        pinned, imported, removed, cleared, listed = (a["reply"] for a in answers)
        self.assertEqual([(e["path"], e["pinned"]) for e in pinned], [(b, True), (a, False)])
        self.assertEqual([(e["path"], e["kind"], e["at"], e["pinned"]) for e in imported],
                         [(b, "image", 2, True), (a, "image", 3, False), (c, "file", 1, False)])
        self.assertEqual([e["path"] for e in removed], [b, c])
        self.assertEqual([e["path"] for e in cleared], [b])
        self.assertEqual(listed, cleared)
        self.assertEqual(json.loads(self.file.read_text()), cleared)

    def test_changes_of_nothing_still_save_and_announce(self):
        out = self.commands({"cmd": "history_set_pinned", "args": {"path": "/not/listed", "pinned": True}},
                            {"cmd": "history_clear"})
        self.assertEqual(len(self.changes(out)), 2)
        self.assertEqual(self.file.read_text(), "[]")

    def test_a_bad_import_element_fails_the_whole_command(self):
        a = self.make("a.png")
        out = self.commands({"cmd": "history_import", "args": {"entries": [{"path": a}, {"path": a, "at": 1.5}]}},
                            {"cmd": "history_import", "args": {"entries": {"path": a}}},
                            {"cmd": "history_set_pinned", "args": {"path": a}})
        self.assertEqual(out, [
            {"error": "invalid args `entries` for command `history_import`: "
                      "invalid type: floating point `1.5`, expected i64"},
            {"error": "invalid args `entries` for command `history_import`: invalid type: map, expected a sequence"},
            {"error": "invalid args `pinned` for command `history_set_pinned`: "
                      "command history_set_pinned missing required key pinned"},
        ])
        self.assertFalse(self.file.exists())

    def test_records_sent_at_once_all_end_up_in_the_list(self):
        paths = [self.make(f"f{i}.png") for i in range(8)]
        out = self.commands([{"cmd": "history_record", "args": {"paths": [p]}} for p in paths],
                            {"cmd": "history_list"})
        self.assertEqual(sorted(e["path"] for e in out[-1]["reply"]), sorted(paths))
        self.assertEqual(sorted(e["path"] for e in json.loads(self.file.read_text())), sorted(paths))

    def test_an_unreadable_file_is_kept_as_bad(self):
        self.store([{"path": "/a", "pinned": "yes"}])
        broken = self.file.read_text()
        out = self.commands({"cmd": "history_list"}, {"cmd": "history_record", "args": {"paths": [self.make("n.txt")]}})
        self.assertEqual(out[0], {"reply": []})
        self.assertEqual((self.file.parent / "history.json.bad").read_text(), broken)
        self.assertEqual(len(json.loads(self.file.read_text())), 1)


if __name__ == "__main__":
    import unittest
    unittest.main()
