#!/usr/bin/env python3
"""Loopback HTTP server for the report and update-check tests.

Listens on 127.0.0.1 with an ephemeral port, prints the port on its first line of
stdout and serves until stdin closes (so it never outlives the test process).

Control paths (answered at once, never recorded):
  /_set?path=P     the request body (of a POST; empty for a GET) becomes the
                   answer for path P
  /_hold           answers to other paths wait until /_release (at most 30 s)
  /_release        lets held answers go
  /_log            the paths received so far (with query), one per line, in order
  /_answered       how many of those have been answered so far
Any other path is recorded on arrival, then answered (after any hold) with 200 and
its configured body, or 404 with an empty body.
"""
import os
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

HOLD_LIMIT_SECONDS = 30

_lock = threading.Lock()
_bodies = {}
_log = []
_answered = [0]
_released = threading.Event()
_released.set()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, code, body=b""):
        self.send_response(code)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        parts = urlsplit(self.path)
        if parts.path == "/_set":
            path = parse_qs(parts.query).get("path", [""])[0]
            with _lock:
                _bodies[path] = body
            self.answer(200)
        else:
            self.answer(404)

    def do_GET(self):
        parts = urlsplit(self.path)
        if parts.path == "/_set":
            with _lock:
                _bodies[parse_qs(parts.query).get("path", [""])[0]] = b""
            return self.answer(200)
        if parts.path == "/_hold":
            _released.clear()
            return self.answer(200)
        if parts.path == "/_release":
            _released.set()
            return self.answer(200)
        if parts.path == "/_log":
            with _lock:
                text = "".join(line + "\n" for line in _log)
            return self.answer(200, text.encode())
        if parts.path == "/_answered":
            with _lock:
                count = _answered[0]
            return self.answer(200, str(count).encode())
        with _lock:
            _log.append(self.path)
        _released.wait(HOLD_LIMIT_SECONDS)
        with _lock:
            body = _bodies.get(parts.path)
        try:
            if body is None:
                self.answer(404)
            else:
                self.answer(200, body)
        except OSError:
            pass  # the client gave up on a held answer
        with _lock:
            _answered[0] += 1


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()  # returns when the test process closes our stdin or ends
    os._exit(0)


if __name__ == "__main__":
    main()
