"""The page imports the back end's tables from a module that `kelto-cmd --page-tables` prints:
the committed module must be exactly what the back end prints now."""
import os
import subprocess
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
MODULE = ROOT / "ui" / "src" / "bridge" / "backendTables.ts"


class PageTablesMatchTheBackEnd(unittest.TestCase):
    def test_the_module_is_what_the_back_end_prints(self):
        build = Path(os.environ.get("KELTO_BUILD", ROOT / "build"))
        printed = subprocess.run([str(build / "kelto-cmd"), "--page-tables"], check=True, capture_output=True,
                                 text=True).stdout
        self.assertEqual(MODULE.read_text(encoding="utf-8"), printed,
                         "ui/src/bridge/backendTables.ts is out of date: run `make page-tables`")

    def test_spreadsheets_the_workbook_reader_reads_are_spreadsheets_to_the_page(self):
        text = MODULE.read_text(encoding="utf-8")
        line = next(line for line in text.splitlines() if line.strip().startswith("spreadsheet:"))
        for extension in ("xlsx", "xlsm", "xlam", "xlsb", "xls", "ods"):
            self.assertIn(f'"{extension}"', line)


if __name__ == "__main__":
    unittest.main()
