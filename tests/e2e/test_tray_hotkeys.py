"""The tray icon with its menu, the global hotkeys and the instance lock of the real program."""
import subprocess
import unittest
from pathlib import Path

from e2e.desktop import BUILD, DesktopTestCase, WebDriver, children_of, kelto_windows, wait_until, x11

HOTKEY_LINES = [f"Registered global shortcut: Alt+Shift+{key}" for key in (2, 3, 4)]
TEXT = "const el = document.querySelector(arguments[0]); return el ? el.textContent : null;"
ENABLED = "const el = document.querySelector(arguments[0]); return el !== null && !el.disabled;"

# A panel with nothing but an XEmbed system tray along the bottom of the screen.
TINT2_CONFIG = """panel_items = S
panel_size = 100% 32
panel_position = bottom center horizontal
systray_padding = 0 0 2
systray_icon_size = 24
"""


# One physical press of Alt+Shift+DIGIT each, its keys let go in the orders people and xdotool use.
def press_orders(digit):
    down = ["keydown", "alt", "keydown", "shift", "keydown", digit]
    return [
        ("xdotool key", ["key", f"alt+shift+{digit}"]),
        ("Shift let go first", down + ["keyup", "shift", "keyup", digit, "keyup", "alt"]),
        ("Alt let go first", down + ["keyup", "alt", "keyup", "shift", "keyup", digit]),
        ("the digit let go first", down + ["keyup", digit, "keyup", "shift", "keyup", "alt"]),
        ("xdotool key again", ["key", f"alt+shift+{digit}"]),
    ]


def hotkey_lines(log):
    return [line for line in log.splitlines() if "global shortcut" in line]


class CaptureOnDesktop(DesktopTestCase):
    """Kelto started on its own, with its hotkeys registered."""

    def start_with_hotkeys(self):
        kelto = self.start_kelto()
        self.wait_for_windows(mapped={"main"})
        wait_until(lambda: len(hotkey_lines(self.log())) >= 3, what=f"the hotkey lines\n{self.log()}")
        self.screenshots = self.home / "Pictures" / "Kelto"
        return kelto

    def saved_screenshots(self):
        return sorted(self.screenshots.glob("Kelto-*.png")) if self.screenshots.is_dir() else []

    def mapped(self):
        return {label for label, window in kelto_windows(self.kelto.pid).items() if window["mapped"]}


class HotkeyCaptureTest(CaptureOnDesktop):
    def test_alt_shift_4_saves_the_screen_and_shows_a_result_card(self):
        self.start_with_hotkeys()
        subprocess.run(["xdotool", "key", "alt+shift+4"], check=True, env=self.env)
        # The name is claimed before the picture is written into it.
        saved = wait_until(lambda: [path for path in self.saved_screenshots()
                                    if path.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"],
                           what=f"a screenshot\n{self.log()}")
        self.assertEqual(len(self.saved_screenshots()), 1)
        wait_until(lambda: any(label.startswith("result-") for label in self.mapped()), what="the result card")

    def test_every_press_of_alt_shift_4_saves_one_screenshot_whatever_order_its_keys_are_let_go(self):
        self.start_with_hotkeys()
        for count, (order, keys) in enumerate(press_orders("4"), start=1):
            subprocess.run(["xdotool", *keys], check=True, env=self.env)
            wait_until(lambda: len(self.saved_screenshots()) >= count,
                       what=f"screenshot {count}, after a press with {order}\n{self.log()}")
            self.assertEqual(len(self.saved_screenshots()), count, order)

    def test_a_held_alt_shift_4_saves_one_screenshot(self):
        self.start_with_hotkeys()
        # Longer than the X server's auto-repeat delay: the digit repeats while it is held.
        subprocess.run(["xdotool", "keydown", "alt+shift+4", "sleep", "1.2", "keyup", "shift", "sleep", "0.5",
                        "keyup", "4", "keyup", "alt"], check=True, env=self.env)
        wait_until(self.saved_screenshots, what=f"the screenshot\n{self.log()}")
        # The next press is the second; a repeat taken for a press would have made it the third.
        subprocess.run(["xdotool", "key", "alt+shift+4"], check=True, env=self.env)
        wait_until(lambda: len(self.saved_screenshots()) >= 2, what=f"the second screenshot\n{self.log()}")
        self.assertEqual(len(self.saved_screenshots()), 2)

    def test_alt_shift_2_opens_the_overlay_and_its_release_alone_does_nothing(self):
        self.start_with_hotkeys()
        subprocess.run(["xdotool", "keydown", "alt+shift+2"], check=True, env=self.env)
        wait_until(lambda: "capture" in self.mapped(), what=f"the capture overlay\n{self.log()}")
        subprocess.run(["xdotool", "keyup", "alt+shift+2"], check=True, env=self.env)
        self.assertEqual(self.saved_screenshots(), [])


class HotkeyOverlayTest(DesktopTestCase):
    """The overlay and the recording that Alt+Shift+2 and Alt+Shift+3 start, driven from the page."""

    def setUp(self):
        super().setUp()
        self.driver = WebDriver(self, dict(self.env, KELTO_WEBDRIVER="1"))
        self.driver.switch_to(self.driver.windows_by_view()["main"])
        self.kelto_pid = children_of(self.driver.process.pid)[0]
        wait_until(lambda: len(hotkey_lines(self.log("webdriver"))) >= 3, what="the hotkey lines")

    def tearDown(self):
        # The program goes first, with its key grabs, while the driver that started it still runs.
        self.driver.close()
        super().tearDown()

    def mapped(self, label):
        return kelto_windows(self.kelto_pid).get(label, {}).get("mapped", False)

    def press(self, keys):
        subprocess.run(["xdotool", *keys], check=True, env=self.env)

    def reply(self, command, args=None):
        answer = self.driver.invoke(command, args)
        self.assertIn("reply", answer, answer)
        return answer["reply"]

    def test_every_press_of_alt_shift_2_opens_the_overlay(self):
        for order, keys in press_orders("2"):
            self.press(keys)
            wait_until(lambda: self.mapped("capture"), what=f"the overlay, after a press with {order}")
            self.assertEqual(self.reply("get_capture_session")["mode"], "screenshot")
            self.assertIsNone(self.reply("cancel_capture"))
            wait_until(lambda: not self.mapped("capture"), what="the overlay to close")

    def test_alt_shift_3_starts_and_the_next_press_stops_a_recording_whatever_order_its_keys_are_let_go(self):
        videos = self.home / "Videos" / "Kelto"
        orders = press_orders("3")
        for made, (start, stop) in enumerate(zip(orders[0::2], orders[1::2]), start=1):
            self.press(start[1])
            wait_until(lambda: self.mapped("capture"), what=f"the overlay, after a press with {start[0]}")
            self.assertEqual(self.reply("get_capture_session")["mode"], "recording")
            session = self.reply("start_recording", {"rect": {"x": 0.25, "y": 0.25, "width": 0.25, "height": 0.25},
                                                     "options": {"audio": False, "fps": 30}})
            wait_until(lambda: self.mapped("recorder"), what="the recorder bar")
            self.assertEqual(self.reply("recording_status"), session)
            # Stopped once ffmpeg has written frames, so the stop has a video to save.
            output = Path(session["output"])
            wait_until(lambda: output.exists() and output.stat().st_size > 0, what="the first frames")
            self.press(stop[1])
            wait_until(lambda: self.reply("recording_status") is None,
                       what=f"the recording to stop, after a press with {stop[0]}\n{self.log('webdriver')}")
            wait_until(lambda: not self.mapped("recorder"), what="the recorder bar to hide")
            self.assertEqual(len(list(videos.glob("*.mp4"))), made)
        # The last order opens the overlay again rather than being taken for a held key.
        self.press(orders[-1][1])
        wait_until(lambda: self.mapped("capture"), what=f"the overlay, after a press with {orders[-1][0]}")


class HotkeyTest(DesktopTestCase):
    def test_start_up_registers_the_three_hotkeys_in_order_and_opens_the_lock_file(self):
        self.start_kelto()
        lines = wait_until(lambda: len(hotkey_lines(self.log())) >= 3 and hotkey_lines(self.log()),
                           what=f"the hotkey lines\n{self.log()}")
        self.assertEqual(lines, HOTKEY_LINES)
        self.assertTrue((self.home / ".config" / "app.vam.kelto" / "kelto.lock").is_file())

    def test_a_hotkey_held_by_another_program_is_reported_and_taken_back_once_it_is_free(self):
        holder = self.start([str(BUILD / "kelto-grab-key"), "3"], name="holder")
        wait_until(lambda: "grabbed" in self.log("holder"), what="the other program's grab")

        driver = WebDriver(self, dict(self.env, KELTO_WEBDRIVER="1"))
        try:
            driver.switch_to(driver.windows_by_view()["main"])
            lines = wait_until(lambda: len(hotkey_lines(self.log("webdriver"))) >= 3
                               and hotkey_lines(self.log("webdriver")), what="the hotkey lines")
            self.assertEqual(lines, [HOTKEY_LINES[0],
                                     "Could not register global shortcut Alt+Shift+3: "
                                     "another program holds this key combination",
                                     HOTKEY_LINES[2]])
            status = {"live": False, "hotkeys": ["Alt+Shift+2", "Alt+Shift+3", "Alt+Shift+4"], "others": [],
                      "failed": ["Alt+Shift+3"]}
            self.assertEqual(driver.invoke("hotkey_status"), {"reply": status})

            holder.terminate()
            holder.wait(timeout=10)
            self.assertEqual(driver.invoke("reclaim_hotkeys"), {"reply": dict(status, live=True, failed=[])})
            self.assertEqual(driver.invoke("hotkey_status"), {"reply": dict(status, live=True, failed=[])})
            self.assertEqual(hotkey_lines(self.log("webdriver"))[3:], HOTKEY_LINES)
            self.assertEqual(driver.invoke("quit_other_instances"), {"reply": 0})
        finally:
            driver.close()


    def test_the_home_window_names_a_held_hotkey_and_its_fix_says_when_it_works_again(self):
        holder = self.start([str(BUILD / "kelto-grab-key"), "3"], name="holder")
        wait_until(lambda: "grabbed" in self.log("holder"), what="the other program's grab")

        driver = WebDriver(self, dict(self.env, KELTO_WEBDRIVER="1"))
        try:
            driver.switch_to(driver.windows_by_view()["main"])
            wait_until(lambda: driver.run("const el = document.querySelector('.setup-start');"
                                          "if (!el) return false; el.click(); return true;"), what="the setup checklist")
            alert = ".home-alert-hotkeys .ui-banner__copy"
            wait_until(lambda: driver.run(TEXT, alert) == "Another program holds Alt+Shift+3 (Record area), "
                                                          "so this shortcut does nothing here.",
                       what=f"the alert naming the held shortcut, not {driver.run(TEXT, alert)!r}")
            fix = ".home-alert-hotkeys button"

            # Still held: the alert says that it tried.
            driver.click(fix)
            wait_until(lambda: driver.run(TEXT, alert) == "Tried again: another program still holds "
                                                          "Alt+Shift+3 (Record area). Close it, then try again.",
                       what=f"the outcome of the fix, not {driver.run(TEXT, alert)!r}")

            # Freed: the next try takes it, the alert goes and a toast says so.
            holder.terminate()
            holder.wait(timeout=10)
            wait_until(lambda: driver.run(ENABLED, fix), what="the fix button enabled again")
            driver.click(fix)
            wait_until(lambda: driver.run(TEXT, ".main-toast") == "The global shortcuts work again.",
                       what=f"the toast, not {driver.run(TEXT, '.main-toast')!r}")
            self.assertIsNone(driver.run(TEXT, alert))
            self.assertEqual(driver.invoke("hotkey_status")["reply"]["failed"], [])
        finally:
            driver.close()


class TrayTest(CaptureOnDesktop):
    def setUp(self):
        super().setUp()
        config = self.root / "tint2rc"
        config.write_text(TINT2_CONFIG)
        self.start(["tint2", "-c", str(config)], name="tint2")

    def tray_icon(self):
        """The geometry (x, y, width, height) of Kelto's icon once the panel has embedded it."""
        def embedded():
            tree = x11("xwininfo", "-root", "-tree")
            panel = next((line for line in tree.splitlines() if '"tint2"' in line), None)
            if not panel:
                return None
            for line in tree.splitlines():
                # The icon's window carries the class of every window of Kelto.
                if '("kelto" "Kelto")' in line:
                    info = x11("xwininfo", "-id", line.split()[0])
                    if "IsViewable" in info and "Absolute upper-left Y:" in info:
                        values = {key: int(info.split(key)[1].split()[0]) for key in
                                  ("Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:")}
                        if values["Absolute upper-left Y:"] > 1000:
                            return tuple(values.values())
            return None
        return wait_until(embedded, what=f"the tray icon in the panel\n{self.log('tint2')}")

    def open_menu_and_choose(self, position):
        """Clicks the icon and picks the menu's item at `position` (1 is the first) by keyboard."""
        x, y, width, height = self.tray_icon()
        subprocess.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "click", "1"], check=True)
        wait_until(self.menu_mapped, what="the tray menu")
        subprocess.run(["xdotool", "key", *(["Down"] * position), "Return"], check=True)

    @staticmethod
    def menu_mapped():
        """Whether one of Kelto's popup menus is on screen."""
        for line in x11("xwininfo", "-root", "-tree").splitlines():
            if '"kelto"' not in line or not line.strip().startswith("0x"):
                continue
            window = line.split()[0]
            if ("POPUP_MENU" in x11("xprop", "-id", window, "_NET_WM_WINDOW_TYPE")
                    and "IsViewable" in x11("xwininfo", "-id", window)):
                return True
        return False

    def test_the_menu_s_full_screen_item_takes_a_screenshot(self):
        self.start_with_hotkeys()
        self.open_menu_and_choose(3)
        wait_until(self.saved_screenshots, what=f"a screenshot\n{self.log()}")

    def test_the_icon_shows_in_the_tray_and_quit_ends_the_program_with_code_0(self):
        kelto = self.start_with_hotkeys()
        # Open, capture, full screen, record, OCR, then Quit past the separator.
        self.open_menu_and_choose(6)
        self.assertEqual(kelto.wait(timeout=30), 0, self.log())


if __name__ == "__main__":
    unittest.main()
