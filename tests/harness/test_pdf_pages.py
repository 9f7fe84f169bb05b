import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kelto_harness import HomeTestCase  # noqa: E402
from pdf_maker import write_pdf  # noqa: E402


class OcrPageFolders(HomeTestCase):
    def captures(self):
        return self.home / ".local" / "share" / "app.vam.kelto" / "captures"

    def test_render_then_cleanup(self):
        pdf = write_pdf(self.home / "three.pdf", ["one", "two", "three"])
        _, answer = self.command("render_pdf_pages", {"path": str(pdf)})
        pages = answer["reply"]
        self.assertEqual([Path(p).name for p in pages], ["Page 001.png", "Page 002.png", "Page 003.png"])
        folder = Path(pages[0]).parent
        self.assertEqual(folder.parent, self.captures())
        self.assertRegex(folder.name, r"^ocr-\d{8}-\d{6}-\d{3}$")
        for page in pages:
            self.assertEqual(Path(page).read_bytes()[:8], b"\x89PNG\r\n\x1a\n")

        _, answer = self.command("cleanup_pdf_pages", {"paths": pages})
        self.assertEqual(answer, {"reply": None})
        self.assertFalse(folder.exists())
        _, answer = self.command("cleanup_pdf_pages", {"paths": pages})
        self.assertEqual(answer, {"reply": None})

    def test_cleanup_leaves_other_folders_alone(self):
        self.command("render_pdf_pages", {"path": str(write_pdf(self.home / "one.pdf", ["one"]))})
        outside = self.home / "ocr-1"
        wrong_name = self.captures() / "OCR-1"
        for folder in (outside, wrong_name):
            folder.mkdir(parents=True)
            (folder / "Page 001.png").write_bytes(b"page")
        _, answer = self.command("cleanup_pdf_pages", {"paths": [str(outside / "Page 001.png"),
                                                                 str(wrong_name / "Page 001.png")]})
        self.assertEqual(answer, {"reply": None})
        self.assertTrue((outside / "Page 001.png").exists())
        self.assertTrue((wrong_name / "Page 001.png").exists())

    def test_failures_are_the_replies(self):
        fake = self.home / "fake.pdf"
        fake.write_text("not a pdf")
        _, answer = self.command("render_pdf_pages", {"path": str(fake)})
        self.assertEqual(answer, {"error": "PDF page rendering failed."})
        _, answer = self.command("render_pdf_pages", {})
        self.assertEqual(answer["error"],
                         "invalid args `path` for command `render_pdf_pages`: "
                         "command render_pdf_pages missing required key path")
        _, answer = self.command("cleanup_pdf_pages", {"paths": "Page 001.png"})
        self.assertTrue(re.match(r"invalid args `paths` for command `cleanup_pdf_pages`: ", answer["error"]), answer)
