import base64
import json
import struct
import sys
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kelto_harness import HomeTestCase  # noqa: E402


def grey_png(width, height):
    """An all-black 8-bit grey PNG, small however large the picture."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = (b"\x00" + bytes(width)) * height
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


class EditorFileCommands(HomeTestCase):
    def test_reads_images_and_text(self):
        small = self.root / "small.png"
        small.write_bytes(grey_png(3, 2))
        wide = self.root / "wide.png"
        wide.write_bytes(grey_png(8000, 5001))
        broken = self.root / "broken.txt"
        broken.write_bytes(b"abc\xffdef")
        out = self.commands({"cmd": "read_image_data", "args": {"path": str(small)}},
                            {"cmd": "read_image_data", "args": {"path": str(wide)}},
                            {"cmd": "read_text_file", "args": {"path": str(broken)}},
                            {"cmd": "read_text_file", "args": {}})
        self.assertEqual(out[0], {"reply": "data:image/png;base64," + base64.b64encode(grey_png(3, 2)).decode()})
        self.assertEqual(out[1], {"error": "errImageTooLarge"})
        self.assertEqual(out[2], {"error": "invalid utf-8 sequence of 1 bytes from index 3"})
        self.assertEqual(out[3], {"error": "invalid args `path` for command `read_text_file`: "
                                           "command read_text_file missing required key path"})

    def test_saves_text_under_fresh_names_and_records_them(self):
        source = self.root / "page.png"
        call = {"cmd": "save_text_near", "args": {"source": str(source), "text": "seen text", "suffix": None}}
        out = self.commands(call, call)
        replies = [line["reply"] for line in out if "reply" in line]
        self.assertEqual(replies, [str(self.root / "page (OCR).txt"), str(self.root / "page (OCR) 2.txt")])
        self.assertEqual((self.root / "page (OCR).txt").read_text(), "seen text")
        history = [line for line in out if line.get("event") == "history://changed"]
        self.assertEqual(len(history), 2, out)

    def test_saves_image_data_as_png(self):
        payload = base64.b64encode(grey_png(4, 4)).decode()
        source = self.root / "holiday.jpg"
        out = self.commands(
            {"cmd": "save_image_data", "args": {"source": str(source), "dataUrl": "data:image/jpeg;base64," + payload}},
            {"cmd": "save_image_data", "args": {"source": str(source),
                                                "dataUrl": "data:," + payload[:8] + "\n" + payload[8:]}})
        answers = [line for line in out if "reply" in line or "error" in line]
        self.assertEqual(answers, [{"reply": str(self.root / "holiday (annotated).png")},
                                   {"error": "Invalid image data: Invalid symbol 10, offset 8."}])
        self.assertEqual((self.root / "holiday (annotated).png").read_bytes()[:8], b"\x89PNG\r\n\x1a\n")

    def test_custom_folder_failure_comes_first(self):
        blocker = self.root / "file"
        blocker.write_text("not a folder")
        config = self.home / ".config" / "app.vam.kelto"
        config.mkdir(parents=True)
        (config / "settings.json").write_text(json.dumps(
            {"fileOutputMode": "custom", "fileOutputDir": str(blocker / "out")}))
        out = self.commands(
            {"cmd": "save_text_near", "args": {"source": str(self.root / "a.png"), "text": "x" * 9_000_000}},
            {"cmd": "save_image_data", "args": {"source": str(self.root / "a.png"), "dataUrl": "no comma"}})
        self.assertEqual(len(out), 2, out)
        for line in out:
            self.assertTrue(line["error"].startswith(
                f"Could not create {blocker / 'out'}. Choose another output folder in Settings. "), line)

    def test_custom_folder_receives_the_saves(self):
        folder = self.root / "results"
        config = self.home / ".config" / "app.vam.kelto"
        config.mkdir(parents=True)
        (config / "settings.json").write_text(json.dumps({"fileOutputMode": "custom", "fileOutputDir": str(folder)}))
        _, answer = self.command("save_text_near", {"source": str(self.root / "scan.pdf"), "text": ""})
        self.assertEqual(answer, {"reply": str(folder / "scan (OCR).txt")})
        self.assertEqual((folder / "scan (OCR).txt").read_bytes(), b"")


if __name__ == "__main__":
    import unittest
    unittest.main()
