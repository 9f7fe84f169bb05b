import base64
import struct
import sys
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kelto_harness import HomeTestCase  # noqa: E402

KEYS = ["path", "name", "extension", "kind", "size", "modified", "preview", "width", "height"]


def png_bytes(width, height, rgb=(200, 30, 30)):
    """A plain 8-bit RGB PNG."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    row = b"\0" + bytes(rgb) * width
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


def png_size(data_url):
    prefix = "data:image/png;base64,"
    assert data_url.startswith(prefix), data_url[:40]
    data = base64.b64decode(data_url[len(prefix):], validate=True)
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    return struct.unpack(">II", data[16:24])


class InspectFiles(HomeTestCase):
    def test_an_image_a_readme_and_paths_that_are_left_out(self):
        pics = self.home / "Pics"
        pics.mkdir()
        photo = pics / "Holiday.PNG"
        photo.write_bytes(png_bytes(100, 50))
        readme = pics / "README"
        readme.write_text("hello")
        events, answer = self.command("inspect_files", {"paths": [str(photo), str(pics), str(pics / "gone.jpg"),
                                                                  str(readme)]})
        self.assertEqual(events, [])
        image, text = answer["reply"]
        self.assertEqual(list(image), KEYS)
        self.assertEqual(list(text), KEYS)
        self.assertEqual({k: image[k] for k in ("path", "name", "extension", "kind", "size", "width", "height")},
                         {"path": str(photo), "name": "Holiday.PNG", "extension": "png", "kind": "image",
                          "size": photo.stat().st_size, "width": 100, "height": 50})
        self.assertEqual(image["modified"], int(photo.stat().st_mtime))
        self.assertEqual(png_size(image["preview"]), (520, 260))
        self.assertEqual(text, {"path": str(readme), "name": "README", "extension": "", "kind": "other", "size": 5,
                                "modified": int(readme.stat().st_mtime), "preview": None, "width": None,
                                "height": None})

    def test_several_inspections_at_once(self):
        paths = []
        for i in range(1, 7):
            path = self.home / f"p{i}.png"
            path.write_bytes(png_bytes(10 * i, 10))
            paths.append(str(path))
        out = self.commands([{"cmd": "inspect_files", "args": {"paths": paths[i:]}} for i in range(3)])
        self.assertEqual(sorted(line["index"] for line in out), [0, 1, 2])
        for line in out:
            widths = [info["width"] for info in line["reply"]]
            self.assertEqual(widths, [10 * i for i in range(1 + line["index"], 7)])

    def test_the_paths_argument_is_required_and_typed(self):
        _, missing = self.command("inspect_files", {})
        self.assertEqual(missing, {"error": "invalid args `paths` for command `inspect_files`: "
                                            "command inspect_files missing required key paths"})
        _, wrong = self.command("inspect_files", {"paths": "a.png"})
        self.assertTrue(wrong["error"].startswith("invalid args `paths` for command `inspect_files`: invalid type"),
                        wrong)


if __name__ == "__main__":
    import unittest
    unittest.main()
