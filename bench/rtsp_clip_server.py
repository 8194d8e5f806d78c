#!/usr/bin/python3
"""Serves one H.264 clip (an Annex B file whose access units each begin with an access
unit delimiter, as `ffmpeg -bsf:v h264_metadata=aud=insert -f h264` writes them) as an
RTSP camera on 127.0.0.1 at a steady rate, looping, through GStreamer's RTSP server. The
media is shared, so every client gets the very same RTP stream; nothing is encoded here.

Like a camera that was already running, the stream starts PHASE pictures into the clip
(after its first keyframe), with the clip's parameter sets in front: a client that comes
first waits for the next keyframe as it would on a camera joined at that moment.

Usage: rtsp_clip_server.py CLIP FPS [PHASE]
Prints the stream's address, then serves until it is killed.
"""

import sys
import threading
import time

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402

AUD = b"\x00\x00\x00\x01\x09"


def nal_units(unit):
    """The NAL units of one access unit, each with its start code."""
    starts = []
    at = unit.find(b"\x00\x00\x01")
    while at >= 0:
        starts.append(at - 1 if at > 0 and unit[at - 1] == 0 else at)
        at = unit.find(b"\x00\x00\x01", at + 3)
    return [unit[a:b] for a, b in zip(starts, starts[1:] + [len(unit)])]


def nal_type(nal):
    return nal[nal.index(b"\x00\x00\x01") + 3] & 0x1F


def access_units(path):
    data = open(path, "rb").read()
    starts = []
    at = data.find(AUD)
    while at >= 0:
        starts.append(at)
        at = data.find(AUD, at + len(AUD))
    if not starts:
        sys.exit("%s has no access unit delimiters" % path)
    return [data[a:b] for a, b in zip(starts, starts[1:] + [len(data)])]


class Feeder:
    """Pushes the clip's pictures into the media's appsrc at the stream's pace."""

    def __init__(self, units, fps, phase):
        self.units = units
        self.step = 1.0 / fps
        self.next = phase % len(units)
        self.due = None
        self.lock = threading.Lock()
        # The parameter sets of the clip, put before a picture that is no keyframe.
        self.header = b"".join(n for n in nal_units(units[0]) if nal_type(n) in (7, 8))

    def need_data(self, source, _length):
        with self.lock:
            now = time.monotonic()
            if self.due is None or now - self.due > 0.5:
                self.due = now  # the first picture, or the pipeline was held up: no burst
            time.sleep(max(0.0, self.due - now))
            unit = self.units[self.next]
            if self.header is not None:
                unit = self.header + unit
                self.header = None
            self.next = (self.next + 1) % len(self.units)
            self.due += self.step
        buffer = Gst.Buffer.new_wrapped(unit)
        buffer.duration = int(self.step * Gst.SECOND)
        source.emit("push-buffer", buffer)


def main():
    if len(sys.argv) not in (3, 4):
        sys.stderr.write(__doc__)
        return 2
    units = access_units(sys.argv[1])
    fps = float(sys.argv[2])
    phase = int(sys.argv[3]) if len(sys.argv) == 4 else 0
    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service("0")
    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch(
        "( appsrc name=clip is-live=true do-timestamp=true format=time"
        " caps=video/x-h264,stream-format=byte-stream,alignment=au,framerate=%d/1"
        " ! rtph264pay name=pay0 pt=96 config-interval=-1 )" % round(fps)
    )
    factory.set_shared(True)

    def configure(_factory, media):
        feeder = Feeder(units, fps, phase)
        source = media.get_element().get_by_name("clip")
        source.connect("need-data", feeder.need_data)

    factory.connect("media-configure", configure)
    server.get_mount_points().add_factory("/stream", factory)
    if server.attach(None) == 0:
        sys.stderr.write("the RTSP server could not listen\n")
        return 1
    print("rtsp://127.0.0.1:%d/stream" % server.get_bound_port(), flush=True)
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
