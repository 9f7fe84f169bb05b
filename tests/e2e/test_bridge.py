"""The page in the real windows, driven through WebKitWebDriver: commands and shell operations
over the bridge, events into the pages, local files and the page's origin."""
import json
import subprocess
import time
import unittest
import urllib.parse

from e2e.desktop import BUILD, DesktopTestCase, WebDriver, children_of, kelto_windows, wait_until, x11

HEAR_EVENTS = ("const deliver = window.__KELTO_DELIVER__; window.__heard = [];"
               "window.__KELTO_DELIVER__ = (name, payload) => {"
               " window.__heard.push([name, payload]); deliver(name, payload); };")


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

    def picture(self):
        picture = self.home / "Pictures" / "shot.png"
        picture.parent.mkdir(exist_ok=True)
        subprocess.run(["convert", "-size", "300x200", "xc:orange", str(picture)], check=True)
        return picture

    def test_every_window_shows_its_view(self):
        # The pin, editor and recorder load their pages only when first shown.
        self.assertEqual(set(self.views), {"main", "radial", "capture"})
        self.views = self.driver.show_pin_and_editor(self.picture())
        self.assertEqual(set(self.views), {"main", "radial", "capture", "pin", "editor"})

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

    def test_a_failure_with_a_code_keeps_it_beside_its_text(self):
        raw = ("window.__KELTO__.invoke(arguments[0], arguments[1]).then("
               "(reply) => done({reply}), (error) => done({kind: typeof error, error}));")
        code = "unsupported-runtime-component"
        self.assertEqual(self.driver.run_async(raw, "install_runtime_components", {"componentIds": ["nope"]}),
                         {"kind": "object", "error": {"message": code, "code": code}})
        # Without a code the rejection is the text, as always.
        self.assertEqual(self.driver.run_async(raw, "install_runtime_components", {}),
                         {"kind": "string", "error": "invalid args `componentIds` for command "
                                                     "`install_runtime_components`: command install_runtime_components "
                                                     "missing required key componentIds"})

    def test_events_reach_every_page_and_one_page_by_label(self):
        picture = self.picture()
        self.views = self.driver.show_pin_and_editor(picture)
        # The editor records its file in the history once; that event must be in before listening.
        self.driver.switch_to(self.views["main"])
        wait_until(lambda: [entry["path"] for entry in self.driver.invoke("history_list")["reply"]] == [str(picture)],
                   what="the opened file in the history")
        for handle in self.views.values():
            self.driver.switch_to(handle)
            self.driver.run(HEAR_EVENTS)
        self.driver.switch_to(self.views["main"])
        # A command whose task sends its event from a worker thread.
        self.assertEqual(self.driver.invoke("history_clear"), {"reply": []})
        self.assertEqual(self.driver.invoke("plugin:event|emit_to",
                                            {"target": "editor", "event": "editor://run-ocr", "payload": "x"}),
                         {"reply": None})
        changed = ["history://changed", "[]"]
        for view, handle in self.views.items():
            self.driver.switch_to(handle)
            expected = [changed, ["editor://run-ocr", '"x"']] if view == "editor" else [changed]
            wait_until(lambda: len(self.driver.run("return window.__heard")) >= len(expected),
                       what=f"the events in {view}")
            self.assertEqual(self.driver.run("return window.__heard"), expected, view)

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


    def test_files_dragged_in_from_another_program(self):
        dropped = self.root / "photo one.png"
        dropped.write_bytes(b"not really a picture")
        self.start([str(BUILD / "kelto-drag-source"), str(dropped)], name="drag-source")
        wait_until(lambda: x11("xdotool", "search", "--onlyvisible", "--name", "^drag source$").strip(),
                   what="the drag source")
        kelto = children_of(self.driver.process.pid)[0]
        # A window between two property reads can miss one listing: wait for the home window.
        main = wait_until(lambda: kelto_windows(kelto).get("main"), what="the home window")["id"]
        info = x11("xwininfo", "-id", main)
        left = int(info.split("Absolute upper-left X:")[1].split()[0])
        top = int(info.split("Absolute upper-left Y:")[1].split()[0])
        self.driver.run(HEAR_EVENTS)

        def drag(*points):
            x11("xdotool", "mousemove", "100", "100", "mousedown", "1")
            for x, y in points:
                x11("xdotool", "mousemove", str(x), str(y))
                time.sleep(0.15)
            x11("xdotool", "mouseup", "1")

        def heard(name):
            return [payload for event, payload in self.driver.run("return window.__heard") if event == name]

        # In and out again, released over the source: the page hears the drag leave.
        drag((110, 110), (130, 130), (left + 300, top + 200), (left + 310, top + 205), (120, 120))
        wait_until(lambda: heard("kelto://drag-leave"), what="the drag to leave")
        self.assertEqual(heard("kelto://drag-drop"), [])

        self.driver.run("window.__heard = [];")
        drag((110, 110), (130, 130), (left + 300, top + 200), (left + 310, top + 205))
        drop = wait_until(lambda: heard("kelto://drag-drop"), what="the drop")
        enter = heard("kelto://drag-enter")
        self.assertEqual(len(enter), 1)
        self.assertEqual(json.loads(enter[0])["paths"], [str(dropped)])
        self.assertTrue(heard("kelto://drag-over"))
        self.assertEqual(json.loads(drop[0]), {"paths": [str(dropped)], "position": {"x": 310, "y": 205}})
        # The leave that GTK sends just before a drop is not passed on.
        self.driver.run_async("setTimeout(done, 300);")
        self.assertEqual(heard("kelto://drag-leave"), [])
        self.assertTrue(dropped.exists(), "the drop moved the file away")


if __name__ == "__main__":
    unittest.main()
