#!/usr/bin/env python3
"""Loopback HTTP server for the download tests, with fault injection.

Started by the tests with port 0; prints the chosen port, then the port of the same
server behind TLS with the self-signed certificate of fixtures/self_signed.pem (0 when
TLS is unavailable), on its first line of stdout, and serves until stdin closes (so it
never outlives the test process).

Resources ("/data/NAME") are configured with "/set?name=NAME&key=value...":
  size, seed      content: byte i = content_byte(i, seed) (synthesised, any size)
  etag, lastmod   validators sent with the answer (honoured by If-Range)
  ignore_range=1  always answer 200 with the whole resource
  bad_range=1     answer 206 for a range 100 bytes later than asked
  drops=a,b,c     each request consumes one number: close after that many body bytes
  drop_every=N    every request closes after N body bytes
  ignore_if_range=1  answer a Range with 206 whatever If-Range says
  nolength=1      no Content-Length (body ends with the connection)
  slow=1          send 10 body bytes, then stall (up to 20 s)
  rate=N          send at most N body bytes per second
  prefix=HEX      the resource begins with these bytes (a package signature)
"/log?name=NAME" returns the request headers received for NAME, one block per request.
Other paths: /status/CODE, /redirect?to=LOCATION[&code=302], /loop (to itself),
/cookie?set=V&set=V...,
/echo (request headers as body), /gzip, /gzip-badcrc, /deflate (fixed text bodies,
compressed whatever Accept-Encoding asks).
"""
import gzip
import os
import socketserver
import ssl
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, HTTPServer
from urllib.parse import parse_qs, urlsplit

PERIOD = 65521
TEXT = ("Slabkit gzip body line. " * 40).encode()
_patterns = {}
_lock = threading.Lock()
_resources = {}
_logs = {}


def pattern(seed):
    with _lock:
        if seed not in _patterns:
            block = bytes(((k * 2654435761 + seed * 40503) & 0xFFFFFFFF) >> 13 & 0xFF
                          for k in range(PERIOD))
            _patterns[seed] = block + block
        return _patterns[seed]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_plain(self, code, body=b"", headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        data = self.rfile.read(length)
        if urlsplit(self.path).path == "/echo":
            self.send_plain(200, str(self.headers).encode() + b"\r\nBODY:" + data)
        else:
            self.do_GET()

    def do_GET(self):
        url = urlsplit(self.path)
        query = parse_qs(url.query, keep_blank_values=True)
        path = url.path
        if path == "/set":
            name = query["name"][0]
            config = {k: v[0] for k, v in query.items() if k != "name"}
            with _lock:
                _resources[name] = config
                _logs.setdefault(name, [])
            return self.send_plain(200, b"ok")
        if path == "/log":
            with _lock:
                blocks = list(_logs.get(query["name"][0], []))
            return self.send_plain(200, "\x00".join(blocks).encode())
        if path.startswith("/data/"):
            return self.serve_data(path[len("/data/"):])
        if path.startswith("/status/"):
            return self.send_plain(int(path[len("/status/"):]), b"ERROR PAGE BODY")
        if path == "/redirect":
            code = int(query.get("code", ["302"])[0])
            return self.send_plain(code, b"moved", [("Location", query["to"][0])])
        if path == "/loop":
            return self.send_plain(302, b"again", [("Location", "/loop")])
        if path == "/cookie":
            return self.send_plain(200, b"cookies", [("Set-Cookie", v) for v in query.get("set", [])])
        if path == "/echo":
            return self.send_plain(200, str(self.headers).encode())
        if path == "/gzip":
            return self.send_plain(200, gzip.compress(TEXT), [("Content-Encoding", "gzip")])
        if path == "/gzip-badcrc":
            body = bytearray(gzip.compress(TEXT))
            body[-8] ^= 0xFF
            return self.send_plain(200, bytes(body), [("Content-Encoding", "gzip")])
        if path == "/deflate":
            compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
            body = compressor.compress(TEXT) + compressor.flush()
            return self.send_plain(200, body, [("Content-Encoding", "deflate")])
        return self.send_plain(404, b"not found")

    def serve_data(self, name):
        with _lock:
            config = dict(_resources.get(name, {}))
            _logs.setdefault(name, []).append(self.requestline + "\r\n" + str(self.headers))
            drops = config.get("drops", "")
            drop = None
            if drops:
                items = drops.split(",")
                drop = int(items[0])
                _resources[name]["drops"] = ",".join(items[1:])
            elif config.get("drop_every"):
                drop = int(config["drop_every"])
        if not config:
            return self.send_plain(404, b"no such resource")
        size = int(config.get("size", "0"))
        seed = int(config.get("seed", "1"))
        validators = []
        if "etag" in config:
            validators.append(("ETag", config["etag"]))
        if "lastmod" in config:
            validators.append(("Last-Modified", config["lastmod"]))
        start = 0
        ranged = False
        header = self.headers.get("Range", "")
        if header.startswith("bytes=") and header.endswith("-") and config.get("ignore_range") != "1":
            start = int(header[len("bytes="):-1])
            ranged = True
            if_range = self.headers.get("If-Range")
            if config.get("ignore_if_range") == "1":
                if_range = None
            if if_range is not None and if_range not in (config.get("etag"), config.get("lastmod")):
                start, ranged = 0, False
        if ranged and start >= size:
            return self.send_plain(416, b"", [("Content-Range", "bytes */%d" % size)])
        self.send_response(206 if ranged else 200)
        for header_name, value in validators:
            self.send_header(header_name, value)
        self.send_header("Content-Type", "application/octet-stream")
        if ranged:
            shown = start + (100 if config.get("bad_range") == "1" else 0)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (shown, size - 1, size))
        if config.get("nolength") != "1":
            self.send_header("Content-Length", str(size - start))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        prefix = bytes.fromhex(config.get("prefix", ""))
        self.rate = int(config.get("rate", "0"))
        self.send_body(pattern(seed), prefix, start, size, drop, config.get("slow") == "1")

    def send_body(self, block, prefix, start, size, drop, slow):
        offset = start
        sent = 0
        deadline = time.monotonic() + 20
        while offset < size:
            count = min(65536, size - offset)
            if slow:
                count = min(count, 10)
            if drop is not None:
                count = min(count, drop - sent)
                if count <= 0:
                    try:
                        self.connection.shutdown(2)
                    except OSError:
                        pass
                    return
            index = offset % PERIOD
            data = block[index:index + count]
            if offset < len(prefix):
                head = prefix[offset:offset + count]
                data = head + data[len(head):]
            try:
                self.wfile.write(data)
                self.wfile.flush()
            except OSError:
                return
            offset += count
            sent += count
            if self.rate > 0:
                time.sleep(count / self.rate)
            if slow:
                while time.monotonic() < deadline:
                    time.sleep(0.05)
                return


class Server(socketserver.ThreadingMixIn, HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def tls_server():
    pem = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "self_signed.pem")
    try:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(pem)
        server = Server(("127.0.0.1", 0), Handler)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        return server
    except (OSError, ssl.SSLError):
        return None


def main():
    servers = [Server(("127.0.0.1", 0), Handler)]
    secure = tls_server()
    if secure is not None:
        servers.append(secure)
    print(servers[0].server_address[1], secure.server_address[1] if secure else 0, flush=True)
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()  # the test closes our stdin when it ends
    for server in servers:
        server.shutdown()


if __name__ == "__main__":
    main()
