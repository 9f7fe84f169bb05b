import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kelto_harness import HomeTestCase  # noqa: E402

IDS = ["native-pdf", "office-parser", "pdf-to-word", "document-pdf", "pdf-engine", "pandoc", "native-image",
       "pdf-render", "image-backend", "media", "ocr", "screen-capture"]
KEYS = ["id", "name", "category", "role", "source", "available", "installable", "version", "path", "package"]


class MachineInfoThroughHarness(HomeTestCase):
    def machine_info(self):
        events, answer = self.command("machine_info")
        self.assertEqual(events, [])
        self.assertIn("reply", answer, answer)
        return answer["reply"]

    def test_lists_the_twelve_components_and_finds_the_installed_programs(self):
        info = self.machine_info()
        self.assertEqual(list(info), ["platform", "architecture", "osVersion", "appVersion", "components"])
        self.assertEqual(info["platform"], "Linux")
        self.assertEqual(info["architecture"], os.uname().machine)
        self.assertTrue(info["osVersion"].endswith(" " + os.uname().release), info["osVersion"])
        self.assertEqual([row["id"] for row in info["components"]], IDS)
        for row in info["components"]:
            self.assertEqual(list(row), KEYS)
        rows = {row["id"]: row for row in info["components"]}
        # scripts/install-deps puts these on every machine that builds Kelto.
        for component in ("media", "pdf-render", "pdf-to-word", "image-backend", "pandoc", "pdf-engine",
                          "document-pdf"):
            row = rows[component]
            self.assertTrue(row["available"], row)
            self.assertTrue(Path(row["path"]).is_absolute(), row)
            self.assertTrue(row["version"], row)
        self.assertTrue(rows["pdf-engine"]["name"].startswith("Pandoc PDF engine: "))
        # The package to install by hand, for each row the installer can install.
        packages = {row["id"]: row["package"] for row in info["components"] if row["installable"]}
        self.assertEqual(packages, {"pdf-to-word": "poppler-utils", "pdf-engine": "texlive-xetex", "pandoc": "pandoc",
                                    "pdf-render": "poppler-utils", "image-backend": "imagemagick", "media": "ffmpeg"})
        self.assertTrue(all(row["package"] is None for row in info["components"] if not row["installable"]))

    def test_a_hanging_program_keeps_its_row_without_a_version(self):
        tools = self.root / "tools"
        tools.mkdir()
        ffmpeg = tools / "ffmpeg"
        ffmpeg.write_text("#!/bin/sh\nexec sleep 60\n")
        ffmpeg.chmod(0o755)
        self.env["PATH"] = f"{tools}:{self.env['PATH']}"
        rows = {row["id"]: row for row in self.machine_info()["components"]}
        self.assertEqual(rows["media"]["path"], str(ffmpeg))
        self.assertTrue(rows["media"]["available"])
        self.assertIsNone(rows["media"]["version"])
        self.assertTrue(rows["pandoc"]["version"])

    # Only requests that end before the package manager runs: the installs themselves are tested
    # with fake apt-get and pkexec programs (tests/runtime).
    def test_install_requests_that_install_nothing(self):
        self.assertEqual(self.command("install_runtime_components", {"componentIds": []})[1], {"reply": None})
        # The result code is the text, as before, and travels as the error's code beside it.
        self.assertEqual(self.command("install_runtime_components", {"componentIds": ["nope", "media"]})[1],
                         {"error": "unsupported-runtime-component", "code": "unsupported-runtime-component"})
        answer = self.command("install_runtime_components", {})[1]
        error = answer["error"]
        self.assertTrue(error.startswith("invalid args `componentIds` for command `install_runtime_components`: "),
                        error)
        self.assertNotIn("code", answer)


if __name__ == "__main__":
    import unittest
    unittest.main()
