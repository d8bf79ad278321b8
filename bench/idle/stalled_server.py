"""A package server that never finishes: the launcher's download sits at a
fixed point, so nothing changes between its frames but what it redraws; or,
with --rate, one that sends the body at a steady rate, so the launcher's bar
moves the way it does on a slow line.

    python3 stalled_server.py [--rate BYTES_PER_SECOND] PORT_FILE

Listens on 127.0.0.1 on a free port and writes the port to PORT_FILE once it
accepts connections. A HEAD of any path answers with the package's
Content-Length and Accept-Ranges; a GET (a Range request resumes from its
offset) sends the headers, 40% of the body at once, then one byte every
quarter second and never closes. The trickle is below the downloader's
low-speed limit (1 KiB/s), so a benchmark sets a long low-speed window
(LORNFELL_LOW_SPEED_TIME) to keep the transfer from being given up; it moves
no percent shown: 4 bytes a second are 0.0004% of the package.

With --rate the package is 300 MB (the size of the real one) and its body
goes out from the requested offset in slices of a sixteenth of the rate,
sixteen times a second, paced on the monotonic clock: at 1 MB/s the bar
moves by a third of a percent a second, and the download does not end while
it is measured.
"""
import http.server
import os
import re
import sys
import threading
import time

STALLED_PACKAGE_BYTES = 1_000_000
PACED_PACKAGE_BYTES = 300_000_000
BURST_BYTES = 400_000
TRICKLE_SECONDS = 0.25
SLICES_PER_SECOND = 16

# Bytes per second for the paced mode; None: stalled.
rate = None
PACKAGE_BYTES = STALLED_PACKAGE_BYTES


class StalledHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _start(self):
        offset = 0
        match = re.match(r"bytes=(\d+)-", self.headers.get("Range", ""))
        if match:
            offset = min(int(match.group(1)), PACKAGE_BYTES)
            self.send_response(206)
            self.send_header("Content-Range", f"bytes {offset}-{PACKAGE_BYTES - 1}/{PACKAGE_BYTES}")
        else:
            self.send_response(200)
        self.send_header("Content-Type", "application/zip")
        self.send_header("Content-Length", str(PACKAGE_BYTES - offset))
        self.send_header("Accept-Ranges", "bytes")
        self.end_headers()
        return offset

    def do_HEAD(self):
        self._start()

    def do_GET(self):
        offset = self._start()
        try:
            if rate is not None:
                self._send_paced(PACKAGE_BYTES - offset)
                return
            self.wfile.write(b"\0" * max(0, BURST_BYTES - offset))
            self.wfile.flush()
            while True:
                time.sleep(TRICKLE_SECONDS)
                self.wfile.write(b"\0")
                self.wfile.flush()
        except OSError:
            pass  # the launcher went away


    def _send_paced(self, remaining):
        piece = b"\0" * max(1, rate // SLICES_PER_SECOND)
        due = time.monotonic()
        while remaining > 0:
            chunk = piece[:remaining]
            self.wfile.write(chunk)
            self.wfile.flush()
            remaining -= len(chunk)
            due += 1.0 / SLICES_PER_SECOND
            time.sleep(max(0.0, due - time.monotonic()))


def main():
    global rate, PACKAGE_BYTES
    args = sys.argv[1:]
    if len(args) == 3 and args[0] == "--rate":
        rate = int(args[1])
        PACKAGE_BYTES = PACED_PACKAGE_BYTES
        args = args[2:]
    if len(args) != 1:
        sys.exit("usage: stalled_server.py [--rate BYTES_PER_SECOND] PORT_FILE")
    port_path = args[0]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), StalledHandler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    with open(port_path + ".new", "w") as port_file:
        port_file.write(str(server.server_address[1]))

    os.replace(port_path + ".new", port_path)
    threading.Event().wait()


if __name__ == "__main__":
    main()
