#!/usr/bin/python3
"""Serves one MJPEG clip (the pictures of an `ffmpeg -f mjpeg` file) on 127.0.0.1 as a
multipart/x-mixed-replace stream at a steady rate, looping, to every client at once, so
the program and its references decode the very same bytes.

Usage: clip_server.py CLIP FPS  (prints the stream's address, then serves until killed)
"""

import http.server
import socketserver
import sys
import time

BOUNDARY = b"clipframe"


def pictures(path):
    data = open(path, "rb").read()
    # Inside a JPEG every 0xFF of the coded data is followed by 0x00, so each start-of-image
    # marker begins a new picture.
    starts = []
    at = data.find(b"\xff\xd8")
    while at >= 0:
        starts.append(at)
        at = data.find(b"\xff\xd8", at + 2)
    return [data[a:b] for a, b in zip(starts, starts[1:] + [len(data)])]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "multipart/x-mixed-replace; boundary=" + BOUNDARY.decode())
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        step = 1.0 / self.server.fps
        due = time.monotonic()
        n = 0
        try:
            while True:
                picture = self.server.pictures[n % len(self.server.pictures)]
                self.wfile.write(b"--" + BOUNDARY + b"\r\nContent-Type: image/jpeg\r\nContent-Length: "
                                 + str(len(picture)).encode() + b"\r\n\r\n" + picture + b"\r\n")
                self.wfile.flush()
                n += 1
                due += step
                time.sleep(max(0.0, due - time.monotonic()))
        except (BrokenPipeError, ConnectionResetError):
            pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    server.pictures = pictures(sys.argv[1])
    server.fps = float(sys.argv[2])
    print("http://127.0.0.1:%d/video.mjpg" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
