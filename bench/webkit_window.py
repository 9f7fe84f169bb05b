"""The peer of bench/memory-footprint: the least a WebKitGTK program costs on this machine, one GTK
window the size of Kelto's home window with one web view showing a static page, with WebKit's
default settings. Runs under /usr/bin/python3 (the system's PyGObject)."""
import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import Gtk, WebKit2  # noqa: E402

PAGE = """<!doctype html><html><body style="font: 15px sans-serif; background: #fbf7f2">
<h1>A static page</h1><p>One paragraph of text and nothing else.</p></body></html>"""

window = Gtk.Window(title="WebKitGTK window")
window.set_default_size(1080, 720)
window.connect("destroy", Gtk.main_quit)
view = WebKit2.WebView()
window.add(view)
window.show_all()
view.load_html(PAGE, "about:blank")
Gtk.main()
