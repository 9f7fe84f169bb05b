"""The home window in the real program: its recent list follows the back end's history."""
import subprocess
import unittest

from e2e.desktop import DesktopTestCase, WebDriver, wait_until


def shows_folder(text, folder):
    """Whether `text` is `folder`, whole or cut in its middle with "…"."""
    if "…" not in text:
        return text == folder
    start, end = text.split("…", 1)
    return folder.startswith(start) and folder.endswith(end) and len(start) + len(end) < len(folder)


RECENT_NAMES = "return [...document.querySelectorAll('.home-recent strong')].map((el) => el.textContent)"


def make_picture(path):
    subprocess.run(["convert", "-size", "40x30", "gradient:orange-white", str(path)], check=True)


class RecentListTest(DesktopTestCase):
    def test_conversions_before_start_and_while_running_show_in_the_recent_list(self):
        pictures = self.home / "Pictures"
        pictures.mkdir()
        make_picture(pictures / "before.png")
        make_picture(pictures / "after.png")

        # Before the program starts: a conversion through the command harness, in the same home.
        out = self.commands({"cmd": "perform_file_action", "args": {
            "jobId": "before", "action": "convert", "paths": [str(pictures / "before.png")], "target": "jpg"}})
        self.assertIsNone(out[-1]["payload"]["error"], out)

        driver = WebDriver(self, dict(self.env, KELTO_WEBDRIVER="1"))
        self.addCleanup(driver.close)
        views = driver.windows_by_view()
        driver.switch_to(views["main"])
        wait_until(lambda: driver.run(RECENT_NAMES) == ["before.jpg"], what="the earlier result in the list")

        # While it runs: a job started by another window; the list hears of it by "history://changed".
        driver.switch_to(views["radial"])
        self.assertEqual(driver.invoke("perform_file_action", {
            "jobId": "after", "action": "flip", "paths": [str(pictures / "after.png")]}), {"reply": None})
        driver.switch_to(views["main"])
        wait_until(lambda: driver.run(RECENT_NAMES) == ["after (flipped).png", "before.jpg"],
                   what=f"the new result in the list, not {driver.run(RECENT_NAMES)}")
        folders = driver.run("return [...document.querySelectorAll('.home-recent small')].map((el) => el.textContent)")
        # A folder too long for the row is cut in its middle; its end always shows.
        self.assertTrue(all(" · " in text and shows_folder(text.split(" · ", 1)[1], str(pictures))
                            and text.endswith("/Pictures") for text in folders), folders)


if __name__ == "__main__":
    unittest.main()
