#!/usr/bin/env python3
"""Loopback web server for the catalog browser tests.

Serves the files of the folder given as its argument (".php" pages as HTML), answers
"/count/..." with 204 and "/status/CODE" with that status and a small page. Listens on
an ephemeral port of 127.0.0.1, prints the port on its first line of stdout, and
serves until stdin closes, so it never outlives the test.
"""
import functools
import sys
import threading
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer


class Handler(SimpleHTTPRequestHandler):
    extensions_map = dict(SimpleHTTPRequestHandler.extensions_map, **{".php": "text/html"})

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path.startswith("/count/"):
            self.send_response(204)
            self.end_headers()
            return
        if self.path.startswith("/status/"):
            code = int(self.path.split("/")[2])
            body = b"<html><body>status</body></html>"
            self.send_response(code)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        # Queries name the page's values, not other files.
        self.path = self.path.split("?", 1)[0]
        super().do_GET()


def main():
    handler = functools.partial(Handler, directory=sys.argv[1])
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
