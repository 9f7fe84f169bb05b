"""The installer that scripts/make-installer makes keeps the hand-off's contract."""
import os
import subprocess
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


class Installer(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="kelto-installer-test-")
        self.root = Path(self.dir.name)
        self.env = dict(os.environ, HOME=str(self.root / "home"), XDG_DATA_HOME=str(self.root / "data"),
                        XDG_CONFIG_HOME=str(self.root / "config"), KELTO_VERSION="0.2.0")
        program = self.root / "kelto"
        program.write_text("#!/bin/sh\necho new kelto\n")
        program.chmod(0o755)
        out = subprocess.run([str(ROOT / "scripts" / "make-installer"), str(program), str(self.root)], env=self.env,
                             check=True, capture_output=True, text=True)
        self.installer = Path(out.stdout.strip())

    def tearDown(self):
        self.dir.cleanup()

    def test_installs_silently_and_records_its_folder(self):
        self.assertEqual(self.installer.name, "Kelto-0.2.0-setup.run")
        subprocess.run([str(self.installer), "/S"], env=self.env, check=True, cwd=self.root)
        folder = self.root / "data" / "kelto"
        self.assertEqual((self.root / "config" / "app.vam.kelto" / "install-directory").read_text(), f"{folder}\n")
        out = subprocess.run([str(folder / "kelto")], check=True, capture_output=True, text=True)
        self.assertEqual(out.stdout, "new kelto\n")
        self.assertEqual(sorted(p.name for p in folder.iterdir()), ["kelto"])

    def test_carries_the_modules_beside_the_program(self):
        for name in ("kelto-interactive.so", "kelto-actions.so"):
            (self.root / name).write_text(name)
        out = subprocess.run([str(ROOT / "scripts" / "make-installer"), str(self.root / "kelto"), str(self.root)],
                             env=self.env, check=True, capture_output=True, text=True)
        subprocess.run([out.stdout.strip(), "/S"], env=self.env, check=True, cwd=self.root)
        folder = self.root / "data" / "kelto"
        self.assertEqual(sorted(p.name for p in folder.iterdir()), ["kelto", "kelto-actions.so", "kelto-interactive.so"])
        self.assertEqual((folder / "kelto-actions.so").read_text(), "kelto-actions.so")

    def test_installs_nothing_without_the_switch(self):
        done = subprocess.run([str(self.installer)], env=self.env, capture_output=True, text=True)
        self.assertEqual(done.returncode, 2)
        self.assertFalse((self.root / "data").exists())


if __name__ == "__main__":
    unittest.main()
