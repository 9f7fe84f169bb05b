"""The ring opened from the home window takes the keyboard: chosen with "Convert files" in the file
dialog or dropped on "File tools", it has the input focus and Escape closes it. Run with the
scene's window manager, with picom compositing the screen as well, and on a bare display of the
test's own."""
import ctypes
import subprocess
import time
import unittest

from e2e.desktop import BUILD, BareDisplay, DesktopTestCase, WebDriver, children_of, kelto_windows, radial_window, wait_until, x11
from e2e.test_ring import geometry


# The file dialog shows its location entry from the start, so that the path can be typed into it.
DIALOG_SETTINGS = "[org/gtk/settings/file-chooser]\nlocation-mode='filename-entry'\n"


class RingKeyboard:
    """The tests; the two classes below give them a desktop with and without a window manager."""

    def setUp(self):
        super().setUp()
        self.prepare_desktop()
        self.picture = self.root / "harbour.png"
        subprocess.run(["convert", "-size", "64x48", "gradient:teal-white", str(self.picture)], check=True)
        # The first-run checklist would cover the home window's buttons.
        self.command("set_setup_reviewed", {"reviewed": True})
        settings = self.home / ".config" / "glib-2.0" / "settings"
        settings.mkdir(parents=True)
        (settings / "keyfile").write_text(DIALOG_SETTINGS)
        self.driver = WebDriver(self, dict(self.env, KELTO_WEBDRIVER="1", GSETTINGS_BACKEND="keyfile"))
        self.addCleanup(self.driver.close)
        self.views = self.driver.windows_by_view()
        self.kelto = children_of(self.driver.process.pid)[0]
        self.radial = wait_until(lambda: radial_window(self.kelto), what="the ring window")
        self.main = wait_until(lambda: (w := kelto_windows(self.kelto).get("main", {})).get("mapped") and w["id"],
                               what="the home window")
        self.driver.switch_to(self.views["main"])

    def tearDown(self):
        x11("xdotool", "mouseup", "1")
        super().tearDown()

    def prepare_desktop(self):
        """What the desktop needs besides the window manager, before Kelto starts."""

    def home_button(self, text):
        """The screen position of the centre of the home window's button that reads `text`."""
        x, y = self.driver.run(
            "const b = [...document.querySelectorAll('button')].find((el) => el.textContent.includes(arguments[0]));"
            "const r = b.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]", text)
        left, top, _ = geometry(self.main)
        return left + int(x), top + int(y)

    def focused(self):
        return x11("xdotool", "getwindowfocus").strip()

    def escape_closes_the_ring(self):
        wait_until(lambda: geometry(self.radial)[2], what="the ring to be mapped")
        wait_until(lambda: self.focused() == self.radial,
                   what=f"the ring to take the keyboard focus, held by {self.focused()} instead")
        x11("xdotool", "key", "Escape")
        wait_until(lambda: not geometry(self.radial)[2], what="Escape to close the ring")

    def test_a_ring_opened_with_convert_files_and_the_file_dialog_closes_on_escape(self):
        x, y = self.home_button("Convert files")
        x11("xdotool", "mousemove", str(x), str(y), "click", "1")
        dialog = wait_until(lambda: x11("xdotool", "search", "--onlyvisible", "--name", "^Open$").split(),
                            what="the file dialog")[0]
        self.focus(dialog)
        # The dialog gives its location entry the focus a moment after it shows, which can cost the
        # first characters typed; once the path has gone in, the entry has the focus, and the path
        # typed over it again is whole.
        x11("xdotool", "type", str(self.picture))
        x11("xdotool", "key", "ctrl+a")
        x11("xdotool", "type", str(self.picture))
        x11("xdotool", "key", "Return")
        self.escape_closes_the_ring()

    def test_a_ring_opened_by_a_drop_on_file_tools_closes_on_escape(self):
        self.start([str(BUILD / "kelto-drag-source"), str(self.picture)], name="drag-source")
        source = wait_until(lambda: x11("xdotool", "search", "--onlyvisible", "--name", "^drag source$").split(),
                            what="the drag source")[0]
        target = self.home_button("File tools")
        self.focus(source)
        x11("xdotool", "mousemove", "100", "100")
        time.sleep(0.1)
        x11("xdotool", "mousedown", "1")
        for step in range(1, 6):
            x11("xdotool", "mousemove", str(100 + step * 20), "100")
            time.sleep(0.05)
        for step in range(1, 6):
            x11("xdotool", "mousemove", str(target[0] - 30 + step * 6), str(target[1]))
            time.sleep(0.1)
        x11("xdotool", "mouseup", "1")
        self.escape_closes_the_ring()


class RingKeyboardWithWindowManager(RingKeyboard, DesktopTestCase):
    def focus(self, window):
        x11("xdotool", "windowactivate", "--sync", window)
        wait_until(lambda: x11("xdotool", "getactivewindow").strip() == window, what=f"window {window} to be active")


def compositor_running():
    """Whether a compositing manager owns _NET_WM_CM_S0 on the display in DISPLAY."""
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XGetSelectionOwner.restype = ctypes.c_ulong
    xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(None)
    owner = xlib.XGetSelectionOwner(display, xlib.XInternAtom(display, b"_NET_WM_CM_S0", 0))
    xlib.XCloseDisplay(display)
    return owner != 0


class RingKeyboardWithACompositor(RingKeyboardWithWindowManager):
    """The scene's window manager with picom compositing the screen."""

    def prepare_desktop(self):
        self.start(["picom", "--backend", "xrender"], name="picom")
        wait_until(compositor_running, what=f"picom to composite the screen\n{self.log('picom')}")


class RingKeyboardOnABareDisplay(BareDisplay, RingKeyboard, DesktopTestCase):
    """No window manager: nobody but the program itself moves the input focus."""

    def focus(self, window):
        x11("xdotool", "windowfocus", "--sync", window)


if __name__ == "__main__":
    unittest.main()
