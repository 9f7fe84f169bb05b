"""The editor window in the real program (WebKitGTK): OCR of an opened image with the page's own
engine, and an annotated copy saved with the marks drawn on it."""
import re
import subprocess
from pathlib import Path

from e2e import png
from e2e.desktop import DesktopTestCase, WebDriver, wait_until


SHOTS = Path(__file__).resolve().parents[2] / "ui" / "test-output" / "whole-app"
CJK_FONT = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"


class EditorTest(DesktopTestCase):
    def setUp(self):
        super().setUp()
        self.driver = WebDriver(self, dict(self.env, KELTO_WEBDRIVER="1"))
        self.addCleanup(self.driver.close)
        self.views = self.driver.windows_by_view()
        self.pictures = self.home / "Pictures"
        self.pictures.mkdir(exist_ok=True)

    def open_in_editor(self, path):
        self.driver.switch_to(self.views["main"])
        self.assertIn("reply", self.driver.invoke("open_in_editor", {"path": str(path)}))
        self.driver.window_of("editor")
        wait_until(lambda: self.driver.run("const t = document.querySelector('.editor-title'); return t && t.textContent")
                   == path.name, what="the editor to show the file")

    def test_ocr_reads_the_text_of_an_opened_image(self):
        picture = self.pictures / "note.png"
        subprocess.run(["convert", "-size", "900x200", "xc:white", "-fill", "black", "-pointsize", "96",
                        "-annotate", "+40+140", "Hello Kelto", str(picture)], check=True)
        self.open_in_editor(picture)
        self.driver.run("document.querySelector('.editor-ocr').click()")
        read = lambda: self.driver.run("const o = document.querySelector('.ocr-output'); return o ? o.value : null")
        wait_until(lambda: "Hello" in (read() or ""), timeout=180, interval=0.5,
                   what=f"the recognised text in the panel, not {read()!r}")
        self.assertIn("Kelto", read())

    def test_ocr_of_chinese_shows_no_blanks_between_its_characters(self):
        picture = self.pictures / "chinese.png"
        subprocess.run(["convert", "-size", "900x200", "xc:white", "-fill", "black", "-font", CJK_FONT,
                        "-pointsize", "96", "-annotate", "+40+140", "你好世界", str(picture)], check=True)
        self.open_in_editor(picture)
        self.driver.run("document.querySelector('.editor-ocr').click()")
        read = lambda: self.driver.run("const o = document.querySelector('.ocr-output'); return o ? o.value : ''")
        wait_until(lambda: "界" in read(), timeout=180, interval=0.5, what="the recognised text in the panel")
        text = read()
        self.driver.screenshot(SHOTS / "editor-ocr-chinese.png")
        # The characters stand together, as a Chinese reader writes them, also on the clipboard.
        self.assertIsNone(re.search(r"[\u4e00-\u9fff]\s+[\u4e00-\u9fff]", text), text)
        self.assertIn("你好", text)
        clipboard = lambda: subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=self.env,
                                           capture_output=True, timeout=10).stdout.decode("utf-8", "replace")
        wait_until(lambda: clipboard() == text, what=f"the text on the clipboard, not {clipboard()!r}")

    def test_an_annotated_copy_holds_the_marks(self):
        picture = self.pictures / "shot.png"
        subprocess.run(["convert", "-size", "400x300", "xc:white", str(picture)], check=True)
        self.open_in_editor(picture)
        wait_until(lambda: self.driver.run("const c = document.querySelector('.annotator-canvas'); return !!c && c.width === 400"),
                   what="the annotator's canvas")
        box = self.driver.run("const r = document.querySelector('.annotator-overlay').getBoundingClientRect();"
                              "return [r.left, r.top, r.width, r.height]")
        to_page = lambda x, y: (box[0] + x * box[2] / 400, box[1] + y * box[3] / 300)
        # A rectangle from (50, 50) to (200, 150), then a numbered step at (300, 220).
        self.driver.pointer_drag(to_page(50, 50), to_page(120, 100), to_page(200, 150))
        self.driver.run("document.querySelector('.annotator-button[data-name=\"number\"]').click()")
        self.driver.pointer_drag(to_page(300, 220), to_page(300, 220))
        self.driver.run("document.querySelector('.annotator-button[data-name=\"save\"]').click()")
        saved = self.pictures / "shot (annotated).png"
        wait_until(lambda: saved.exists() and saved.stat().st_size > 0, what="the annotated copy")
        width, height, pixels = png.rgba(saved.read_bytes())
        self.assertEqual((width, height), (400, 300))
        pixel = lambda x, y: pixels[(y * width + x) * 4:(y * width + x) * 4 + 4]
        self.assertEqual(pixel(10, 10), b"\xff\xff\xff\xff")  # untouched
        self.assertNotEqual(pixel(50, 100), b"\xff\xff\xff\xff")  # the rectangle's left edge
        self.assertNotEqual(pixel(300, 220), b"\xff\xff\xff\xff")  # the number's disc
        self.assertEqual(pixel(125, 100), b"\xff\xff\xff\xff")  # inside the rectangle stays clear
