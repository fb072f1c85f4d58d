#!/usr/bin/env python3
"""A web server that fails on purpose, for quarnel-sync's tests.

    faultyserver.py GUIDE [LISTING]

Serves the file GUIDE (and the Radio Times file LISTING) in the ways web
servers fail, one path each, on every address of the machine, and prints its
port on the first line. /hits/<path> says how often <path> was asked for.
"""
import gzip
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

with open(sys.argv[1], "rb") as f:
    GUIDE = f.read()
LISTING = b""
if len(sys.argv) > 2:
    with open(sys.argv[2], "rb") as f:
        LISTING = f.read()
hits = {}
hits_lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path.startswith("/hits/"):
            with hits_lock:
                count = hits.get(self.path[len("/hits"):], 0)
            self.reply(200, str(count).encode())
            return
        with hits_lock:
            hits[self.path] = hits.get(self.path, 0) + 1
            count = hits[self.path]
        if self.path == "/guide.xml":
            self.reply(200, GUIDE)
        elif self.path == "/flaky":  # unavailable once, as at boot
            self.reply(503 if count == 1 else 200, b"" if count == 1 else GUIDE)
        elif self.path == "/busy":  # rate-limited once, asking for a wait
            if count == 1:
                self.reply(429, b"", [("Retry-After", "2")])
            else:
                self.reply(200, GUIDE)
        elif self.path == "/cut":  # the connection drops halfway through
            self.send_response(200)
            self.send_header("Content-Length", str(len(GUIDE)))
            self.end_headers()
            self.wfile.write(GUIDE[: len(GUIDE) // 2])
            self.wfile.flush()
            self.close_connection = True
        elif self.path == "/stall":  # a body that never comes
            self.send_response(200)
            self.send_header("Content-Length", str(len(GUIDE)))
            self.end_headers()
            self.wfile.flush()
            time.sleep(30)
            self.close_connection = True
        elif self.path == "/http-gzip":  # a plain guide sent with HTTP gzip
            self.reply(200, gzip.compress(GUIDE), [("Content-Encoding", "gzip")])
        elif self.path == "/double-gzip":  # a .gz file sent with HTTP gzip on top
            self.reply(200, gzip.compress(gzip.compress(GUIDE)), [("Content-Encoding", "gzip")])
        elif self.path == "/empty":  # a whole response without a guide in it
            self.reply(200, b"")
        elif self.path == "/moved":
            self.reply(302, b"", [("Location", "/guide.xml")])
        elif self.path == "/storm":  # unavailable, asking to come back at once
            self.reply(503, b"", [("Retry-After", "0")])
        elif self.path == "/long-ago":  # unavailable, until a date already past
            self.reply(503, b"", [("Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT")])
        elif self.path == "/to-loopback":  # sent on to the box's own address
            port = self.server.server_address[1]
            self.reply(302, b"", [("Location", "http://127.0.0.1:%d/guide.xml" % port)])
        elif self.path == "/html":  # a portal's error page, sent as a success
            self.reply(200, b"<html><body>Service unavailable</body></html>")
        elif self.path == "/listing":
            self.reply(200, LISTING)
        elif self.path == "/listing-cut":  # the last line lacks its end: cut short
            self.reply(200, LISTING.rstrip(b"\n")[:-10])
        else:
            self.reply(404, b"not here")


server = ThreadingHTTPServer(("0.0.0.0", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
