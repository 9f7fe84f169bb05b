"""The page in the real windows, driven through WebKitWebDriver: commands and shell operations
over the bridge, events into the pages, local files and the page's origin."""
import unittest
import urllib.parse

from e2e.desktop import DesktopTestCase, WebDriver, wait_until


class BridgeTest(DesktopTestCase):
    def setUp(self):
        super().setUp()
        env = dict(self.env, KELTO_WEBDRIVER="1")
        self.driver = WebDriver(self, env)
        self.views = self.driver.windows_by_view()
        self.driver.switch_to(self.views["main"])

    def tearDown(self):
        self.driver.close()
        super().tearDown()

    def test_every_window_shows_its_view(self):
        self.assertEqual(set(self.views), {"main", "radial", "capture", "recorder", "pin", "editor"})

    def test_commands_and_refusals(self):
        self.assertEqual(self.driver.invoke("recording_capabilities"), {"reply": {"audio": False, "fps": True}})
        self.assertEqual(self.driver.invoke("no_such_command"), {"error": "Command no_such_command not found"})
        for command in ("plugin:clipboard-manager|read_text", "plugin:global-shortcut|register", "plugin:app|exit"):
            self.assertEqual(self.driver.invoke(command), {"error": f"Command {command} not allowed by ACL"})
        self.assertEqual(self.driver.invoke("plugin:opener|open_url", {"url": "file:///etc/passwd"}),
                         {"error": "Not allowed to open url file:///etc/passwd"})
        self.assertEqual(self.driver.invoke("plugin:event|emit_to", {"target": "editor"}),
                         {"error": "invalid args `event` for command `emit_to`: "
                                   "command emit_to missing required key event"})

    def test_events_reach_every_page_and_one_page_by_label(self):
        for handle in self.views.values():
            self.driver.switch_to(handle)
            self.driver.run("const deliver = window.__KELTO_DELIVER__; window.__heard = [];"
                            "window.__KELTO_DELIVER__ = (name, payload) => {"
                            " window.__heard.push([name, payload]); deliver(name, payload); };")
        self.driver.switch_to(self.views["main"])
        self.assertEqual(self.driver.invoke("plugin:event|emit", {"event": "test://ping", "payload": {"n": 1}}),
                         {"reply": None})
        self.assertEqual(self.driver.invoke("plugin:event|emit_to",
                                            {"target": "editor", "event": "editor://run-ocr", "payload": "x"}),
                         {"reply": None})
        heard = {}
        for view, handle in self.views.items():
            self.driver.switch_to(handle)
            heard[view] = wait_until(lambda: self.driver.run("return window.__heard.length ? window.__heard : null"),
                                     what=f"an event in {view}")
        self.assertEqual(heard["main"], [["test://ping", '{"n":1}']])
        self.assertEqual(heard["pin"], [["test://ping", '{"n":1}']])
        self.driver.switch_to(self.views["editor"])
        wait_until(lambda: len(self.driver.run("return window.__heard")) == 2, what="the event for the editor")
        self.assertEqual(self.driver.run("return window.__heard"),
                         [["test://ping", '{"n":1}'], ["editor://run-ocr", '"x"']])

    def test_local_files_go_to_our_own_pages_only(self):
        secret = self.root / "secret dir" / "notes.txt"
        secret.parent.mkdir()
        secret.write_text("0123456789 private")
        address = "kelto-asset://localhost/" + urllib.parse.quote(str(secret), safe="")
        fetch = ("fetch(arguments[0], {headers: arguments[1]}).then((r) => r.text().then("
                 "(text) => done({status: r.status, text})), (e) => done({failed: String(e)}));")
        self.assertEqual(self.driver.run_async(fetch, address, {}), {"status": 200, "text": "0123456789 private"})
        self.assertEqual(self.driver.run_async(fetch, address, {"Range": "bytes=2-5"}), {"status": 206, "text": "2345"})
        climbing = "kelto-asset://localhost/" + urllib.parse.quote(str(secret.parent / ".." / secret.parent.name /
                                                                       secret.name), safe="")
        self.assertIn("failed", self.driver.run_async(fetch, climbing, {}))

        # A document of another origin inside our page: a sandboxed frame has an opaque origin.
        frame = self.driver.run_async(
            "window.addEventListener('message', (event) => done(event.data));"
            "const frame = document.createElement('iframe'); frame.sandbox = 'allow-scripts';"
            "frame.srcdoc = '<script>fetch(' + JSON.stringify(arguments[0]) + ').then((r) => r.text()).then("
            "(text) => parent.postMessage(\"read \" + text, \"*\"), (e) => parent.postMessage(\"failed\", \"*\"))"
            "<\\/script>';"
            "document.body.appendChild(frame);", address)
        self.assertEqual(frame, "failed")

    def test_the_page_never_leaves_its_origin(self):
        self.driver.run("window.__stayed = true; location.href = 'http://127.0.0.1:9/elsewhere';")
        self.driver.run_async("setTimeout(done, 500);")
        self.assertEqual(self.driver.run("return [location.origin, window.__stayed === true]"),
                         ["kelto://localhost", True])


if __name__ == "__main__":
    unittest.main()
