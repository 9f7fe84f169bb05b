import json
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kelto_harness import BUILD, HomeTestCase  # noqa: E402
from pdf_maker import write_pdf  # noqa: E402


def pdf_info(path):
    out = subprocess.run(["pdfinfo", str(path)], check=True, capture_output=True, text=True).stdout
    return dict(line.split(":", 1) for line in out.splitlines() if ":" in line)


def pages(path):
    return int(pdf_info(path)["Pages"].strip())


def make_image(path, width, height):
    subprocess.run(["convert", "-size", f"{width}x{height}", "xc:teal", str(path)], check=True)


class PdfActions(HomeTestCase):
    def setUp(self):
        super().setUp()
        self.work = self.root / "w"
        self.work.mkdir()

    def headless(self, action, paths, target=None):
        report = self.root / "report.json"
        request = self.root / "request.json"
        request.write_text(json.dumps({"action": action, "paths": [str(p) for p in paths], "target": target,
                                       "report": str(report)}))
        done = subprocess.run([str(BUILD / "kelto"), "--headless-action", str(request)], capture_output=True,
                              text=True, env=self.env, timeout=120)
        self.assertIn(done.returncode, (0, 1), done.stderr)
        return json.loads(report.read_text())

    def test_merge_of_pdfs_and_of_images(self):
        write_pdf(self.work / "two.pdf", ["one", "two"])
        write_pdf(self.work / "three.pdf", ["a", "b", "c"])
        first = self.headless("merge", [self.work / "two.pdf", self.work / "three.pdf"])
        self.assertEqual(first["outcome"]["message"], "outcomeMergedPdfs")
        merged = Path(first["outcome"]["outputs"][0])
        self.assertEqual(merged.name, "two (merged).pdf")
        self.assertEqual(pages(merged), 5)
        self.assertTrue(merged.read_bytes().startswith(b"%PDF-1.5"))
        text = subprocess.run(["pdftotext", str(merged), "-"], check=True, capture_output=True, text=True).stdout
        self.assertLess(text.index("two"), text.index("a"))
        again = self.headless("merge", [self.work / "two.pdf", self.work / "three.pdf"])
        self.assertEqual(Path(again["outcome"]["outputs"][0]).name, "two (merged) 2.pdf")

        make_image(self.work / "p.png", 600, 300)
        make_image(self.work / "q.jpg", 300, 600)
        for paths in ([self.work / "two.pdf"], [self.work / "two.pdf", self.work / "three.pdf", self.work / "p.png"]):
            with self.subTest(paths=[p.name for p in paths]):
                self.assertEqual(self.headless("merge", paths)["error"], "errMergeKinds")
        images = self.headless("merge", [self.work / "p.png", self.work / "q.jpg"])
        self.assertEqual(images["outcome"]["message"], "outcomeImagesToPdf")
        pdf = Path(images["outcome"]["outputs"][0])
        self.assertEqual(pdf.name, "p (images).pdf")
        info = pdf_info(pdf)
        self.assertEqual(int(info["Pages"]), 2)
        self.assertEqual(info["Title"].strip(), "Kelto images")
        # 600 x 300 pixels at 300 dpi: 144 x 72 points.
        self.assertIn("144 x 72 pts", info["Page size"])

    def test_split_writes_one_file_per_page_in_a_new_folder(self):
        write_pdf(self.work / "three.pdf", ["a", "b", "c"])
        report = self.headless("split", [self.work / "three.pdf"])
        self.assertEqual(report["outcome"]["message"], "outcomePdfPages")
        folder = self.work / "three pages"
        expected = [str(folder / f"Page {n:03}.pdf") for n in (1, 2, 3)]
        self.assertEqual(report["outcome"]["outputs"], expected)
        self.assertEqual([pages(p) for p in expected], [1, 1, 1])
        again = self.headless("split", [self.work / "three.pdf"])
        self.assertEqual(Path(again["outcome"]["outputs"][0]).parent.name, "three pages 2")

    def test_text_of_pdfs_among_other_files(self):
        html = self.work / "page.html"
        html.write_text("<html><meta charset='utf-8'><body><p>Hello Kelto</p><p>你好世界</p></body></html>",
                        encoding="utf-8")
        subprocess.run(["wkhtmltopdf", "-q", str(html), str(self.work / "three.pdf")], check=True,
                       env=dict(self.env, QT_QPA_PLATFORM="offscreen"))
        make_image(self.work / "p.png", 10, 10)
        report = self.headless("text", [self.work / "three.pdf", self.work / "p.png"])
        self.assertEqual(report["outcome"]["message"], "outcomePdfText")
        out = Path(report["outcome"]["outputs"][0])
        self.assertEqual(out.name, "three (text).txt")
        text = out.read_text(encoding="utf-8")
        self.assertIn("Hello Kelto", text)
        self.assertIn("你好世界", text)
        self.assertEqual(self.headless("text", [self.work / "p.png"])["error"], "errTextPdf")

    def test_convert_of_pdfs_to_text_and_images_to_pdf(self):
        write_pdf(self.work / "doc.pdf", ["words here"])
        make_image(self.work / "p.png", 30, 20)
        md = self.headless("convert", [self.work / "doc.pdf"], "md")
        self.assertEqual(Path(md["outcome"]["outputs"][0]).name, "doc (text).md")
        self.assertEqual(self.headless("convert", [self.work / "doc.pdf"], "MD")["error"], "errPdfTarget")
        self.assertEqual(self.headless("convert", [self.work / "doc.pdf"])["error"], "errPdfTarget")
        one = self.headless("convert", [self.work / "p.png"], "PDF")
        self.assertEqual(one["outcome"]["message"], "outcomeSaved")
        self.assertEqual(pages(one["outcome"]["outputs"][0]), 1)


if __name__ == "__main__":
    import unittest
    unittest.main()
