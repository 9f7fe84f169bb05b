import json
import re
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kelto_harness import BUILD, HomeTestCase  # noqa: E402
from pdf_maker import write_pdf  # noqa: E402

PDF_ENGINES = ["xelatex", "lualatex", "pdflatex", "tectonic", "typst", "weasyprint", "wkhtmltopdf"]

HEAD = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
        'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:spTree>')
TAIL = "</p:spTree></p:cSld></p:sld>"


def paragraph(text):
    return f"<p:sp><p:txBody><a:p><a:r><a:t>{text}</a:t></a:r></a:p></p:txBody></p:sp>"


def cell(text, attributes=""):
    return f"<a:tc{attributes}><a:txBody><a:p><a:r><a:t>{text}</a:t></a:r></a:p></a:txBody></a:tc>"


def write_deck(path):
    """Three slides: a paragraph with an entity, a table with a merged cell and an empty row, an empty slide."""
    span, merged = ' gridSpan="2"', ' hMerge="1"'
    table = ("<p:graphicFrame><a:graphic><a:graphicData><a:tbl>"
             f"<a:tr>{cell('Quarter plan', span)}{cell('', merged)}</a:tr>"
             f"<a:tr>{cell(' ')}{cell('')}</a:tr>"
             f"<a:tr>{cell('Q1')}{cell('Done')}</a:tr>"
             "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as deck:
        deck.writestr("[Content_Types].xml", "<Types/>")
        deck.writestr("ppt/presentation.xml", "<p:presentation/>")
        deck.writestr("ppt/slides/slide1.xml", HEAD + paragraph("R&amp;D | review") + TAIL)
        deck.writestr("ppt/slides/_rels/slide1.xml.rels", "<Relationships/>")
        deck.writestr("ppt/slides/slide2.xml", HEAD + paragraph("Plan") + table + TAIL)
        deck.writestr("ppt/slides/slide3.xml", HEAD + TAIL)


DECK_MARKDOWN = ("## Slide 1\n\nR&D \\| review\n\n"
                 "## Slide 2\n\nPlan\n\n| Quarter plan |  |\n| --- | --- |\n| Q1 | Done |\n\n"
                 "## Slide 3\n\n_No text on this slide._\n\n")


def run(args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs).stdout


def words(text):
    return " ".join(text.split())


class DocumentActions(HomeTestCase):
    def setUp(self):
        super().setUp()
        self.work = self.root / "w"
        self.work.mkdir()

    def headless(self, paths, target, wrap=None):
        report = self.root / "report.json"
        request = self.root / "request.json"
        request.write_text(json.dumps({"action": "convert", "paths": [str(p) for p in paths], "target": target,
                                       "report": str(report)}))
        command = [str(BUILD / "kelto"), "--headless-action", str(request)]
        done = subprocess.run(wrap(command) if wrap else command, capture_output=True, text=True, env=self.env,
                              timeout=180)
        self.assertIn(done.returncode, (0, 1), done.stderr)
        return json.loads(report.read_text())

    def output(self, paths, target):
        report = self.headless(paths, target)
        self.assertTrue(report["ok"], report)
        return Path(report["outcome"]["outputs"][0])

    def error(self, paths, target, wrap=None):
        report = self.headless(paths, target, wrap)
        self.assertFalse(report["ok"], report)
        return report["error"]

    def assert_no_temporaries(self):
        for folder in (self.root / "tmp", self.work):
            left = [p for p in folder.rglob("*") if p.name.startswith(("kelto-pdf", ".kelto"))]
            self.assertEqual(left, [])

    def hidden(self, programs):
        """Runs a command in a private mount namespace where `programs` are covered by an empty,
        non-executable file, so that the tool locator finds none of them."""
        if shutil.which("unshare") is None or subprocess.run(["unshare", "-m", "true"]).returncode != 0:
            self.skipTest("no private mount namespaces here")
        empty = self.root / "not-a-program"
        empty.write_text("")
        empty.chmod(0o644)
        mounts = [f"mount --bind '{empty}' '{path}'" for path in map(shutil.which, programs) if path]

        def wrap(command):
            script = " && ".join(mounts + ['exec "$@"'])
            return ["unshare", "-m", "sh", "-c", script, "sh"] + command
        return wrap

    def test_markdown_to_every_target(self):
        notes = self.work / "notes.md"
        notes.write_text("# Notes\n\nSome *text* here, 你好.\n")
        html = self.output([notes], "html")
        self.assertEqual(html.name, "notes.html")
        page = html.read_text()
        self.assertTrue(page.startswith("<!DOCTYPE html>"))
        self.assertIn("<title>notes</title>", page)
        gfm = self.output([notes], "MD")
        self.assertEqual(gfm.name, "notes 2.md")
        self.assertIn("Some *text* here", gfm.read_text())
        self.assertEqual(words(self.output([notes], "txt").read_text()), "Notes Some text here, 你好.")
        self.assertTrue(self.output([notes], "rtf").read_text().startswith("{\\rtf1"))
        docx = self.output([notes], "docx")
        self.assertEqual(docx.name, "notes.docx")
        self.assertIn("Some text here", run(["pandoc", "-t", "plain", str(docx)]))
        pdf = self.output([notes], "pdf")
        self.assertEqual(pdf.name, "notes.pdf")
        self.assertIn("Some text here", run(["pdftotext", str(pdf), "-"]))
        self.assert_no_temporaries()

    def test_refusals_and_missing_programs(self):
        notes = self.work / "notes.md"
        notes.write_text("# Notes\n")
        (self.work / "letter.pages").write_bytes(b"PK")
        self.assertEqual(self.error([notes], "odt"), "Unsupported document format: odt")
        self.assertEqual(self.error([self.work / "letter.pages"], "docx"),
                         "Pages files are not supported directly. Export as DOCX first.")
        self.assertEqual(self.error([notes], "html", self.hidden(["pandoc"])),
                         "Document conversion needs pandoc. Install it from Settings > Runtime Components or add it "
                         "to your PATH.")
        self.assertEqual(self.error([notes], "pdf", self.hidden(["pandoc"] + PDF_ENGINES)),
                         "PDF output needs a Pandoc PDF engine. Install Typst from Settings > Runtime Components or "
                         "add a supported engine to your PATH.")
        self.assertEqual(sorted(p.name for p in self.work.iterdir()), ["letter.pages", "notes.md"])

    def test_presentation_to_markdown_and_pdf(self):
        write_deck(self.work / "plan.pptx")
        markdown = self.output([self.work / "plan.pptx"], "md")
        self.assertEqual(markdown.name, "plan (markdown).md")
        self.assertEqual(markdown.read_text(), DECK_MARKDOWN)
        pdf = self.output([self.work / "plan.pptx"], "pdf")
        self.assertEqual(pdf.name, "plan.pdf")
        self.assertIn("Quarter plan", run(["pdftotext", str(pdf), "-"]))
        shutil.copy(self.work / "plan.pptx", self.work / "old.PPT")
        self.assertEqual(self.error([self.work / "old.PPT"], "md"), "Save the presentation as PPTX before converting it.")
        self.assert_no_temporaries()

    def test_scanned_pdf_becomes_a_word_document_of_page_images(self):
        for name, colour in (("a.png", "teal"), ("b.png", "orange")):
            subprocess.run(["convert", "-size", "850x1100", f"xc:{colour}", str(self.work / name)], check=True)
        scan = self.work / "scan.pdf"
        subprocess.run(["img2pdf", "--pagesize", "Letter", "-o", str(scan), str(self.work / "a.png"),
                        str(self.work / "b.png")], check=True)
        docx = self.output([scan], "docx")
        self.assertEqual(docx.name, "scan.docx")
        with zipfile.ZipFile(docx) as package:
            self.assertIsNone(package.testzip())
            infos = package.infolist()
            self.assertEqual([i.filename for i in infos],
                             ["[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/_rels/document.xml.rels",
                              "docProps/core.xml", "docProps/app.xml", "word/media/page-001.jpg",
                              "word/media/page-002.jpg"])
            for info in infos:
                self.assertEqual(info.date_time, (1980, 1, 1, 0, 0, 0), info.filename)
                self.assertEqual(info.compress_type, zipfile.ZIP_DEFLATED, info.filename)
                self.assertEqual(info.external_attr >> 16, 0o100644, info.filename)
                self.assertEqual(info.extra, b"", info.filename)
            (self.work / "page.jpg").write_bytes(package.read("word/media/page-001.jpg"))
            document = package.read("word/document.xml").decode()
        width, height = map(int, run(["identify", "-format", "%w %h", str(self.work / "page.jpg")]).split())
        self.assertEqual(max(width, height), 1800)
        # Page size and extents by the rules of the writer, from the first page's pixels.
        page_w, page_h = 11906, int(11906 * height / width + 0.5)
        scale = min(page_w / width, (page_h - 4) / height)
        cx, cy = int(width * scale) * 635, int(height * scale) * 635
        self.assertIn(f'<w:pgSz w:w="{page_w}" w:h="{page_h}" w:orient="portrait"/>', document)
        self.assertEqual(document.count(f'<wp:extent cx="{cx}" cy="{cy}"/>'), 2)
        self.assertEqual(document.count('<w:type w:val="nextPage"/>'), 1)
        self.assertEqual(run(["pandoc", "-t", "markdown", str(docx)]).count("media/page-00"), 2)
        run(["pandoc", str(docx), "-o", str(self.work / "round trip.docx")])
        self.assertTrue(zipfile.is_zipfile(self.work / "round trip.docx"))
        self.assertEqual(self.output([scan], "docx").name, "scan 2.docx")
        self.assert_no_temporaries()

    def test_text_pdf_becomes_a_word_document_of_its_text(self):
        write_pdf(self.work / "letter.pdf", ["Dear reader", "Kind regards"])
        docx = self.output([self.work / "letter.pdf"], "docx")
        self.assertEqual(docx.name, "letter.docx")
        self.assertEqual(words(run(["pandoc", "-t", "plain", str(docx)])),
                         words(run(["pdftotext", str(self.work / "letter.pdf"), "-"])))
        self.assert_no_temporaries()
