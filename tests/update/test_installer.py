"""The installer that scripts/make-installer makes keeps the hand-off's contract."""
import json
import os
import struct
import subprocess
import tempfile
import unittest
from pathlib import Path

from support.kelto_harness import BUILD

ROOT = Path(__file__).resolve().parents[2]
ICON_SIZES = ("32x32", "128x128", "256x256")


def entry_keys(text):
    """The keys of a desktop entry's [Desktop Entry] group."""
    lines = text.splitlines()
    assert lines[0] == "[Desktop Entry]", lines[0]
    return dict(line.split("=", 1) for line in lines[1:] if line and not line.startswith("#"))


def exec_arguments(value):
    """The argument list of an Exec value, read by the Desktop Entry rules: the key file's string
    escapes first, then the quoting (a backslash inside double quotes takes the next character
    literally) and %% for a percent sign."""
    unescaped, i = "", 0
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value):
            unescaped += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(value[i + 1], "\\" + value[i + 1])
            i += 2
        else:
            unescaped += value[i]
            i += 1
    arguments, current, quoted, i = [], None, False, 0
    while i < len(unescaped):
        c = unescaped[i]
        if quoted and c == "\\":
            current += unescaped[i + 1]
            i += 2
            continue
        if c == '"':
            quoted = not quoted
            current = current or ""
        elif c == " " and not quoted:
            if current is not None:
                arguments.append(current)
            current = None
        elif c == "%":
            assert unescaped[i + 1] == "%", f"a field code in {value}"
            current = (current or "") + "%"
            i += 1
        else:
            current = (current or "") + c
        i += 1
    assert not quoted, f"an open quote in {value}"
    if current is not None:
        arguments.append(current)
    return arguments


def png_size(path):
    data = path.read_bytes()[:24]
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", f"{path} is not a PNG"
    return struct.unpack(">II", data[16:24])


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


class MenuEntryAndIcons(unittest.TestCase):
    """What the installer tells the desktop: the application menu's entry and the icons, in a
    throwaway home."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="kelto-installer-test-")
        self.root = Path(self.dir.name)

    def tearDown(self):
        self.dir.cleanup()

    def installer(self, program, version):
        out = subprocess.run([str(ROOT / "scripts" / "make-installer"), str(program), str(self.root)],
                             env=dict(os.environ, KELTO_VERSION=version), check=True, capture_output=True, text=True)
        return Path(out.stdout.strip())

    def fake_program(self, text):
        folder = self.root / f"program-{len(list(self.root.iterdir()))}"
        folder.mkdir()
        program = folder / "kelto"
        program.write_text(f"#!/bin/sh\necho {text} \"$@\"\n")
        program.chmod(0o755)
        return program

    def install(self, installer, home, data=None):
        env = {key: value for key, value in os.environ.items() if not key.startswith("XDG_")}
        env["HOME"] = str(home)
        if data:
            env["XDG_DATA_HOME"] = str(data)
        return subprocess.run([str(installer), "/S"], env=env, cwd=self.root, capture_output=True, text=True)

    def check_installed(self, data, version_text):
        entry = data / "applications" / "kelto.desktop"
        valid = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True, text=True)
        self.assertEqual((valid.returncode, valid.stdout, valid.stderr), (0, "", ""))
        keys = entry_keys(entry.read_text(encoding="utf-8"))
        self.assertEqual({key: keys.get(key) for key in ("Type", "Name", "Icon", "StartupNotify", "StartupWMClass")},
                         {"Type": "Application", "Name": "Kelto", "Icon": "kelto", "StartupNotify": "true",
                          "StartupWMClass": "Kelto"})
        for key in ("GenericName", "GenericName[zh_CN]", "Comment", "Comment[zh_CN]"):
            self.assertTrue(keys.get(key), key)
        self.assertNotEqual(keys["Comment"], keys["Comment[zh_CN]"])
        self.assertIn("Utility", keys["Categories"].split(";"))
        program = data / "kelto" / "kelto"
        self.assertEqual(exec_arguments(keys["Exec"]), [str(program)])
        ran = subprocess.run(exec_arguments(keys["Exec"]) + ["--check"], capture_output=True, text=True)
        self.assertEqual(ran.stdout, f"{version_text} --check\n")
        for size in ICON_SIZES:
            with self.subTest(size=size):
                icons = data / "icons" / "hicolor" / size / "apps"
                self.assertEqual([path.name for path in icons.iterdir()], ["kelto.png"])
                self.assertEqual(png_size(icons / "kelto.png"), tuple(int(n) for n in size.split("x")))
        return keys

    def test_entry_and_icons_land_in_the_data_folder_whatever_its_name(self):
        installer = self.installer(self.fake_program("kelto"), "0.2.0")
        homes = [
            ("the default data folder", "plain home", None),
            ("XDG_DATA_HOME", "home", "data"),
            # Every character that the Exec quoting must escape, and a non-ASCII name.
            ("quoting", 'home "q" $v `c` %p \\b', "数据 $x %y"),
        ]
        for name, home, data in homes:
            with self.subTest(home=name):
                home = self.root / home
                data_folder = self.root / data if data else home / ".local" / "share"
                done = self.install(installer, home, self.root / data if data else None)
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                self.check_installed(data_folder, "kelto")

    def test_a_newer_version_replaces_the_entry_and_the_icons(self):
        home = self.root / "home"
        data = home / ".local" / "share"
        self.assertEqual(self.install(self.installer(self.fake_program("old"), "0.2.0"), home).returncode, 0)
        old = (data / "applications" / "kelto.desktop").read_text()
        self.assertEqual(self.install(self.installer(self.fake_program("new"), "0.3.0"), home).returncode, 0)
        self.check_installed(data, "new")
        entries = [path.name for path in (data / "applications").iterdir() if path.name.endswith(".desktop")]
        self.assertEqual(entries, ["kelto.desktop"])
        self.assertEqual((data / "applications" / "kelto.desktop").read_text(), old)
        # Nothing left beside them: no unpacked or half-written file.
        self.assertEqual(sorted(path.name for path in (data / "kelto").iterdir()), ["kelto"])
        self.assertEqual(sorted(path.name for path in (data / "applications").iterdir()),
                         sorted(["kelto.desktop"] + (["mimeinfo.cache"] if (data / "applications" / "mimeinfo.cache").exists() else [])))

    def test_a_folder_name_no_entry_can_hold_installs_the_program_without_an_entry(self):
        home = self.root / "home"
        data = self.root / "line\nbreak"
        done = self.install(self.installer(self.fake_program("kelto"), "0.2.0"), home, data)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("no menu entry", done.stderr)
        self.assertFalse((data / "applications" / "kelto.desktop").exists())
        self.assertTrue((data / "kelto" / "kelto").exists())

    @unittest.skipUnless((BUILD / "kelto-actions.so").exists(), "needs the built program")
    def test_the_entry_starts_the_installed_program(self):
        home = self.root / "home"
        done = self.install(self.installer(BUILD.resolve() / "kelto", "0.2.0"), home)
        self.assertEqual(done.returncode, 0, done.stderr)
        keys = entry_keys((home / ".local" / "share" / "applications" / "kelto.desktop").read_text())
        picture = self.root / "wide.png"
        subprocess.run(["convert", "-size", "6x2", "xc:#c04020", str(picture)], check=True)
        request, report = self.root / "request.json", self.root / "report.json"
        request.write_text(json.dumps({"action": "rotate", "paths": [str(picture)], "report": str(report)}))
        env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["HOME"] = str(home)
        ran = subprocess.run(exec_arguments(keys["Exec"]) + ["--headless-action", str(request)], env=env,
                             capture_output=True, text=True, timeout=120)
        self.assertEqual(ran.returncode, 0, ran.stderr)
        outcome = json.loads(report.read_text())
        self.assertTrue(outcome["ok"], outcome)
        self.assertEqual(png_size(Path(outcome["outcome"]["outputs"][0])), (2, 6))


if __name__ == "__main__":
    unittest.main()
