"""The Updates tab in the real program, against a feed on 127.0.0.1. The test build carries no
release key: the feed's offer shows, with a trust line that says this build never downloads it
and a download button that stays disabled."""
import unittest

from e2e.desktop import DesktopTestCase, WebDriver, wait_until

CLICK = "const el = document.querySelector(arguments[0]); if (!el) return false; el.click(); return true;"
TEXT = "const el = document.querySelector(arguments[0]); return el ? el.textContent : null;"
DIGEST = "5d41402abc4b2a76b9719d911017c592" * 2


class UpdatesTabTest(DesktopTestCase):
    def setUp(self):
        super().setUp()
        manifest = {"schema": 1, "version": "99.0.0", "date": "2031-01-02", "notes": "One.\nTwo.",
                    "artifacts": {key: {"file": "Kelto-99.0.0-setup.run", "sha256": DIGEST, "size": 2048}
                                  for key in ("linux-x86_64", "linux-aarch64")}}
        self.feed_url = self.serve_update_feed(manifest)

    def test_check_shows_the_offer_that_a_build_without_a_release_key_does_not_download(self):
        driver = WebDriver(self, dict(self.env, KELTO_WEBDRIVER="1"))
        self.addCleanup(driver.close)
        driver.switch_to(driver.windows_by_view()["main"])
        wait_until(lambda: driver.run(CLICK, ".setup-start"), what="the setup checklist")
        wait_until(lambda: driver.run("return document.querySelector('.setup-scrim') === null"),
                   what="the checklist to close")
        driver.run(CLICK, ".home-bar [aria-label='Settings']")
        wait_until(lambda: driver.run(CLICK, "#settings-tab-updates"), what="the updates tab")
        wait_until(lambda: driver.run(TEXT, ".update-feed") == self.feed_url, what="the feed line")
        # The machine line comes from the runtime tab's machine information.
        wait_until(lambda: driver.run(TEXT, ".update-system-host .ui-badge") in ("x64", "ARM64"),
                   what="the machine line")

        wait_until(lambda: driver.run(CLICK, ".update-check"), what="the check button")
        wait_until(lambda: driver.run(TEXT, ".update-state") == "Update available",
                   what="the offer")
        self.assertEqual(driver.run(TEXT, ".update-new"), "99.0.0")
        self.assertEqual(driver.run(TEXT, ".update-date"), "2031-01-02")
        self.assertEqual(driver.run(TEXT, ".update-notes"), "One.\nTwo.")
        self.assertEqual(driver.run(TEXT, ".update-hash"), "SHA256 " + DIGEST[:16] + "…")
        self.assertIn("ui-badge--neutral", driver.run("return document.querySelector('.update-trust').className"))
        self.assertEqual(driver.run(TEXT, ".update-trust"),
                         "This build has no release key, so it shows offers but never downloads or installs them.")
        self.assertEqual(driver.run(TEXT, ".home-alert-update .ui-banner__copy"), "Kelto 99.0.0 is available.")

        # The download is offered but closed: a disabled button runs nothing, and no message shows.
        self.assertEqual(driver.run(TEXT, ".update-actions .ui-button--primary"), "Download & verify")
        self.assertTrue(driver.run("return document.querySelector('.update-actions .ui-button--primary').disabled"))
        self.assertTrue(driver.run(CLICK, ".update-actions .ui-button--primary"))
        self.assertEqual(driver.run(TEXT, ".update-actions .ui-button--primary"), "Download & verify")
        self.assertEqual(driver.run(TEXT, ".update-state"), "Update available")
        self.assertIsNone(driver.run("return document.querySelector('#settings-panel-updates .runtime-error')"))

if __name__ == "__main__":
    unittest.main()
