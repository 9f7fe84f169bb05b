"""A pinned picture in the real program, handled with real X input: pressing and dragging it moves
its window, and a double click closes it."""
import subprocess
import time
import unittest

from e2e.desktop import DesktopTestCase, kelto_windows, wait_until, x11


def geometry(window_id):
    info = x11("xwininfo", "-id", window_id)
    value = lambda key: int(info.split(key)[1].split()[0])
    return value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"), value("Height:")


class PinTest(DesktopTestCase):
    def setUp(self):
        super().setUp()
        self.picture = self.root / "reef.png"
        subprocess.run(["convert", "-size", "400x300", "gradient:coral-navy", str(self.picture)], check=True)
        self.drive_kelto()
        self.addCleanup(self.driver.close)

    def tearDown(self):
        x11("xdotool", "mouseup", "1")
        super().tearDown()

    def pin(self):
        """Pins the picture with the pointer in the middle of the screen; the pin's X window once its
        picture is on screen."""
        x11("xdotool", "mousemove", "960", "540")
        self.driver.switch_to(self.views["main"])
        self.assertEqual(self.driver.invoke("pin_image", {"path": str(self.picture)}), {"reply": None})
        pin = wait_until(lambda: (w := kelto_windows(self.kelto).get("pin", {})).get("mapped") and w["id"],
                         what="the pin window")
        # The pin page loads when the window is first shown, after set-up listed the views.
        self.driver.window_of("pin")
        wait_until(lambda: self.driver.run(
            "const i = document.querySelector('.pin-picture'); return !!i && i.complete && i.naturalWidth > 0"),
            what="the pinned picture")
        return pin

    def mapped(self, window_id):
        return "IsViewable" in x11("xwininfo", "-id", window_id)

    def test_a_double_click_on_the_pin_closes_it(self):
        pin = self.pin()
        x, y, width, height = geometry(pin)
        x11("xdotool", "mousemove", str(x + width // 3), str(y + height // 2))
        x11("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
        wait_until(lambda: not self.mapped(pin), what="the double click to close the pin")

    def test_pressing_and_dragging_the_pin_moves_it_and_it_stays_open(self):
        pin = self.pin()
        x, y, width, height = geometry(pin)
        start = (x + width // 3, y + height // 2)
        x11("xdotool", "mousemove", *map(str, start), "mousedown", "1")
        for step in range(1, 9):
            x11("xdotool", "mousemove", str(start[0] + step * 15), str(start[1] + step * 10))
            time.sleep(0.05)
        x11("xdotool", "mouseup", "1")
        wait_until(lambda: geometry(pin)[:2] != (x, y), what="the pin to move with the pointer")
        moved = geometry(pin)
        # The window follows the pointer from where it was pressed.
        self.assertLessEqual(abs(moved[0] - (x + 120)), 8, moved)
        self.assertLessEqual(abs(moved[1] - (y + 80)), 8, moved)
        self.assertTrue(self.mapped(pin))


if __name__ == "__main__":
    unittest.main()
