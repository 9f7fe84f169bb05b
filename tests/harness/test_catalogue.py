"""The page's command catalogue and the back end's command table name the same commands."""
import os
import re
import subprocess
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
CATALOGUE = ROOT / "ui" / "src" / "bridge" / "catalogue.ts"

# Commands the page already calls that no area answers yet; each issue that builds one removes it
# here, and the test fails until it does.
NOT_YET_ANSWERED = set()


def catalogue_names():
    text = CATALOGUE.read_text(encoding="utf-8")
    names = set()
    for block in re.findall(r"export const \w*[cC]ommandNames = \[(.*?)\] as const", text, re.S):
        names.update(re.findall(r'"([a-z0-9_]+)"', block))
    return names


def backend_names():
    build = Path(os.environ.get("KELTO_BUILD", ROOT / "build"))
    out = subprocess.run([str(build / "kelto-cmd"), "--list-commands"], check=True, capture_output=True, text=True)
    return set(out.stdout.split())


class CatalogueMatchesTheCommandTable(unittest.TestCase):
    def test_every_backend_command_is_in_the_catalogue(self):
        self.assertEqual(backend_names() - catalogue_names(), set())

    def test_every_catalogue_command_is_answered_or_known_to_be_missing(self):
        catalogue, backend = catalogue_names(), backend_names()
        self.assertEqual(catalogue - backend - NOT_YET_ANSWERED, set())
        self.assertEqual(NOT_YET_ANSWERED & backend, set(), "answered now: remove from NOT_YET_ANSWERED")
        self.assertEqual(NOT_YET_ANSWERED - catalogue, set(), "not in the catalogue")


if __name__ == "__main__":
    unittest.main()
