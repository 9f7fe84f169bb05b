"""A feed for the update tests: serves one folder on 127.0.0.1 at a free port, which it writes
to the file named by its second argument once it listens. Paths under /stall/ are never
answered; /endless-line/ answers with one header line that never ends, /endless-headers/ with
header lines that never end."""
import functools
import http.server
import os
import sys
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if self.path.startswith("/stall/"):
            time.sleep(120)
            return
        if self.path.startswith(("/endless-line/", "/endless-headers/")):
            line_end = b"\r\n" if self.path.startswith("/endless-headers/") else b""
            try:
                self.wfile.write(b"HTTP/1.1 200 OK\r\n")
                for number in range(10_000_000):
                    self.wfile.write(b"X-Filler-%d: " % number + b"a" * 1000 + line_end)
            except OSError:  # the client gave up, as it should
                pass
            self.close_connection = True
            return
        super().do_GET()

    def log_message(self, *args):
        pass


def main():
    folder, port_file = sys.argv[1], sys.argv[2]
    handler = functools.partial(Handler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    temp = port_file + ".tmp"
    with open(temp, "w") as out:
        out.write(str(server.server_address[1]))
    os.rename(temp, port_file)
    server.serve_forever()


main()
