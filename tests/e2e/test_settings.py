"""The settings sheet in the real program: it opens from the home window, its language reaches
every window and the tray menu, and a folder chosen there is where the next conversion writes."""
import os
import re
import subprocess
import unittest

from e2e.desktop import DesktopTestCase, WebDriver, wait_until

CLICK = "const el = document.querySelector(arguments[0]); if (!el) return false; el.click(); return true;"
CHINESE = re.compile("[\u4e00-\u9fff]")
TRAY_MENU = "/org/ayatana/NotificationItem/kelto/Menu"


def gdbus(*args):
    """What gdbus prints, in UTF-8 whatever the test's locale; empty when the call failed."""
    done = subprocess.run(["gdbus", "call", "--session", *args], capture_output=True,
                          env=dict(os.environ, LC_ALL="C.UTF-8"))
    return done.stdout.decode("utf-8") if done.returncode == 0 else ""


def tray_menu_items(pids):
    """The tray menu's items as (label, shortcut) pairs, the shortcut's keys joined by "+" or None,
    as the indicator of one of the processes `pids` publishes them on the session bus, or None
    before it does."""
    bus = ["--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus"]
    for name in re.findall(r"'(:[0-9.]+)'", gdbus(*bus, "--method", "org.freedesktop.DBus.ListNames")):
        pid = re.search(r"uint32 (\d+)", gdbus(*bus, "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", name))
        if not pid or int(pid.group(1)) not in pids:
            continue
        layout = gdbus("--dest", name, "--object-path", TRAY_MENU, "--method", "com.canonical.dbusmenu.GetLayout",
                       "--", "0", "-1", "@as []")
        items = []
        # Each item is "(id, {properties}, [children])"; the root and separators carry no label.
        for properties in re.findall(r"\(\d+, \{([^{}]*)\}", layout):
            label = re.search(r"'label': <'([^']*)'>", properties)
            if not label:
                continue
            shortcut = re.search(r"'shortcut': <\[\[([^\]]*)\]\]>", properties)
            keys = re.findall(r"'([^']*)'", shortcut.group(1)) if shortcut else None
            items.append((label.group(1), "+".join(keys) if keys else None))
        if items:
            return items
    return None


def tray_menu_labels(pids):
    """The tray menu's item labels, or None before the menu is published."""
    items = tray_menu_items(pids)
    return [label for label, _ in items] if items else None


class SettingsSheetTest(DesktopTestCase):
    def test_language_and_output_folder_from_the_sheet(self):
        driver = WebDriver(self, dict(self.env, KELTO_WEBDRIVER="1"))
        self.addCleanup(driver.close)
        views = driver.windows_by_view()
        driver.switch_to(views["main"])

        # A fresh profile: the checklist comes first; its start button dismisses it for good.
        wait_until(lambda: driver.run(CLICK, ".setup-start"), what="the setup checklist")
        wait_until(lambda: driver.run("return document.querySelector('.setup-scrim') === null"),
                   what="the checklist to close")
        wait_until(lambda: driver.invoke("get_app_settings")["reply"]["setupReviewed"], what="the setup reviewed")

        english = wait_until(lambda: tray_menu_items(driver.programs), what="the tray menu")
        # The shortcuts travel in the menu protocol's own property; no label carries one after a
        # tab, which StatusNotifier hosts would show as it stands.
        self.assertEqual(english, [("Open Kelto", None), ("Capture area", "Alt+Shift+2"),
                                   ("Capture full screen", "Alt+Shift+4"), ("Record area", "Alt+Shift+3"),
                                   ("OCR", None), ("Quit Kelto", "Control+q")])
        self.assertEqual([label for label, _ in english if "\t" in label or "\\t" in label], [])

        driver.run(CLICK, ".home-bar [aria-label='Settings']")
        wait_until(lambda: driver.run("return document.querySelector('.home-settings.is-open') !== null"),
                   what="the sheet to open")

        # Every other window whose page shows text in English follows the switch.
        texts = {}
        for view, handle in views.items():
            driver.switch_to(handle)
            texts[view] = driver.run("return document.body.innerText")
        driver.switch_to(views["main"])
        wait_until(lambda: driver.run(
            "const b = [...document.querySelectorAll('.settings-language [role=radio]')]"
            ".find((el) => el.textContent === '简体中文'); if (!b) return false; b.click(); return true;"),
            what="the language control")
        wait_until(lambda: driver.invoke("get_app_settings")["reply"]["language"] == "zh", what="the stored language")
        wait_until(lambda: driver.run("return document.querySelector('.home-settings-head h2').textContent") == "系统设置",
                   what="the sheet in Chinese")
        # Every window holds the choice, and the other pages that show text redraw in it.
        others = [view for view in views if view != "main"]
        for view in others:
            driver.switch_to(views[view])
            wait_until(lambda: driver.run("return localStorage.getItem('kelto.lang')") == "zh",
                       what=f"the language in the {view} window")

        def redrawn():
            changed = []
            for view in others:
                driver.switch_to(views[view])
                text = driver.run("return document.body.innerText")
                if text != texts[view] and CHINESE.search(text):
                    changed.append(view)
            return changed

        if any(texts[view].strip() and not CHINESE.search(texts[view]) for view in others):
            wait_until(redrawn, what="another window's page in Chinese")
        # The tray menu is rebuilt in the new language, every item of it.
        chinese = ["打开 Kelto", "区域截图", "全屏截图", "区域录屏", "文字识别", "退出 Kelto"]
        wait_until(lambda: tray_menu_labels(driver.programs) == chinese, what="the tray menu in Chinese")
        self.assertEqual([shortcut for _, shortcut in tray_menu_items(driver.programs)],
                         [None, "Alt+Shift+2", "Alt+Shift+4", "Alt+Shift+3", None, "Control+q"])
        driver.switch_to(views["main"])

        # A custom folder for file results: the next conversion writes there.
        wait_until(lambda: driver.run(
            "const b = [...document.querySelectorAll('.settings-files [role=radio]')]"
            ".find((el) => el.textContent === '自定义文件夹'); if (!b) return false; b.click(); return true;"),
            what="the file-results control")
        wait_until(lambda: driver.run("return document.querySelector('.settings-output[data-kind=files]') !== null"),
                   what="the file-results folder row")
        chosen = self.home / "Converted"
        chosen.mkdir()
        # The folder dialog is the desktop's own; the row's command is what it would send.
        self.assertIn("reply", driver.invoke("set_output_directory", {"kind": "files", "path": str(chosen)}))
        source = self.home / "shot.png"
        subprocess.run(["convert", "-size", "20x20", "xc:orange", str(source)], check=True)
        self.assertEqual(driver.invoke("perform_file_action", {
            "jobId": "settings", "action": "convert", "paths": [str(source)], "target": "jpg"}), {"reply": None})
        wait_until(lambda: (chosen / "shot.jpg").exists(), what="the result in the chosen folder")
        self.assertFalse((self.home / "shot.jpg").exists())


if __name__ == "__main__":
    unittest.main()
