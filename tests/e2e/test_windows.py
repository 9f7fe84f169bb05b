"""The window set on a real X display, the close rule and the single instance."""
import subprocess
import unittest

from e2e.desktop import KELTO, DesktopTestCase, kelto_windows, wait_until, x11

EXPECTED = {
    # label: (title, width, height, mapped at start, minimum size)
    "main": ("Kelto", 1080, 720, True, (900, 620)),
    "radial": ("Kelto Radial", 760, 760, False, None),
    "capture": ("Kelto Capture", 1200, 800, False, None),
    "recorder": ("Kelto Recorder", 300, 88, False, None),
    "pin": ("Kelto Pin", 360, 360, False, (120, 80)),
    "editor": ("Kelto Editor", 1120, 780, False, (820, 580)),
}


class WindowSetTest(DesktopTestCase):
    def test_six_windows_with_their_titles_sizes_and_start_visibility(self):
        self.start_kelto()
        self.wait_for_windows(6)
        # Set-up hides the ring window right after it was created visible.
        windows = wait_until(lambda: (lambda w: w if not w["radial"]["mapped"] else None)(kelto_windows()),
                             what="the ring window to hide")
        self.assertEqual(set(windows), set(EXPECTED))
        for label, (title, width, height, mapped, min_size) in EXPECTED.items():
            with self.subTest(label=label):
                window = windows[label]
                self.assertEqual(window["title"], title)
                self.assertEqual((window["width"], window["height"]), (width, height))
                self.assertEqual(window["mapped"], mapped)
                # GTK gives the window manager its size hints when it maps the window.
                if min_size and mapped:
                    self.assertEqual(window["min_size"], min_size)

    def test_closing_main_hides_it_and_a_second_launch_brings_it_back(self):
        first = self.start_kelto()
        main = wait_until(lambda: (lambda w: w.get("main") if w.get("main", {}).get("mapped") else None)(
            kelto_windows()), what="the home window")
        # The window manager's close, as the title bar's close button sends it.
        subprocess.run(["wmctrl", "-i", "-c", main["id"]], check=True)
        wait_until(lambda: not kelto_windows()["main"]["mapped"], what="the home window to hide")
        self.assertIsNone(first.poll(), "closing the home window ended the program")

        second = subprocess.run([KELTO, "--some-file.png"], env=self.env, capture_output=True, text=True,
                                timeout=60)
        self.assertEqual(second.returncode, 0, second.stderr)
        wait_until(lambda: kelto_windows()["main"]["mapped"], what="the home window to come back")
        self.assertIsNone(first.poll())
        active = x11("xdotool", "getactivewindow").strip()
        self.assertEqual(active, main["id"])


if __name__ == "__main__":
    unittest.main()
