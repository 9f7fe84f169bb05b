import json
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "support"))
from kelto_harness import BUILD, HomeTestCase  # noqa: E402

# The Markdown of the sample workbook that spreadsheet_fixtures writes in every format.
SAMPLE = ("## Data\n\n"
          "| Name | Value | Flag |\n"
          "| --- | --- | --- |\n"
          "| a\\|b | 2.5 | true |\n"
          "| Bold plain | -7 | #DIV/0! |\n"
          "| x=1 |  |  |\n"
          "| 0.1 | 1000000000000000000000 | false |\n"
          "| 12 | 13 | #N/A |\n"
          "\n"
          "## Empty\n\n_Empty sheet_\n\n"
          "## Hidden\n\n| secret |\n| --- |\n\n")


class SpreadsheetActions(HomeTestCase):
    def setUp(self):
        super().setUp()
        self.work = self.root / "w"
        self.work.mkdir()

    def headless(self, paths, target=None, output_dir=None):
        report = self.root / "report.json"
        request = self.root / "request.json"
        request.write_text(json.dumps({"action": "convert", "paths": [str(p) for p in paths], "target": target,
                                       "outputDir": output_dir, "report": str(report)}))
        done = subprocess.run([str(BUILD / "kelto"), "--headless-action", str(request)], capture_output=True,
                              text=True, env=self.env, timeout=120)
        self.assertIn(done.returncode, (0, 1), done.stderr)
        return json.loads(report.read_text())

    def workbook(self, name, fmt):
        path = self.work / name
        subprocess.run([str(BUILD / "spreadsheet_fixtures"), fmt, str(path)], check=True)
        return path

    def output(self, report):
        self.assertTrue(report["ok"], report)
        self.assertEqual(report["outcome"]["message"], "outcomeSaved")
        return Path(report["outcome"]["outputs"][0])

    def temporaries(self):
        return [p for p in (self.root / "tmp").rglob("kelto-spreadsheet-*")]

    def test_csv_becomes_its_markdown_byte_for_byte(self):
        (self.work / "t.csv").write_bytes(b"\xef\xbb\xbfa,b\r\n\r\n\"1,5\",\"say \"\"x\"\"\"\r\n,\r\n")
        out = self.output(self.headless([self.work / "t.csv"]))
        self.assertEqual(out, self.work / "t (markdown).md")
        self.assertEqual(out.read_bytes(), b"| a | b |\n| --- | --- |\n| 1,5 | say \"x\" |\n|  |  |\n")
        again = self.output(self.headless([self.work / "t.csv"], "md"))
        self.assertEqual(again.name, "t (markdown) 2.md")

    def test_every_workbook_format_of_the_same_cells_gives_the_same_markdown(self):
        for fmt, name in (("xlsx", "t.xlsx"), ("ods", "t.ods"), ("xls", "t.xls"), ("xlsb", "t.xlsb"),
                          ("xlsx", "m.xlsm"), ("xlsx", "a.xlam"), ("xlsx", "Caps.XLSX")):
            with self.subTest(name):
                source = self.workbook(name, fmt)
                folder = self.root / "out" / name
                out = self.output(self.headless([source], None, str(folder)))
                self.assertEqual(out, folder / f"{source.stem} (markdown).md")
                self.assertEqual(out.read_text(), SAMPLE)

    def test_other_targets_are_refused(self):
        source = self.workbook("t.xlsx", "xlsx")
        report = self.headless([source], "html")
        self.assertFalse(report["ok"])
        self.assertEqual(report["error"], "Spreadsheets convert to Markdown or PDF, not html.")
        self.assertEqual(sorted(p.name for p in self.work.iterdir()), ["t.xlsx"])

    def test_text_named_xlsx_cannot_be_read(self):
        (self.work / "t.xlsx").write_text("not a workbook\n")
        report = self.headless([self.work / "t.xlsx"])
        self.assertEqual(report["error"], "Could not read spreadsheet: Cannot detect file format")

    def test_numbers_files_are_refused(self):
        (self.work / "plan.numbers").write_bytes(b"PK\x03\x04")
        report = self.headless([self.work / "plan.numbers"], "md")
        self.assertEqual(report["error"], "Numbers files are not supported directly. Export as XLSX or CSV first.")
    def test_pdf_goes_through_the_engine_and_leaves_no_temporary(self):
        source = self.workbook("t.xlsx", "xlsx")
        out = self.output(self.headless([source], "pdf"))
        self.assertEqual(out, self.work / "t.pdf")
        self.assertTrue(out.read_bytes().startswith(b"%PDF"))
        text = subprocess.run(["pdftotext", str(out), "-"], check=True, capture_output=True, text=True).stdout
        for word in ("Data", "Bold plain", "Empty sheet", "secret"):
            self.assertIn(word, text)
        self.assertEqual(sorted(p.name for p in self.work.iterdir()), ["t.pdf", "t.xlsx"])
        self.assertEqual(self.temporaries(), [])
