"""The window set on a real X display, the close rule and the single instance."""
import subprocess
import unittest

from e2e.desktop import KELTO, DesktopTestCase, wait_until, x11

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
        # The ring window exists with its page loaded but is not mapped.
        windows = self.wait_for_windows(mapped={"main"})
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
        self.assertIn("Icon (32 x 32)", x11("xprop", "-id", windows["main"]["id"], "_NET_WM_ICON"))

    def test_closing_main_hides_it_and_a_second_launch_brings_it_back(self):
        first = self.start_kelto()
        main = self.wait_for_windows(mapped={"main"})["main"]
        # The window manager's close, as the title bar's close button sends it.
        subprocess.run(["wmctrl", "-i", "-c", main["id"]], check=True)
        self.wait_for_windows(mapped=set())
        self.assertIsNone(first.poll(), "closing the home window ended the program")

        second = subprocess.run([KELTO, "--some-file.png"], env=self.env, capture_output=True, text=True,
                                timeout=60)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.wait_for_windows(mapped={"main"})
        self.assertIsNone(first.poll())
        wait_until(lambda: x11("xdotool", "getactivewindow").strip() == main["id"], what="the home window's focus")


if __name__ == "__main__":
    unittest.main()
