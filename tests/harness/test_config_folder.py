"""The configuration folder shared by several processes and left behind by killed saves."""
import json
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kelto_harness import BUILD, HomeTestCase  # noqa: E402


class ConfigFolder(HomeTestCase):
    def setUp(self):
        super().setUp()
        self.config = self.home / ".config" / "app.vam.kelto"
        self.config.mkdir(parents=True)

    def run_at_once(self, call_lists):
        """Starts one kelto-cmd per list of calls, all before any is sent its calls."""
        started = []
        for n, calls in enumerate(call_lists):
            lines = "".join(json.dumps(call) + "\n" for call in calls)
            with open(self.root / f"out-{n}", "w") as out:
                child = subprocess.Popen([str(BUILD / "kelto-cmd")], stdin=subprocess.PIPE, stdout=out,
                                         stderr=subprocess.STDOUT, text=True, env=self.env)
            started.append((child, lines, n))
        for child, lines, _ in started:
            child.stdin.write(lines)
            child.stdin.close()
        for child, _, n in started:
            child.wait(timeout=120)
            self.assertEqual(child.returncode, 0, (self.root / f"out-{n}").read_text()[-2000:])

    def test_processes_on_one_folder_keep_each_others_changes(self):
        work = self.root / "w"
        work.mkdir()
        files = {n: [work / f"p{n}-{i}.txt" for i in range(25)] for n in range(4)}
        for paths in files.values():
            for path in paths:
                path.write_text("x")
        history = [[{"cmd": "history_record", "args": {"paths": [str(path)]}} for path in paths]
                   for paths in files.values()]
        # Each process flips one setting of its own many times and leaves it false.
        setters = {"set_auto_reveal": "autoReveal", "set_drag_enabled": "dragEnabled",
                   "set_update_check_enabled": "updateCheckEnabled", "set_share_enabled": "shareEnabled"}
        settings = [[{"cmd": cmd, "args": {"enabled": i % 2 == 0}} for i in range(30)] for cmd in setters]
        self.run_at_once(history + settings)

        recorded = json.loads((self.config / "history.json").read_text())
        self.assertEqual(sorted(entry["path"] for entry in recorded),
                         sorted(str(path) for paths in files.values() for path in paths))
        stored = json.loads((self.config / "settings.json").read_text())
        for key in setters.values():
            self.assertIs(stored[key], False, key)

    def test_temporary_files_of_killed_saves_go_when_the_folder_is_next_loaded(self):
        stale = ["settings.0b7e4f0c-4c9e-4a8f-9d0e-2f6a1b3c5d7e.tmp",
                 ".history.json.kelto-0b7e4f0c4c9e4a8f9d0e2f6a1b3c5d7e.tmp",
                 ".settings.json.kelto-0b7e4f0c4c9e4a8f9d0e2f6a1b3c5d7e.tmp"]
        kept = ["settings.json.bad", "notes.tmp", "settings.mine.tmp"]
        for loads in ({"cmd": "get_app_settings"}, {"cmd": "history_list"},
                      {"cmd": "set_auto_reveal", "args": {"enabled": False}}):
            with self.subTest(loads["cmd"]):
                for name in stale + kept:
                    (self.config / name).write_text("half")
                _, answer = self.command(loads["cmd"], loads.get("args"))
                self.assertIn("reply", answer)
                names = sorted(p.name for p in self.config.iterdir())
                for name in stale:
                    self.assertNotIn(name, names)
                for name in kept:
                    self.assertIn(name, names)
