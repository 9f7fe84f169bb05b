"""The Shift-drag gesture on a real X display: a drag from another program with Shift held brings
up the ring window under the pointer, the drop lands in the ring's page with the dragged paths,
and a drag without Shift or with the ring switched off leaves the ring alone. Run once with the
scene's window manager and once on a bare display of the test's own."""
import ctypes
import json
import time
import unittest

from e2e.desktop import BUILD, BareDisplay, DesktopTestCase, kelto_windows, radial_window, wait_until, x11

HEAR_EVENTS = ("const deliver = window.__KELTO_DELIVER__; window.__heard = [];"
               "window.__KELTO_DELIVER__ = (name, payload) => {"
               " window.__heard.push([name, payload]); deliver(name, payload); };")

ARMED = "kelto: armed formats ring at logical (600, 500) from physical (600, 500) with threshold 8x8"
DISABLED = "kelto: drag ring is disabled in settings, ignoring the gesture"
INSIDE = "kelto: press started inside Kelto itself, ignoring this gesture"


def geometry(window_id):
    """(x, y, mapped) of an X window."""
    info = x11("xwininfo", "-id", window_id)
    x = int(info.split("Absolute upper-left X:")[1].split()[0])
    y = int(info.split("Absolute upper-left Y:")[1].split()[0])
    return x, y, "IsViewable" in info


class RingGesture:
    """The tests; the two classes below give them a desktop with and without a window manager."""

    def setUp(self):
        super().setUp()
        self.files = [self.root / "first photo.png", self.root / "notes.txt"]
        for path in self.files:
            path.write_bytes(b"dragged")
        self.drive_kelto()
        self.source = self.start([str(BUILD / "kelto-drag-source")] + [str(path) for path in self.files],
                                 name="drag-source")
        self.source_window = wait_until(
            lambda: x11("xdotool", "search", "--onlyvisible", "--name", "^drag source$").split(),
            what="the drag source")[0]
        self.radial = wait_until(lambda: radial_window(self.kelto), what="the ring window")
        self.driver.switch_to(self.views["radial"])
        self.driver.run(HEAR_EVENTS)

    def tearDown(self):
        # A failed test may have left a button or Shift down, which the next test would inherit.
        x11("xdotool", "mouseup", "1", "mouseup", "3", "keyup", "shift", "keyup", "alt")
        self.driver.close()
        super().tearDown()

    def output(self):
        # The program started by WebKitWebDriver writes to the driver's standard error.
        return self.log("webdriver")

    def heard(self, name):
        return [json.loads(payload) for event, payload in self.driver.run("return window.__heard") if event == name]

    def press_in_source(self, shift, button="1"):
        """Presses a button in the drag source, which the user works in."""
        self.focus(self.source_window)
        x11("xdotool", "mousemove", "100", "100")
        if shift:
            x11("xdotool", "keydown", "shift")
        time.sleep(0.1)
        x11("xdotool", "mousedown", button)
        time.sleep(0.1)

    def release(self, button="1"):
        x11("xdotool", "mouseup", button, "keyup", "shift")

    def drag_onto_the_ring(self, button="1"):
        """A Shift-drag from the source to (600, 500), held there until the ring is mapped and the
        drag has reached it; returns where the ring window was mapped."""
        self.press_in_source(shift=True, button=button)
        # One motion beyond the threshold: the source starts its drag and the watcher arms.
        x11("xdotool", "mousemove", "600", "500")
        wait_until(lambda: geometry(self.radial)[2], what=f"the ring window to be mapped\n{self.output()}")
        # The pointer rests; the shell's nudges bring the drag over the ring nevertheless.
        wait_until(lambda: self.heard("kelto://drag-enter"), what="the drag to enter the ring")
        return geometry(self.radial)[:2]

    def drag_and_drop_onto_the_ring(self, button="1"):
        """Drags onto the ring and drops there; returns where the ring was mapped and the paths
        its page received."""
        position = self.drag_onto_the_ring(button)
        self.release(button)
        return position, wait_until(lambda: self.heard("kelto://drag-drop"), what="the drop on the ring")[0]["paths"]

    def test_a_shift_drag_opens_the_ring_under_the_pointer_and_drops_into_its_page(self):
        self.assertFalse(geometry(self.radial)[2], "the ring window is mapped at start")
        position, paths = self.drag_and_drop_onto_the_ring()
        self.assertEqual(position, (220, 120))
        self.assertEqual(paths, [str(path) for path in self.files])
        self.assertIn(ARMED, self.output())
        self.assertIn("kelto: ring coords physical (600, 500) -> logical (600, 500); "
                      "monitor 1920x1080 at 0,0 scale 1; window scale 1", self.output())
        self.assertIn("kelto: radial window after show: title=Kelto Radial visible=true position=220,120 "
                      "size=760x760 scale=1", self.output())
        self.assertEqual(self.heard("radial://show"),
                         [{"files": [], "fileInfo": [], "mode": "formats", "dragging": True}])
        wait_until(lambda: self.heard("radial://dragend"), what="the drag's end")
        time.sleep(0.3)
        self.assertEqual(self.heard("radial://dragend"), [None])
        self.assertTrue(all(path.exists() for path in self.files), "the drop moved the files away")

    def test_in_the_middle_of_a_drag_standing_down_keeps_the_ring_and_switching_it_off_hides_it(self):
        self.drag_onto_the_ring()
        self.assertEqual(self.driver.invoke("stand_down_radial"), {"reply": None})
        time.sleep(0.2)
        self.assertTrue(geometry(self.radial)[2], "standing down hid a ring that a drag opened")
        # A gesture opening stores no files, so there is no context to ask for.
        self.assertEqual(self.driver.invoke("get_radial_context"), {"reply": None})
        self.assertEqual(self.driver.invoke("set_drag_enabled", {"enabled": False}), {"reply": {"enabled": False}})
        wait_until(lambda: not geometry(self.radial)[2], what="the ring to hide")
        self.release()

    def test_a_press_that_starts_in_kelto_is_ignored_with_one_notice(self):
        main = kelto_windows(self.kelto)["main"]["id"]
        left, top, _ = geometry(main)
        for _ in range(2):
            self.focus(main)
            x11("xdotool", "mousemove", str(left + 300), str(top + 300), "keydown", "shift")
            time.sleep(0.1)
            x11("xdotool", "mousedown", "1")
            time.sleep(0.1)
            x11("xdotool", "mousemove", str(left + 600), str(top + 500))
            time.sleep(0.3)
            self.assertFalse(geometry(self.radial)[2])
            self.release()
            time.sleep(0.1)
        self.assertEqual(self.output().count(INSIDE), 1, self.output())
        self.assertNotIn("kelto: armed", self.output())

    def test_a_drag_without_shift_never_maps_the_ring(self):
        self.press_in_source(shift=False)
        for x, y in ((600, 500), (900, 700), (1200, 800)):
            x11("xdotool", "mousemove", str(x), str(y))
            time.sleep(0.2)
            self.assertFalse(geometry(self.radial)[2])
        self.release()
        time.sleep(0.3)
        self.assertFalse(geometry(self.radial)[2])
        self.assertNotIn("kelto: armed", self.output())
        self.assertEqual(self.heard("radial://show"), [])

    def test_with_the_ring_switched_off_a_shift_drag_maps_nothing(self):
        self.driver.switch_to(self.views["main"])
        self.assertEqual(self.driver.invoke("set_drag_enabled", {"enabled": False}), {"reply": {"enabled": False}})
        self.press_in_source(shift=True)
        x11("xdotool", "mousemove", "600", "500")
        wait_until(lambda: DISABLED in self.output(), what=f"the disabled line\n{self.output()}")
        time.sleep(0.3)
        self.assertFalse(geometry(self.radial)[2])
        self.release()
        self.assertNotIn("kelto: armed", self.output())
        self.assertEqual(self.output().count(DISABLED), 1)


class RingGestureWithWindowManager(RingGesture, DesktopTestCase):
    def focus(self, window):
        x11("xdotool", "windowactivate", "--sync", window)
        wait_until(lambda: x11("xdotool", "getactivewindow").strip() == window, what=f"window {window} to be active")


class RingGestureOnABareDisplay(BareDisplay, RingGesture, DesktopTestCase):
    """No window manager: no active-window property, so the input focus tells whose window is in use."""

    def focus(self, window):
        x11("xdotool", "windowfocus", "--sync", window)

    def test_with_swapped_buttons_the_right_button_drags_the_files_onto_the_ring(self):
        buttons = pointer_mapping()
        set_pointer_mapping([3, 2, 1] + buttons[3:])
        try:
            # The physical left button is now the secondary one: no drag, no ring.
            self.press_in_source(shift=True, button="1")
            x11("xdotool", "mousemove", "600", "500")
            time.sleep(0.4)
            self.assertFalse(geometry(self.radial)[2])
            self.release("1")
            time.sleep(0.1)
            self.assertEqual(self.drag_and_drop_onto_the_ring(button="3")[1], [str(path) for path in self.files])
        finally:
            set_pointer_mapping(buttons)


def _xlib():
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XGetPointerMapping.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ubyte), ctypes.c_int]
    xlib.XSetPointerMapping.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ubyte), ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return xlib


def pointer_mapping():
    """The logical button of each physical button of the display in DISPLAY."""
    xlib = _xlib()
    display = xlib.XOpenDisplay(None)
    buffer = (ctypes.c_ubyte * 256)()
    count = xlib.XGetPointerMapping(display, buffer, 256)
    xlib.XCloseDisplay(display)
    return list(buffer[:count])


def set_pointer_mapping(mapping):
    xlib = _xlib()
    display = xlib.XOpenDisplay(None)
    status = xlib.XSetPointerMapping(display, (ctypes.c_ubyte * len(mapping))(*mapping), len(mapping))
    xlib.XCloseDisplay(display)
    assert status == 0, f"the pointer mapping was not changed ({status})"


if __name__ == "__main__":
    unittest.main()
