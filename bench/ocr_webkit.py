#!/usr/bin/python3
"""A WebKitGTK view (the library the program's windows are made of) that the OCR page benchmark
drives: it reads one JSON request a line from stdin and prints one JSON reply a line.
  {"id": N, "load": URL}       loads the address; the reply comes when the load has finished
  {"id": N, "script": BODY}    runs BODY as the body of an async function; replies {"id", "value"}
                               or {"id", "error"}
A content filter blocks every load outside ORIGIN (and data: and blob: addresses).
  ocr_webkit.py ORIGIN INIT_SCRIPT   (INIT_SCRIPT runs before every page's own scripts)
"""
import json
import os
import shutil
import sys
import tempfile

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

origin, init_script = sys.argv[1], sys.argv[2]


def reply(message):
    sys.stdout.write(json.dumps(message) + "\n")
    sys.stdout.flush()


content = WebKit2.UserContentManager()
with open(init_script, encoding="utf-8") as f:
    content.add_script(
        WebKit2.UserScript(
            f.read(),
            WebKit2.UserContentInjectedFrames.TOP_FRAME,
            WebKit2.UserScriptInjectionTime.START,
            None,
            None,
        )
    )
content.register_script_message_handler("bench")
content.connect("script-message-received::bench", lambda _m, result: reply(json.loads(result.get_js_value().to_string())))

view = WebKit2.WebView(user_content_manager=content)
window = Gtk.Window(title="kelto-ocr-bench")
window.set_default_size(800, 600)
window.add(view)
window.connect("destroy", lambda _w: Gtk.main_quit())

pending_load = []


def on_load(_view, event):
    if event == WebKit2.LoadEvent.FINISHED and pending_load:
        reply({"id": pending_load.pop(0)})


view.connect("load-changed", on_load)

POST = "window.webkit.messageHandlers.bench.postMessage(JSON.stringify(%s))"


def run(request):
    if "load" in request:
        pending_load.append(request["id"])
        view.load_uri(request["load"])
        return
    ident = json.dumps(request["id"])
    body = request["script"]
    code = (
        f"(async () => {{ {body}\n }})().then("
        f"(value) => {POST % ('{id: ' + ident + ', value}')}, "
        f"(e) => {POST % ('{id: ' + ident + ', error: String((e && e.stack) || e)}')}); undefined"
    )
    view.evaluate_javascript(code, -1, None, None, None, None, None)


buffer = b""


def on_stdin(fd, condition):
    global buffer
    chunk = os.read(fd, 65536) if condition & GLib.IO_IN else b""
    if not chunk:
        Gtk.main_quit()
        return False
    buffer += chunk
    while b"\n" in buffer:
        line, buffer = buffer.split(b"\n", 1)
        if line.strip():
            run(json.loads(line))
    return True


# Everything but the page's own origin is blocked, as the browser tests block it in chromium.
rules = [
    {"trigger": {"url-filter": ".*"}, "action": {"type": "block"}},
    {"trigger": {"url-filter": "^" + origin.replace(".", "\\.") + "/"}, "action": {"type": "ignore-previous-rules"}},
    {"trigger": {"url-filter": "^data:"}, "action": {"type": "ignore-previous-rules"}},
    {"trigger": {"url-filter": "^blob:"}, "action": {"type": "ignore-previous-rules"}},
]
filters = tempfile.mkdtemp(prefix="kelto-ocr-bench-filters-")
store = WebKit2.UserContentFilterStore.new(filters)


def on_filter_saved(source, result):
    try:
        content.add_filter(source.save_finish(result))
    except GLib.Error as failure:
        print(f"ocr_webkit: the content filter failed: {failure.message}", file=sys.stderr)
        failed.append(failure)
        Gtk.main_quit()
        return
    window.show_all()
    GLib.io_add_watch(sys.stdin.fileno(), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_stdin)
    reply({"ready": True})


store.save("others", GLib.Bytes.new(json.dumps(rules).encode()), None, on_filter_saved)
failed = []
try:
    Gtk.main()
finally:
    shutil.rmtree(filters, ignore_errors=True)
sys.exit(1 if failed else 0)
