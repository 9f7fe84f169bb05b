"""Screenshots in the real program: the screen grabbed under Xvfb against a known picture, the
saved files, the clipboard, the history, the result card and the capture overlay."""
import ctypes
import re
import subprocess
import threading
import time
import zlib
from datetime import datetime, timedelta
from pathlib import Path

from e2e import png
from e2e.desktop import BUILD, DesktopTestCase, kelto_windows, wait_until, x11

# Where the test picture stands on the 1920 x 1080 screen, and its size.
LEFT, TOP, WIDTH, HEIGHT = 100, 150, 300, 200
BLUE = b"\x00\x00\xff\xff"


def pattern_row(y):
    """The test picture's row y, as RGBA bytes."""
    return b"".join(bytes([(7 * x) & 255, (3 * y) & 255, 128, 255]) for x in range(WIDTH))


def expected_screen():
    rows = [BLUE * 1920] * 1080
    for y in range(HEIGHT):
        rows[TOP + y] = BLUE * LEFT + pattern_row(y) + BLUE * (1920 - LEFT - WIDTH)
    return b"".join(rows)


def geometry(window_id):
    info = x11("xwininfo", "-id", window_id)
    value = lambda key: int(info.split(key)[1].split()[0])
    return value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"), value("Height:")



def show_test_pattern(test):
    """A blue desktop with the test pattern's window at its place, once the pattern is drawn."""
    subprocess.run(["xsetroot", "-solid", "#0000ff"], check=True, env=test.env)
    pattern = subprocess.Popen([str(BUILD / "kelto-test-pattern"), str(LEFT), str(TOP), str(WIDTH), str(HEIGHT)],
                               env=test.env, stdout=subprocess.PIPE, text=True)
    test.processes.append(pattern)
    test.assertEqual(pattern.stdout.readline().strip(), "ready")
    pattern.stdout.close()


class CaptureTest(DesktopTestCase):
    def setUp(self):
        super().setUp()
        show_test_pattern(self)
        self.drive_kelto()
        self.driver.switch_to(self.views["main"])
        self.screenshots = self.home / "Pictures" / "Kelto"
        self.captures = self.home / ".local" / "share" / "app.vam.kelto" / "captures"

    def tearDown(self):
        self.driver.close()
        super().tearDown()

    def windows(self):
        return kelto_windows(self.kelto)

    def cards(self):
        return {label: window for label, window in self.windows().items()
                if label.startswith("result-") and window["mapped"]}

    def reply(self, command, args=None):
        answer = self.driver.invoke(command, args)
        self.assertIn("reply", answer, answer)
        return answer["reply"]

    def test_full_screen_file_pixels_numbering_history_clipboard_and_card(self):
        first = self.reply("capture_fullscreen")
        self.assertRegex(first, "^" + re.escape(str(self.screenshots)) + r"/Kelto-\d{8}-\d{6}\.png$")
        data = (self.screenshots / first.rsplit("/", 1)[1]).read_bytes()
        width, height, pixels = png.rgba(data)
        self.assertEqual((width, height), (1920, 1080))
        self.assertTrue(pixels == expected_screen(), "the screenshot differs from the screen")
        self.assertEqual(list(self.captures.iterdir()), [])

        # The names of the seconds to come are taken, as if each had had its screenshot already.
        stem = first.rsplit("/", 1)[1][:-len(".png")]
        start = datetime.strptime(stem, "Kelto-%Y%m%d-%H%M%S")
        for step in range(1, 6):
            (self.screenshots / (start + timedelta(seconds=step)).strftime("Kelto-%Y%m%d-%H%M%S.png")).write_bytes(b"")
        second = self.reply("capture_fullscreen")
        self.assertRegex(second, r"/Kelto-\d{8}-\d{6} 2\.png$")

        history = self.reply("history_list")
        self.assertEqual([(entry["path"], entry["kind"]) for entry in history[:2]],
                         [(second, "image"), (first, "image")])

        targets = subprocess.run(["xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"], env=self.env,
                                 capture_output=True, text=True, timeout=10).stdout.split()
        self.assertIn("image/png", targets)
        offered = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"], env=self.env,
                                 capture_output=True, timeout=10).stdout
        self.assertEqual(png.rgba(offered), png.rgba(Path(second).read_bytes()))

        cards = wait_until(lambda: len(self.cards()) == 2 and self.cards(), what="two result cards")
        for label, card in cards.items():
            self.assertRegex(label, "^result-[0-9a-f]{32}$")
            self.assertEqual(geometry(card["id"]), (1502, 946, 392, 108))
        wait_until(lambda: not self.cards(), timeout=12, interval=0.25, what="the result cards to close")
        wait_until(lambda: not [label for label in self.windows() if label.startswith("result-")], timeout=10,
                   what="the closed result cards to be gone")
        self.assertTrue(self.windows().get("main", {}).get("mapped"))

    def test_area_capture_overlay_crop_and_cancel(self):
        session = self.reply("start_capture", {"mode": "screenshot"})
        self.assertEqual(session["mode"], "screenshot")
        self.assertEqual({key: session["source"][key] for key in ("width", "height", "monitorX", "monitorY")},
                         {"width": 1920, "height": 1080, "monitorX": 0, "monitorY": 0})
        frozen = session["source"]["path"]
        self.assertEqual([str(path) for path in self.captures.iterdir()], [frozen])
        overlay = wait_until(lambda: (w := self.windows().get("capture", {})).get("mapped") and w,
                             what="the overlay")
        self.assertEqual(geometry(overlay["id"]), (0, 0, 1920, 1080))
        self.assertFalse(self.windows().get("main", {}).get("mapped"))
        self.assertEqual(self.reply("get_capture_session"), session)

        self.assertEqual(self.driver.invoke("capture_crop", {"rect": {"x": 0, "y": 0, "width": 0.0001, "height": 1}}),
                         {"error": "errNoSelection"})
        rect = {"x": LEFT / 1920, "y": TOP / 1080, "width": WIDTH / 1920, "height": HEIGHT / 1080}
        saved = self.reply("capture_crop", {"rect": rect})
        width, height, pixels = png.rgba(Path(saved).read_bytes())
        self.assertEqual((width, height), (WIDTH, HEIGHT))
        self.assertTrue(pixels == b"".join(pattern_row(y) for y in range(HEIGHT)), "the crop differs from the picture")
        self.assertEqual(list(self.captures.iterdir()), [])
        self.assertIsNone(self.reply("get_capture_session"))
        wait_until(lambda: self.windows().get("main", {}).get("mapped") and not self.windows().get("capture", {}).get("mapped"),
                   what="the home window back and the overlay gone")

        session = self.reply("start_capture", {"mode": "recording"})
        self.assertEqual(session["mode"], "recording")
        self.assertIsNone(self.reply("cancel_capture"))
        self.assertEqual(list(self.captures.iterdir()), [])
        wait_until(lambda: self.windows().get("main", {}).get("mapped") and not self.windows().get("capture", {}).get("mapped"),
                   what="the home window back after the cancel")

    def test_closing_the_overlay_cancels_the_capture(self):
        self.reply("start_capture", {"mode": "screenshot"})
        overlay = wait_until(lambda: (w := self.windows().get("capture", {})).get("mapped") and w,
                             what="the overlay")
        subprocess.run(["wmctrl", "-i", "-c", overlay["id"]], check=True, env=self.env)
        wait_until(lambda: not self.windows().get("capture", {}).get("mapped"), what="the overlay to hide")
        self.assertIn("capture", self.windows(), "the overlay was destroyed")
        self.assertIsNone(self.reply("get_capture_session"))
        self.assertEqual(list(self.captures.iterdir()), [])
        wait_until(lambda: self.windows().get("main", {}).get("mapped"), what="the home window back")
        # The overlay serves the next capture as well.
        self.assertEqual(self.reply("start_capture", {"mode": "screenshot"})["source"]["width"], 1920)
        self.assertIsNone(self.reply("cancel_capture"))

    def view_handle(self, view, known=()):
        """The handle of a page showing `view` that is not among `known`."""
        def find():
            for handle in self.driver.handles():
                if handle in known:
                    continue
                self.driver.switch_to(handle)
                if self.driver.run("return document.body && document.body.dataset.view || null") == view:
                    return handle
            return None
        return wait_until(find, what=f"a page of the view {view}")

    def test_the_road_drag_on_the_overlay_enter_card_and_pin(self):
        frozen = Path(self.reply("start_capture", {"mode": "screenshot"})["source"]["path"])
        wait_until(lambda: self.windows().get("capture", {}).get("mapped"), what="the overlay")
        self.driver.switch_to(self.views["capture"])
        # The frozen image reaches the overlay through the asset scheme.
        wait_until(lambda: self.driver.run(
            "const i = document.querySelector('.capture-screen'); return !!i && i.complete && i.naturalWidth === 1920"),
            what="the frozen image on the overlay")
        # What the overlay shows is the frozen file as a whole, and that file is the screen.
        shown = self.driver.run_async(
            "fetch(document.querySelector('.capture-screen').src).then((r) => r.arrayBuffer()).then((b) => {"
            "  const bytes = new Uint8Array(b); let a = 1, s = 0;"
            "  for (const x of bytes) { a = (a + x) % 65521; s = (s + a) % 65521; }"
            "  done([bytes.length, s * 65536 + a]); }, (e) => done(String(e)));")
        data = frozen.read_bytes()
        self.assertEqual(shown, [len(data), zlib.adler32(data)], "the overlay shows another picture")
        width, height, pixels = png.rgba(frozen.read_bytes())
        self.assertTrue((width, height, pixels) == (1920, 1080, expected_screen()), "the frozen image is not the screen")
        # A page driven by WebDriver takes its button presses from WebDriver, not from the X server.
        # The pixel under the pointer at each end belongs to the selection.
        self.driver.pointer_drag((LEFT, TOP), (LEFT + WIDTH // 2, TOP + HEIGHT // 2),
                                 (LEFT + WIDTH - 1, TOP + HEIGHT - 1))
        chip = lambda: self.driver.run("const c = document.querySelector('.capture-size-chip'); return c && c.textContent")
        wait_until(lambda: chip() == f"{WIDTH} × {HEIGHT}", timeout=10, what=f"the size chip of the dragged area: {chip()}")
        self.driver.press_key("\ue007")
        saved = wait_until(lambda: [p for p in self.screenshots.glob("Kelto-*.png")], what="the saved screenshot")[0]
        wait_until(lambda: saved.stat().st_size > 0, what="the screenshot written")
        width, height, pixels = png.rgba(saved.read_bytes())
        self.assertEqual((width, height), (WIDTH, HEIGHT))
        self.assertTrue(pixels == b"".join(pattern_row(y) for y in range(HEIGHT)), "the crop differs from the picture")

        wait_until(lambda: self.cards(), what="the result card")
        card = self.view_handle("result-card", known=set(self.views.values()))
        wait_until(lambda: self.driver.run(
            "const i = document.querySelector('.result-card-thumb img'); return !!i && i.complete && i.naturalWidth > 0"),
            what="the card's thumbnail")
        self.driver.switch_to(card)
        subprocess.run(["xdotool", "mousemove", "960", "540"], check=True, env=self.env)
        self.driver.run("document.querySelector('.result-card-pin').click()")
        pin = wait_until(lambda: (w := self.windows().get("pin", {})).get("mapped") and w, what="the pin window")
        # 300 x 200 is fitted into 1040 x 1040 (1040 x 693), then shown at half that size.
        x, y, w, h = geometry(pin["id"])
        self.assertEqual((w, abs(h - 347) <= 1), (520, True))
        self.assertEqual((x + w // 2, abs(y + h // 2 - 540) <= 1), (960, True))
        self.driver.window_of("pin")
        wait_until(lambda: self.driver.run(
            "const i = document.querySelector('.pin-picture'); return !!i && i.naturalWidth === 1040"),
            what="the pinned picture")


def screen_pixel(env, x, y):
    """The (red, green, blue) that the screen shows at (x, y)."""
    data = subprocess.run(["import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "rgb:-"], env=env,
                          capture_output=True, check=True, timeout=30).stdout
    return tuple(data[:3])


class PixelWatch:
    """One pixel of the screen read over and over on a connection of its own, each new colour
    kept, until stopped."""

    def __init__(self, env, x, y):
        xlib = ctypes.CDLL("libX11.so.6")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        xlib.XGetImage.restype = ctypes.c_void_p
        xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                   ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        xlib.XGetPixel.restype = ctypes.c_ulong
        xlib.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xlib, self.x, self.y = xlib, x, y
        self.display = xlib.XOpenDisplay(env["DISPLAY"].encode())
        self.colours = []
        self.running = True
        self.thread = threading.Thread(target=self.watch)
        self.thread.start()

    def watch(self):
        root = self.xlib.XDefaultRootWindow(self.display)
        while self.running:
            # ZPixmap; the image is left to the process's end, as the test reads few hundred.
            image = self.xlib.XGetImage(self.display, root, self.x, self.y, 1, 1, 0xFFFFFFFF, 2)
            value = self.xlib.XGetPixel(image, 0, 0)
            colour = ((value >> 16) & 255, (value >> 8) & 255, value & 255)
            if not self.colours or self.colours[-1] != colour:
                self.colours.append(colour)

    def stop(self):
        self.running = False
        self.thread.join()
        self.xlib.XCloseDisplay(self.display)
        return self.colours


def dimmed(colour):
    """`colour` under the overlay's dim layer, #140f1147."""
    alpha = 0x47 / 255
    return tuple(round(c * (1 - alpha) + d * alpha) for c, d in zip(colour, (0x14, 0x0f, 0x11)))


def near(colour, expected):
    return all(abs(a - b) <= 3 for a, b in zip(colour, expected))


class CornerToCornerTest(DesktopTestCase):
    """The whole road with real X input: a hotkey opens the overlay, xdotool drags from the first
    pixel of the monitor to its last and presses Enter at once."""

    def setUp(self):
        super().setUp()
        show_test_pattern(self)
        self.start_kelto()
        self.wait_for_windows(mapped={"main"})
        wait_until(lambda: self.log().count("Registered global shortcut") >= 3, what=f"the hotkeys\n{self.log()}")

    def mapped(self, label):
        return kelto_windows(self.kelto.pid).get(label, {}).get("mapped")

    def hotkey(self, digit):
        subprocess.run(["xdotool", "keydown", f"alt+shift+{digit}"], check=True, env=self.env)
        subprocess.run(["xdotool", "keyup", digit, "shift", "alt"], check=True, env=self.env)

    def drag_corner_to_corner_and_enter(self, digit):
        self.hotkey(digit)
        wait_until(lambda: self.mapped("capture"), what=f"the overlay\n{self.log()}")
        # The overlay shows the frozen blue screen dimmed from its first frame; its page takes the
        # drag once it holds the session, which it shows by drawing its hint at the bottom.
        blue = dimmed((0, 0, 255))
        wait_until(lambda: near(screen_pixel(self.env, 5, 5), blue) and not near(screen_pixel(self.env, 960, 1000), blue),
                   what="the overlay's page with its session")
        subprocess.run(["xdotool", "mousemove", "0", "0", "mousedown", "1", "mousemove", "960", "540",
                        "mousemove", "1919", "1079", "mouseup", "1", "key", "Return"], check=True, env=self.env)

    def test_each_overlay_shows_its_own_frozen_screen_from_its_first_frame(self):
        # Away from the test picture: only the desktop's colour is there, another one for each
        # capture, so a frame of an earlier capture, or one without its picture, would show.
        for name, colour in (("#ff0000", (255, 0, 0)), ("#00ff00", (0, 255, 0)), ("#ffff00", (255, 255, 0))):
            subprocess.run(["xsetroot", "-solid", name], check=True, env=self.env)
            wait_until(lambda: screen_pixel(self.env, 1800, 1000) == colour, what=f"the desktop in {name}")
            watch = PixelWatch(self.env, 1800, 1000)
            self.hotkey("2")
            wait_until(lambda: self.mapped("capture"), what=f"the overlay\n{self.log()}")
            # Until the page has taken over from the picture laid over it, and a while after.
            time.sleep(1.5)
            colours = watch.stop()
            self.assertEqual(colours[0], colour, colours)
            self.assertTrue(len(colours) >= 2 and all(near(c, dimmed(colour)) for c in colours[1:]),
                            f"{name}: the overlay showed {colours}")
            subprocess.run(["xdotool", "key", "Escape"], check=True, env=self.env)
            wait_until(lambda: not self.mapped("capture"), what="the overlay gone")

    def test_a_screenshot_from_corner_to_corner_is_the_whole_monitor(self):
        screenshots = self.home / "Pictures" / "Kelto"
        self.drag_corner_to_corner_and_enter("2")
        saved = wait_until(lambda: screenshots.is_dir() and list(screenshots.glob("Kelto-*.png")),
                           what=f"the screenshot\n{self.log()}")
        self.assertEqual(len(saved), 1)
        width, height, pixels = png.rgba(saved[0].read_bytes())
        self.assertEqual((width, height), (1920, 1080))
        self.assertTrue(pixels == expected_screen(), "the screenshot differs from the screen")

    def test_a_recording_from_corner_to_corner_is_the_whole_monitor(self):
        recordings = self.home / "Videos" / "Kelto"
        self.drag_corner_to_corner_and_enter("3")
        wait_until(lambda: self.mapped("recorder"), what=f"the recorder bar after Enter\n{self.log()}")
        self.hotkey("3")
        video = wait_until(lambda: not self.mapped("recorder") and recordings.is_dir()
                           and list(recordings.glob("*.mp4")), what=f"the saved video\n{self.log()}")[0]
        probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                "stream=width,height", "-of", "csv=p=0", str(video)],
                               capture_output=True, text=True, timeout=30)
        self.assertEqual(probe.stdout.strip(), "1920,1080")


class KilledSaveTest(DesktopTestCase):
    """Screenshots saved by the command harness on this display, killed with SIGKILL at changing
    points of the save: every final name holds a whole picture, or there is none."""

    def test_every_screenshot_name_holds_a_whole_picture_after_kills(self):
        screenshots = self.home / "Pictures" / "Kelto"
        lines = "".join('{"cmd":"capture_fullscreen"}\n' for _ in range(40))
        random = __import__("random").Random(7)
        for _ in range(12):
            harness = subprocess.Popen([str(BUILD / "kelto-cmd")], env=self.env, stdin=subprocess.PIPE,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            harness.stdin.write(lines.encode())
            harness.stdin.flush()
            time.sleep(random.uniform(0.05, 0.6))
            harness.kill()
            harness.wait()
            harness.stdin.close()
        finals = sorted(screenshots.glob("Kelto-*.png")) if screenshots.is_dir() else []
        self.assertTrue(finals, "no screenshot was saved before the kills")
        for path in finals:
            data = path.read_bytes()
            self.assertEqual(png.size(data), (1920, 1080), path.name)
            self.assertEqual(len(png.rgba(data)[2]), 1920 * 1080 * 4, path.name)
