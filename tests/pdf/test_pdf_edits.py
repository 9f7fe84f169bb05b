import json
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kelto_harness import BUILD, HomeTestCase  # noqa: E402
from pdf_maker import write_pdf  # noqa: E402


def run(*command):
    return subprocess.run([str(c) for c in command], check=True, capture_output=True, text=True, timeout=120).stdout


def page_rotations(path):
    out = run("pdfinfo", "-f", "1", "-l", "999", path)
    return [int(line.split()[-1]) for line in out.splitlines() if line.startswith("Page") and " rot:" in line]


def image_rows(path):
    """pdfimages -list rows as (width, height, colour, encoding)."""
    rows = run("pdfimages", "-list", path).splitlines()[2:]
    return [(int(r.split()[3]), int(r.split()[4]), r.split()[5], r.split()[8]) for r in rows]


def picture_size(path):
    width, height = run("identify", "-format", "%w %h", f"{path}[0]").split()
    return int(width), int(height)


class PdfEdits(HomeTestCase):
    def setUp(self):
        super().setUp()
        self.work = self.root / "w"
        self.work.mkdir()

    def headless(self, action, paths, target=None):
        """Runs one request headless; returns (outcome, None) or (None, error)."""
        report, request = self.root / "report.json", self.root / "request.json"
        request.write_text(json.dumps({"action": action, "paths": [str(p) for p in paths], "target": target,
                                       "outputDir": None, "report": str(report)}))
        done = subprocess.run([str(BUILD / "kelto"), "--headless-action", str(request)], capture_output=True,
                              text=True, env=self.env, timeout=300)
        self.assertIn(done.returncode, (0, 1), done.stderr)
        result = json.loads(report.read_text())
        return (result["outcome"], None) if result["ok"] else (None, result["error"])

    def test_rotate_turns_every_page_a_quarter_also_one_that_inherits(self):
        three = write_pdf(self.work / "three.pdf", ["one", "two", "three"], inherited_rotate=180)
        self.assertEqual(page_rotations(three), [0, 0, 180])
        outcome, _ = self.headless("rotate", [three])
        self.assertEqual(outcome["message"], "outcomeSaved")
        self.assertEqual(outcome["outputs"], [str(self.work / "three (rotated).pdf")])
        self.assertEqual(page_rotations(outcome["outputs"][0]), [90, 90, 270])

    def test_strip_metadata_removes_the_information_and_the_metadata_stream(self):
        three = write_pdf(self.work / "three.pdf", ["one", "two", "three"],
                          info={"Title": "Secret plans", "Author": "Somebody"}, xmp="<x:xmpmeta>Somebody</x:xmpmeta>")
        self.assertIn("Secret plans", run("pdfinfo", three))
        self.assertIn("xmpmeta", run("pdfinfo", "-meta", three))
        outcome, _ = self.headless("stripMetadata", [three])
        clean = self.work / "three (clean).pdf"
        self.assertEqual(outcome["outputs"], [str(clean)])
        self.assertNotIn("Title:", run("pdfinfo", clean))
        self.assertNotIn("Author:", run("pdfinfo", clean))
        self.assertNotIn("xmpmeta", run("pdfinfo", "-meta", clean))
        self.assertNotIn(b"Somebody", clean.read_bytes())
        self.assertEqual(len(page_rotations(clean)), 3)

    def test_compress_shrinks_a_large_photo_once(self):
        png = self.work / "photo.png"
        run("ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=3000x2000:rate=1",
            "-vf", "noise=alls=20:allf=t", "-frames:v", "1", png)
        big = self.work / "big.pdf"
        run("img2pdf", "-o", big, png)
        png.unlink()
        self.assertEqual(image_rows(big), [(3000, 2000, "rgb", "image")])

        outcome, _ = self.headless("compress", [big])
        small = self.work / "big (compressed).pdf"
        self.assertEqual(outcome["outputs"], [str(small)])
        self.assertLess(small.stat().st_size, big.stat().st_size)
        self.assertEqual(image_rows(small), [(1440, 960, "rgb", "jpeg")])

        before = sorted(self.work.iterdir())
        self.assertEqual(self.headless("compress", [small]), (None, "This PDF is already optimized."))
        self.assertEqual(sorted(self.work.iterdir()), before)

    def test_convert_to_page_images(self):
        three = write_pdf(self.work / "three.pdf", ["one", "two", "three"])
        outcome, _ = self.headless("convert", [three], "PNG")
        self.assertEqual(outcome["message"], "outcomePdfPages")
        folder = self.work / "three pages"
        self.assertEqual(outcome["outputs"], [str(folder / f"Page {n:03}.png") for n in (1, 2, 3)])
        for page in outcome["outputs"]:
            self.assertEqual(max(picture_size(page)), 1800)

        for target, folder_name, extension in (("jpg", "three pages 2", "jpg"), ("tif", "three pages 3", "tif"),
                                               ("heic", "three pages 4", "heic")):
            with self.subTest(target):
                outcome, error = self.headless("convert", [three], target)
                self.assertIsNone(error)
                self.assertEqual(outcome["outputs"],
                                 [str(self.work / folder_name / f"Page {n:03}.{extension}") for n in (1, 2, 3)])
                self.assertEqual(sorted(p.name for p in (self.work / folder_name).iterdir()),
                                 [f"Page {n:03}.{extension}" for n in (1, 2, 3)])
        heic = (self.work / "three pages 4" / "Page 001.heic").read_bytes()
        self.assertEqual(heic[4:12], b"ftypheic")

        # WebP is no page format: the PDF goes to the per-file loop, which has no such conversion.
        self.assertEqual(self.headless("convert", [three], "webp"), (None, "errPdfTarget"))


if __name__ == "__main__":
    import unittest
    unittest.main()
