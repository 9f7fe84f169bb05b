"""When the windows' pages load and go: the rarely used windows load theirs when first shown, a
hidden pin lets its page go and shows the same picture when shown again, and events sent right
after showing a window reach its page. Also: the start and the use of every window print nothing
of GLib, GTK or WebKit."""
import re
import subprocess
import unittest

from e2e.desktop import DesktopTestCase, WebDriver, wait_until
from e2e.test_tray_hotkeys import TINT2_CONFIG

# What GLib's log writer prints for criticals and warnings of any library.
LIBRARY_COMPLAINT = re.compile(r"CRITICAL \*\*|WARNING \*\*|-CRITICAL|Gtk-WARNING|Gdk-WARNING|GLib-GObject-WARNING")


class PageLoadingTest(DesktopTestCase):
    def setUp(self):
        super().setUp()
        self.driver = WebDriver(self, dict(self.env, KELTO_WEBDRIVER="1", KELTO_PAGE_RELEASE_SECONDS="1"))
        self.addCleanup(self.driver.close)
        self.views = self.driver.windows_by_view()
        self.pictures = self.home / "Pictures"
        self.pictures.mkdir(exist_ok=True)

    def picture(self, name, size):
        path = self.pictures / name
        subprocess.run(["convert", "-size", size, "xc:white", "-fill", "navy", "-draw", "rectangle 10,10 60,40",
                        str(path)], check=True)
        return path

    def call(self, command, args=None):
        self.driver.switch_to(self.views["main"])
        answer = self.driver.invoke(command, args)
        self.assertIn("reply", answer, f"{command}: {answer}")
        return answer["reply"]

    def shown_pin(self):
        """The pin page's picture: its address and natural size, once decoded."""
        self.driver.window_of("pin")
        return wait_until(lambda: self.driver.run(
            "const i = document.querySelector('.pin-picture');"
            "return i && i.complete && i.naturalWidth ? [i.src, i.naturalWidth, i.naturalHeight] : null"),
            what="the pinned picture")

    def test_rarely_used_windows_have_no_page_until_first_shown(self):
        self.assertEqual(set(self.views), {"main", "radial", "capture"})
        picture = self.picture("first.png", "240x160")
        self.call("open_in_editor", {"path": str(picture)})
        self.driver.window_of("editor")
        wait_until(lambda: self.driver.run("const t = document.querySelector('.editor-title'); return t && t.textContent")
                   == "first.png", what="the editor to show the file")
        self.call("pin_image", {"path": str(picture)})
        # Fitted into 1040 x 1040 for a sharp picture at any zoom.
        self.assertEqual(self.shown_pin()[1:], [1040, 693])

    def test_a_hidden_pin_lets_its_page_go_and_shows_the_same_picture_again(self):
        self.call("pin_image", {"path": str(self.picture("pinned.png", "320x200"))})
        before = self.shown_pin()
        pin = self.driver.window_of("pin")
        self.call("close_pin")
        wait_until(lambda: pin not in self.driver.handles(), what="the hidden pin's page to go")
        # The back end shows its last pin again; the new page asks for it and draws the same.
        stored = self.call("get_pinned_image")
        self.call("pin_ready", {"id": stored["id"]})
        self.assertEqual(self.shown_pin(), before)

    def test_events_sent_while_a_page_loads_reach_it(self):
        picture = self.picture("note.png", "400x200")
        self.driver.switch_to(self.views["main"])
        # Both in one script: the editor's page has only begun to load when the second is sent.
        answers = self.driver.run_async(
            "const k = window.__KELTO__;"
            "k.invoke('open_in_editor', {path: arguments[0]})"
            ".then(() => k.invoke('plugin:event|emit_to', {target: 'editor', event: 'editor://run-ocr', payload: {}}))"
            ".then(() => done('sent'), (error) => done(String(error)));", str(picture))
        self.assertEqual(answers, "sent")
        self.driver.window_of("editor")
        wait_until(lambda: self.driver.run("return document.querySelector('.ocr-output') !== null"),
                   what="the OCR panel opened by the event")
        self.assertEqual(self.driver.run("return document.querySelector('.editor-title').textContent"), "note.png")

    def test_start_and_every_window_print_no_library_complaint(self):
        picture = self.picture("shot.png", "300x200")
        self.call("pin_image", {"path": str(picture)})
        self.shown_pin()
        self.call("open_in_editor", {"path": str(picture)})
        self.driver.window_of("editor")
        self.call("show_files_in_radial", {"files": [str(picture)], "mode": "formats"})
        self.call("hide_radial")
        self.call("start_capture", {"mode": "screenshot"})
        self.call("cancel_capture")
        self.call("capture_fullscreen")
        self.driver.window_of("result-card")
        self.call("close_pin")
        self.call("close_editor")
        # A command that answers only after the windows' work above has run on the main thread.
        self.call("recording_capabilities")
        complaints = [line for line in self.log("webdriver").splitlines() if LIBRARY_COMPLAINT.search(line)]
        self.assertEqual(complaints, [], "\n".join(complaints))


class TrayMenuTest(DesktopTestCase):
    def test_a_tray_menu_built_again_leaves_no_library_complaint(self):
        # In an XEmbed tray, and in each language: every switch builds the menu again and lets
        # the old one go, with its items' key bindings.
        config = self.root / "tint2rc"
        config.write_text(TINT2_CONFIG)
        self.start(["tint2", "-c", str(config)], name="tint2")
        driver = WebDriver(self, dict(self.env, KELTO_WEBDRIVER="1"))
        self.addCleanup(driver.close)
        driver.switch_to(driver.windows_by_view()["main"])
        for language in ("zh", "en", "zh"):
            self.assertIn("reply", driver.invoke("set_language", {"language": language}))
        self.assertIn("reply", driver.invoke("recording_capabilities"))
        complaints = [line for line in self.log("webdriver").splitlines() if "GLib-GObject" in line]
        self.assertEqual(complaints, [], "\n".join(complaints))


if __name__ == "__main__":
    unittest.main()
