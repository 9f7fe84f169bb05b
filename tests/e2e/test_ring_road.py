"""The ring's road in the real program: a PNG Shift-dragged out of another program onto the ring,
released over the JPG wedge, becomes a JPG beside it, recorded in the history, and the ring hides;
and a file dropped on the home window's "Convert files" opens the ring with that file."""
import subprocess
import time

from e2e.desktop import BUILD, DesktopTestCase, kelto_windows, radial_window, wait_until, x11
from e2e.test_ring import HEAR_EVENTS, geometry


class RingRoad(DesktopTestCase):
    def setUp(self):
        super().setUp()
        self.picture = self.root / "sunset.png"
        subprocess.run(["convert", "-size", "64x48", "gradient:orange-purple", str(self.picture)], check=True)
        self.drive_kelto()
        self.addCleanup(self.driver.close)
        self.start([str(BUILD / "kelto-drag-source"), str(self.picture)], name="drag-source")
        self.source = wait_until(lambda: x11("xdotool", "search", "--onlyvisible", "--name", "^drag source$").split(),
                                 what="the drag source")[0]
        self.radial = wait_until(lambda: radial_window(self.kelto), what="the ring window")
        self.driver.switch_to(self.views["radial"])
        self.driver.run(HEAR_EVENTS)

    def tearDown(self):
        x11("xdotool", "mouseup", "1", "keyup", "shift")
        super().tearDown()

    def heard(self, name):
        return [payload for event, payload in self.driver.run("return window.__heard") if event == name]

    def test_a_png_released_over_the_jpg_wedge_becomes_a_jpg_and_the_ring_hides(self):
        x11("xdotool", "windowactivate", "--sync", self.source)
        x11("xdotool", "mousemove", "100", "100", "keydown", "shift")
        time.sleep(0.1)
        x11("xdotool", "mousedown", "1")
        time.sleep(0.1)
        x11("xdotool", "mousemove", "600", "500")
        wait_until(lambda: geometry(self.radial)[2], what="the ring window to be mapped")
        wait_until(lambda: self.heard("kelto://drag-enter"), what="the drag to enter the ring")
        wait_until(lambda: self.driver.run("return document.querySelectorAll('.radial-label').length") > 0,
                   what="the wedges of the dragged PNG")
        # The ring is centred on (600, 500): the first format wedge, JPG, stands straight up.
        for y in (420, 330, 290):
            x11("xdotool", "mousemove", "600", str(y))
            time.sleep(0.15)
        x11("xdotool", "mouseup", "1", "keyup", "shift")
        converted = self.root / "sunset.jpg"
        wait_until(lambda: converted.exists() and converted.stat().st_size > 0, timeout=60, what="the JPG beside the PNG")
        self.assertEqual(converted.read_bytes()[:3], b"\xff\xd8\xff")
        wait_until(lambda: not geometry(self.radial)[2], what="the ring to hide")
        history = self.driver.invoke("history_list")["reply"]
        self.assertEqual(history[0]["path"], str(converted))

    def test_a_file_dropped_on_convert_files_opens_the_ring_with_it(self):
        self.driver.switch_to(self.views["main"])
        button = self.driver.run(
            "const b = [...document.querySelectorAll('button')].find((el) => el.textContent.includes('Convert files'));"
            "const r = b.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]")
        main = wait_until(lambda: (w := kelto_windows(self.kelto).get("main", {})).get("mapped") and w["id"],
                          what="the home window")
        origin = x11("xdotool", "getwindowgeometry", main)
        left, top = [int(v) for v in origin.split("Position: ")[1].split()[0].split(",")]
        x11("xdotool", "windowactivate", "--sync", self.source)
        x11("xdotool", "mousemove", "100", "100")
        time.sleep(0.1)
        x11("xdotool", "mousedown", "1")
        for step in range(1, 6):
            x11("xdotool", "mousemove", str(100 + step * 20), "100")
            time.sleep(0.05)
        target = (left + int(button[0]), top + int(button[1]))
        for step in range(1, 6):
            x11("xdotool", "mousemove", str(target[0] - 30 + step * 6), str(target[1]))
            time.sleep(0.1)
        x11("xdotool", "mouseup", "1")
        wait_until(lambda: geometry(self.radial)[2], what="the ring opened by the home window")
        self.driver.switch_to(self.views["radial"])
        shows = wait_until(lambda: self.heard("radial://show"), what="the ring's context")
        self.assertIn(str(self.picture), shows[-1])
        self.assertIn('"mode":"formats"', shows[-1])
