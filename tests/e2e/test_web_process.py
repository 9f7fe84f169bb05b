"""The pages of every window in one web process, each page its own, and the windows' return after
that process dies."""
import os
import signal
import socket
import subprocess
import unittest
from pathlib import Path

from e2e.desktop import KELTO, DesktopTestCase, WebDriver, children_of, free_port, wait_until

# The recorder loads its page only while a recording runs.
VIEWS = {"main", "radial", "capture", "pin", "editor"}


def web_processes(pid):
    """The WebKit web processes anywhere below the process `pid`."""
    found = []
    for child in children_of(pid):
        try:
            program = Path(f"/proc/{child}/cmdline").read_bytes().split(b"\0")[0]
        except OSError:
            continue
        if program.endswith(b"WebKitWebProcess"):
            found.append(child)
        found += web_processes(child)
    return found


class WebProcessTest(DesktopTestCase):
    def setUp(self):
        super().setUp()
        # Started here rather than by the driver: a page crash ends the driver's session, and the
        # program must outlive it to be driven again by a new one.
        inspector = f"127.0.0.1:{free_port()}"
        self.kelto = self.start([KELTO], env=dict(self.env, KELTO_WEBDRIVER="1", WEBKIT_INSPECTOR_SERVER=inspector))
        wait_until(lambda: self.accepts(inspector), what=f"the inspector server\n{self.log()}")
        self.driver = WebDriver(self, self.env, target=inspector)
        # Its name starts the editor's title, by which the window list finds the window.
        picture = self.home / "Kelto shot.png"
        subprocess.run(["convert", "-size", "300x200", "xc:orange", str(picture)], check=True)
        self.views = self.driver.show_pin_and_editor(picture)
        self.assertEqual(set(self.views), VIEWS)

    @staticmethod
    def accepts(address):
        host, port = address.rsplit(":", 1)
        try:
            socket.create_connection((host, int(port)), timeout=1).close()
            return True
        except OSError:
            return False

    def tearDown(self):
        self.driver.close()
        super().tearDown()

    def mark_every_page(self):
        for view, handle in self.views.items():
            self.driver.switch_to(handle)
            self.driver.run("window.__mark = arguments[0];", view)

    def assert_every_page_answers(self, marked):
        for view, handle in self.views.items():
            with self.subTest(view=view):
                self.driver.switch_to(handle)
                self.assertEqual(self.driver.run("return document.body.dataset.view"), view)
                # Each page sees only its own script state.
                self.assertEqual(self.driver.run("return window.__mark || null"), view if marked else None)
                self.assertEqual(self.driver.invoke("recording_capabilities"),
                                 {"reply": {"audio": False, "fps": True}})

    def test_every_window_has_a_page_of_its_own_in_one_web_process(self):
        self.assertEqual(len(web_processes(self.kelto.pid)), 1)
        self.mark_every_page()
        self.assert_every_page_answers(marked=True)

    def test_a_crashed_web_process_is_reported_and_every_window_loads_its_page_again(self):
        self.mark_every_page()
        [crashed] = web_processes(self.kelto.pid)
        os.kill(crashed, signal.SIGKILL)

        def reported():
            log = self.log()
            return all(f"the page of window {view} stopped (it crashed); loading it again" in log for view in VIEWS)
        wait_until(reported, what=f"the crash to be reported for every window\n{self.log()}")

        # The crash ended the session; a new one finds every window with its page loaded afresh.
        self.driver.end_session()
        self.driver.new_session()
        self.views = self.driver.windows_by_view()
        self.assertEqual(set(self.views), VIEWS)
        self.assert_every_page_answers(marked=False)
        self.wait_for_windows(mapped={"main", "pin", "editor"})
        self.assertNotIn(crashed, web_processes(self.kelto.pid))
        self.assertEqual(len(web_processes(self.kelto.pid)), 1, "the pages came back in several web processes")


if __name__ == "__main__":
    unittest.main()
