#!/usr/bin/env python3
"""A download server for tests, on loopback, serving the files under ROOT.

Beside a served file X the test may put a marker that changes the answer:
  X.status    answer with the HTTP status written in it instead
  X.truncate  announce the whole length, send the first half, close
  X.hang      take the request and answer nothing
Each request's path and User-Agent are appended to ROOT/requests.log.

Usage: http_server.py ROOT PORT_FILE   (the port is written once listening)
"""
import http.server
import os
import sys
import threading
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        root = self.server.root
        rel = urllib.parse.unquote(self.path.split("?", 1)[0]).lstrip("/")
        path = os.path.realpath(os.path.join(root, rel))
        with self.server.log_lock, open(os.path.join(root, "requests.log"), "a") as log:
            log.write(f"{self.path} {self.headers.get('User-Agent', '')}\n")
        if not path.startswith(root + os.sep):
            self.send_error(403)
            return
        if os.path.exists(path + ".hang"):
            threading.Event().wait()
            return
        if os.path.exists(path + ".status"):
            with open(path + ".status") as f:
                self.send_error(int(f.read().strip()))
            return
        if not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if os.path.exists(path + ".truncate"):
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.wfile.write(data)


def main():
    root, port_file = os.path.realpath(sys.argv[1]), sys.argv[2]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.root = root
    server.log_lock = threading.Lock()
    with open(port_file + ".tmp", "w") as f:
        f.write(f"{server.server_address[1]}\n")
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
