"""Sharing between two copies of the real program: each on a desktop and in a network namespace of
its own, both made by the test. A file sent from the first copy's home window reaches the second
one's notice; a decline keeps the sender's panel open, an accept stores the file in the receiver's
files folder, and both home windows tell their side of it."""
import json
import os
import subprocess
import unittest
from pathlib import Path

from e2e.desktop import BUILD, DesktopTestCase, WebDriver, wait_until
from support.share_net import Namespaces

SHOTS = Path(__file__).resolve().parents[2] / "ui" / "test-output" / "whole-app"

# Every text the home window's toast line shows, in order, so that a short toast is not missed.
HEAR_TOASTS = """
window.__toasts = [];
const note = () => {
  for (const toast of document.querySelectorAll('.ui-toast')) {
    const text = toast.textContent;
    if (text && window.__toasts[window.__toasts.length - 1] !== text) window.__toasts.push(text);
  }
};
new MutationObserver(note).observe(document.body, {subtree: true, childList: true, characterData: true});
"""
TEXTS = "return [...document.querySelectorAll(arguments[0])].map((el) => el.textContent)"
SETTLED = ("return document.getAnimations().every((a) => a.playState !== 'running'"
           " || a.effect.getTiming().iterations === Infinity)")
SEND_BUTTON = '.home-recent-actions button[aria-label="Send to another Kelto"]'


@unittest.skipUnless(os.geteuid() == 0, "network namespaces need root")
class ShareBetweenTwoCopies(DesktopTestCase):
    def setUp(self):
        super().setUp()
        self.net = Namespaces(2)
        self.addCleanup(self.net.close)  # after the drivers' cleanups have ended both programs
        # Two machines: each copy has a home, a session bus and a display of its own.
        self.alpha_env = self.copy_env("alpha", self.root / "alpha", self.display_in(0, "alpha"))
        self.beta_env = self.copy_env("beta", self.home, self.display_in(1, "beta"))
        self.revealed = self.install_recording_handler("reveal", ["inode/directory"])

        self.picture = self.root / "alpha" / "Pictures" / "harbour view.png"
        self.picture.parent.mkdir(parents=True)
        subprocess.run(["convert", "-size", "640x480", "xc:", "+noise", "Random", str(self.picture)], check=True)
        # Before they start, through the command harness: the first-run checklist is reviewed on
        # both, and the sender has a result in its recent list.
        reviewed = {"cmd": "set_setup_reviewed", "args": {"reviewed": True}}
        self.harness(self.beta_env, reviewed)
        self.harness(self.alpha_env, reviewed, {"cmd": "perform_file_action", "args": {
            "jobId": "flip", "action": "flip", "paths": [str(self.picture)]}})
        self.sent = self.picture.with_name("harbour view (flipped).png")
        self.assertTrue(self.sent.exists())

        self.alpha = self.driver("alpha", self.alpha_env, 0)
        self.beta = self.driver("beta", self.beta_env, 1)
        self.alpha_views = self.alpha.windows_by_view()
        self.beta_views = self.beta.windows_by_view()
        for driver, views in ((self.alpha, self.alpha_views), (self.beta, self.beta_views)):
            driver.switch_to(views["main"])
            driver.run(HEAR_TOASTS)

    def driver(self, name, env, index):
        try:
            driver = WebDriver(self, env, self.net.names[index], f"kelto-{name}", name=name)
        except (AssertionError, OSError) as failure:
            raise AssertionError(f"{failure}\nThe driver and program of {name} wrote:\n{self.log(name)}")
        self.addCleanup(driver.close)
        return driver

    def copy_env(self, name, home, display):
        """HOME, XDG folders, a session bus and a display of the copy's own."""
        run = self.root / f"{name}-run"
        run.mkdir(mode=0o700)
        (self.root / f"{name}-tmp").mkdir()
        bus = run / "bus"
        self.start(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address=unix:path={bus}"],
                   name=f"{name}-bus")
        wait_until(bus.exists, what=f"the session bus of {name}")
        env = dict(self.env)
        env.update(HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"), XDG_DATA_HOME=str(home / ".local" / "share"),
                   XDG_CACHE_HOME=str(home / ".cache"), XDG_RUNTIME_DIR=str(run), TMPDIR=str(self.root / f"{name}-tmp"),
                   DISPLAY=display, DBUS_SESSION_BUS_ADDRESS=f"unix:path={bus}", KELTO_WEBDRIVER="1")
        return env

    def harness(self, env, *calls):
        lines = "".join(json.dumps(call) + "\n" for call in calls)
        done = subprocess.run([str(BUILD / "kelto-cmd")], input=lines, env=env, capture_output=True, text=True,
                              timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        for line in done.stdout.splitlines():
            parsed = json.loads(line)
            self.assertNotIn("error", parsed)
            if parsed.get("event") == "app://file-action-finished":
                self.assertIsNone(parsed["payload"]["error"], line)

    def display_in(self, index, name):
        """An Xvfb with a window manager inside the copy's namespace. Its clients reach it through the
        namespace's own abstract socket: the socket file that every display of that number writes
        in /tmp is not the road, as another namespace's server may hold it."""
        read, write = os.pipe()
        log = open(self.root / f"xvfb-{name}.log", "w")
        self.logs.append(log)
        server = subprocess.Popen(self.net.exec_args(index) + [
            "Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write,), stdout=log, stderr=subprocess.STDOUT)
        self.processes.insert(0, server)  # ended after everything that draws on it
        os.close(write)
        with os.fdopen(read) as answer:
            number = answer.readline().strip()
        self.assertTrue(number, f"the Xvfb of {name} did not start")
        display = f":{number}"
        self.start(self.net.exec_args(index) + ["openbox", "--sm-disable"], env=dict(self.env, DISPLAY=display),
                   name=f"openbox-{name}")
        return display

    def shot(self, driver, name):
        # Once every entrance and transition has ended; the spinners turn for ever.
        wait_until(lambda: driver.run(SETTLED), what=f"the page to settle for {name}")
        driver.screenshot(SHOTS / f"share-{name}.png")

    def texts(self, driver, selector):
        return driver.run(TEXTS, selector)

    def notice(self, known):
        """The handle of the receiver's next share notice, not among `known`, switched to."""
        def find():
            for handle in self.beta.handles():
                if handle in known:
                    continue
                self.beta.switch_to(handle)
                if self.beta.run("return document.body && document.body.dataset.view || null") == "share-notice":
                    return handle
            return None
        handle = wait_until(find, what="the share notice of the receiver")
        kicker = lambda: self.texts(self.beta, ".share-notice-kicker")
        wait_until(lambda: kicker() == ["kelto-alpha wants to send you a file"],
                   what=f"the notice's sentence, not {kicker()}")
        # Pressed once its window is on screen and the notice has come in and stands still.
        wait_until(lambda: self.beta.run("return document.visibilityState === 'visible'") and self.beta.run(SETTLED),
                   what="the notice on screen")
        return handle

    def received(self):
        folder = self.home / "Downloads" / "Kelto"
        return sorted(path.name for path in folder.iterdir()) if folder.exists() else []

    def test_a_file_sent_from_the_home_panel_is_declined_then_accepted_and_stored(self):
        alpha, beta = self.alpha, self.beta
        name = self.sent.name
        alpha.switch_to(self.alpha_views["main"])
        wait_until(lambda: self.texts(alpha, ".home-recent strong") == [name], what="the result in the recent list")
        # The row's buttons take the pointer once it hovers the row, as a user's would.
        alpha.pointer_move(*alpha.centre_of(".home-recent"))
        wait_until(lambda: alpha.run("const s = getComputedStyle(document.querySelector('.home-recent-actions'));"
                                     "return s.pointerEvents === 'auto' && s.opacity === '1'"), what="the row's buttons")
        alpha.pointer_click(*alpha.centre_of(SEND_BUTTON))
        wait_until(lambda: self.texts(alpha, ".share-peer-name") == ["kelto-beta"], timeout=40,
                   what=f"the receiver among the peers, not {self.texts(alpha, '.share-peer-name')}")
        self.assertEqual(self.texts(alpha, ".share-count"), ["1 of 1 selected"])
        self.assertEqual(self.texts(alpha, ".share-peer-platform"), ["Linux"])
        self.shot(alpha, "whole-app-sender-peers")

        # First offer: declined in the receiver's notice; the sender's panel stays with the reason.
        alpha.click(".share-peer")
        wait_until(lambda: self.texts(alpha, ".share-progress-title") == ["Waiting for kelto-beta to accept…"],
                   what="the sender's waiting box")
        known = set(self.beta_views.values())
        first = self.notice(known)
        self.assertEqual(self.texts(beta, ".share-notice-name"), [name])
        self.assertRegex(self.texts(beta, ".share-notice-size")[0], r"^\d+(\.\d)? [KM]B")
        self.shot(alpha, "whole-app-sender-waiting")
        self.shot(beta, "whole-app-receiver-notice")
        beta.click(".share-notice-decline", closes_window=True)
        wait_until(lambda: self.texts(alpha, ".share-error") == [f"kelto-beta declined {name}."],
                   what=f"the declined text, not {self.texts(alpha, '.share-error')}")
        self.assertEqual(len(self.texts(alpha, ".share-panel h2")), 1, "the panel closed after a decline")
        wait_until(lambda: first not in beta.handles(), what="the declined notice to close")
        self.shot(alpha, "whole-app-sender-declined")
        self.assertEqual(self.received(), [])

        # Second offer: accepted; the file lands byte for byte and both sides say so.
        alpha.click(".share-peer")
        self.notice(known)
        beta.click(".share-notice-accept", closes_window=True)
        stored = self.home / "Downloads" / "Kelto" / name
        wait_until(lambda: stored.exists() and stored.read_bytes() == self.sent.read_bytes(), timeout=60,
                   what="the received file")
        self.assertEqual(self.received(), [name])
        wait_until(lambda: f"{name} sent to kelto-beta." in alpha.run("return window.__toasts"),
                   what=f"the sender's notice, not {alpha.run('return window.__toasts')}")
        wait_until(lambda: self.texts(alpha, ".share-panel") == [], what="the sender's panel to close")
        self.shot(alpha, "whole-app-sender-sent")
        beta.switch_to(self.beta_views["main"])
        wait_until(lambda: f"kelto-alpha sent you {name}." in beta.run("return window.__toasts"),
                   what=f"the receiver's notice, not {beta.run('return window.__toasts')}")
        self.shot(beta, "whole-app-receiver-received")
        # The receiver records the file among its recent results and shows it in its folder.
        wait_until(lambda: self.texts(beta, ".home-recent strong") == [name], what="the file in the receiver's list")
        entry = beta.invoke("history_list")["reply"][0]
        self.assertEqual((entry["path"], entry["kind"]), (str(stored), "image"))
        wait_until(lambda: self.revealed.exists() and str(stored.parent) in self.revealed.read_text(),
                   what="the receiver's folder shown")


if __name__ == "__main__":
    unittest.main()
