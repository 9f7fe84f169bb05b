"""Kelto's windows as a desktop sees them: on the plain test desktop (no compositing manager) the
windows with rounded or round outlines carry an X bounding shape of that outline, which goes when
a compositor starts and comes back when it stops; and every window carries the program's
WM_CLASS and icon, so that docks and switchers show one Kelto."""
import ctypes
import subprocess

from e2e.desktop import DesktopTestCase, kelto_windows, wait_until, x11

_SHAPE_BOUNDING = 0


class _Rectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


class BoundingShape:
    """Reads windows' bounding shapes with XShapeGetRectangles on a display connection of its own."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xext = ctypes.CDLL("libXext.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.xext.XShapeGetRectangles.restype = ctypes.POINTER(_Rectangle)
        self.xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                                  ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise AssertionError(f"cannot open the display {display}")

    def close(self):
        self.x11.XCloseDisplay(self.display)

    def rectangles(self, window_id):
        """The bounding shape as (x, y, width, height) tuples; an unshaped window gives its own
        rectangle."""
        count, ordering = ctypes.c_int(0), ctypes.c_int(0)
        found = self.xext.XShapeGetRectangles(self.display, int(window_id), _SHAPE_BOUNDING, ctypes.byref(count),
                                              ctypes.byref(ordering))
        rectangles = [(found[i].x, found[i].y, found[i].width, found[i].height) for i in range(count.value)]
        if found:
            self.x11.XFree(found)
        return rectangles


def inside(rectangles, x, y):
    return any(rx <= x < rx + width and ry <= y < ry + height for rx, ry, width, height in rectangles)


def size_of(window_id):
    info = x11("xwininfo", "-id", window_id)
    value = lambda key: int(info.split(key)[1].split()[0])
    return value("Width:"), value("Height:")


def corners_and_middles(width, height, margin):
    """Points just inside each corner (outside any rounded outline), and the middles of the four
    edges `margin` pixels in (inside every outline)."""
    corners = [(1, 1), (width - 2, 1), (1, height - 2), (width - 2, height - 2)]
    middles = [(width // 2, margin), (width // 2, height - 1 - margin), (margin, height // 2),
               (width - 1 - margin, height // 2)]
    return corners, middles


class WindowShapesTest(DesktopTestCase):
    def setUp(self):
        super().setUp()
        self.drive_kelto()
        self.driver.switch_to(self.views["main"])
        self.shapes = BoundingShape(self.env["DISPLAY"])
        self.addCleanup(self.shapes.close)
        self.picture = self.root / "pinned.png"
        subprocess.run(["convert", "-size", "400x300", "xc:#3070c0", str(self.picture)], check=True)

    def tearDown(self):
        self.driver.close()
        super().tearDown()

    def reply(self, command, args=None):
        answer = self.driver.invoke(command, args)
        self.assertIn("reply", answer, answer)
        return answer["reply"]

    def mapped(self, prefix):
        """The first mapped window of Kelto whose label starts with `prefix`."""
        for label, window in kelto_windows(self.kelto).items():
            if label.startswith(prefix) and window["mapped"]:
                return window
        return None

    def shaped_as_outline(self, window_id, margin):
        """The window's shape leaves out its four corners and holds the middles of its edges."""
        width, height = size_of(window_id)
        rectangles = self.shapes.rectangles(window_id)
        corners, middles = corners_and_middles(width, height, margin)
        return (not any(inside(rectangles, x, y) for x, y in corners)
                and all(inside(rectangles, x, y) for x, y in middles))

    def unshaped(self, window_id):
        return self.shapes.rectangles(window_id) == [(0, 0, *size_of(window_id))]

    def show_each_rounded_window(self):
        """Maps the ring, a pin, a result card and the recorder bar, and checks the card's shape
        while it shows (it closes on its own); gives the others as {name: (window, margin)},
        margin being how far inside the window's edge its outline runs, and the card's id."""
        shown = {}
        self.reply("show_files_in_radial", {"files": [str(self.picture)]})
        # The ring's halo circle has a radius of 324 px, centred in the 760 px window.
        shown["ring"] = (wait_until(lambda: self.mapped("radial"), what="the ring"), 56)
        self.reply("hide_radial")
        wait_until(lambda: not self.mapped("radial"), what="the ring hidden")

        self.reply("pin_image", {"path": str(self.picture)})
        shown["pin"] = (wait_until(lambda: self.mapped("pin"), what="the pin"), 0)

        self.reply("capture_fullscreen")
        card = wait_until(lambda: self.mapped("result-"), what="the result card")
        self.assertTrue(self.shaped_as_outline(card["id"], 1), self.shapes.rectangles(card["id"]))

        self.assertEqual(self.reply("start_capture", {"mode": "recording"})["mode"], "recording")
        wait_until(lambda: self.mapped("capture"), what="the overlay")
        self.reply("start_recording", {"rect": {"x": 0.25, "y": 0.25, "width": 0.25, "height": 0.25},
                                       "options": {"audio": False, "fps": 30}})
        shown["recorder bar"] = (wait_until(lambda: self.mapped("recorder"), what="the recorder bar"), 0)
        return shown, card["id"]

    def test_rounded_windows_are_shaped_without_a_compositor_and_unshaped_under_one(self):
        shown, _ = self.show_each_rounded_window()
        ring = shown["ring"][0]
        # Hidden again, the ring keeps its shape for the next showing.
        self.assertEqual(size_of(ring["id"]), (760, 760))
        rectangles = self.shapes.rectangles(ring["id"])
        for x, y, expected in [(380, 56, True), (380, 55, False), (56, 380, True), (55, 380, False),
                               (703, 380, True), (704, 380, False), (380, 380, True), (379, 703, True),
                               (150, 150, False), (152, 152, True), (0, 0, False)]:
            with self.subTest(ring=(x, y)):
                self.assertEqual(inside(rectangles, x, y), expected)
        for name, (window, margin) in shown.items():
            with self.subTest(window=name):
                self.assertTrue(self.shaped_as_outline(window["id"], margin), self.shapes.rectangles(window["id"]))
        main = self.mapped("main") or kelto_windows(self.kelto)["main"]
        self.assertTrue(self.unshaped(main["id"]), "the home window is square and needs no shape")

        compositor = self.start(["picom", "--config", "/dev/null", "--backend", "xrender"], name="picom")
        for name, (window, margin) in shown.items():
            with self.subTest(window=name, compositor="running"):
                wait_until(lambda: self.unshaped(window["id"]),
                           what=f"the {name} to lose its shape: {self.shapes.rectangles(window['id'])[:4]} "
                                f"{size_of(window['id'])}\n{self.log('picom')}")
        compositor.terminate()
        compositor.wait(timeout=10)
        for name, (window, margin) in shown.items():
            with self.subTest(window=name, compositor="gone"):
                wait_until(lambda: self.shaped_as_outline(window["id"], margin), what=f"the {name} shaped again")
        self.reply("stop_recording")

    def test_every_window_carries_the_program_class_and_icon(self):
        shown, card = self.show_each_rounded_window()
        # Every window of the process that is mapped, whatever its role (also those no window rule
        # names), and those that were mapped a moment ago.
        ids = x11("xdotool", "search", "--pid", str(self.kelto)).split()
        mapped = {window_id for window_id in ids if "IsViewable" in x11("xwininfo", "-id", window_id)}
        self.assertIn(shown["recorder bar"][0]["id"], mapped)
        checked = mapped | {window["id"] for window, _ in shown.values()} | {card}
        for window_id in sorted(checked):
            props = x11("xprop", "-id", window_id, "WM_CLASS", "_NET_WM_ICON")
            with self.subTest(window=window_id, props=props[:200]):
                self.assertIn('WM_CLASS(STRING) = "kelto", "Kelto"', props)
                self.assertIn("Icon (32 x 32)", props)
        self.reply("stop_recording")


if __name__ == "__main__":
    import unittest

    unittest.main()
