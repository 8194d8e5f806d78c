#!/usr/bin/python3
"""An RTSP camera on 127.0.0.1 for tests: a moving test picture as MJPEG or H.264.

usage: rtsp_server.py jpeg|h264|h264-late|h264-bare [USER PASSWORD]
h264-late starts eight pictures before a keyframe, as a camera joined mid-group does;
h264-bare does too, and its session description carries no parameter sets (they come
in the stream with each keyframe).
Prints "PORT <n>" once it listens on /stream; runs until stdin closes or it is killed.
Exits with 77 and a reason on stderr when GStreamer's RTSP server is not available.
"""
import sys
import threading

try:
    import gi
    gi.require_version("Gst", "1.0")
    gi.require_version("GstRtspServer", "1.0")
    from gi.repository import GLib, Gst, GstRtspServer
except (ImportError, ValueError) as error:
    sys.stderr.write("GStreamer RTSP server not available: %s\n" % error)
    sys.exit(77)

H264 = ("videotestsrc is-live=true pattern=ball ! video/x-raw,width=320,height=240,framerate=15/1"
        " ! x264enc name=enc tune=zerolatency speed-preset=ultrafast key-int-max=15")
PIPELINES = {
    "jpeg": "videotestsrc is-live=true pattern=ball ! video/x-raw,format=I420,width=320,height=240,framerate=15/1"
            " ! jpegenc ! rtpjpegpay name=pay0 pt=96",
    "h264": H264 + " ! rtph264pay name=pay0 pt=96 config-interval=1",
    "h264-late": H264 + " ! rtph264pay name=pay0 pt=96 config-interval=1",
    "h264-bare": H264 + " ! video/x-h264,stream-format=byte-stream ! rtph264pay name=pay0 pt=96",
}
# Pictures of a fifteen-picture group dropped before the stream goes out.
SKIPPED = {"h264-late": 7, "h264-bare": 7}


def skip_pictures(media, count):
    """Drops the first pictures the encoder makes after each restart (the server's seek
    when the stream starts), and keeps requests for a keyframe from reaching it."""
    dropped = [0]

    def drop(_pad, info):
        if info.type & Gst.PadProbeType.EVENT_DOWNSTREAM:
            if info.get_event().type == Gst.EventType.SEGMENT:
                dropped[0] = 0
            return Gst.PadProbeReturn.OK
        dropped[0] += 1
        return Gst.PadProbeReturn.DROP if dropped[0] <= count else Gst.PadProbeReturn.OK

    def refuse_key_request(_pad, info):
        structure = info.get_event().get_structure()
        if structure is not None and structure.get_name() == "GstForceKeyUnit":
            return Gst.PadProbeReturn.DROP
        return Gst.PadProbeReturn.OK

    pad = media.get_element().get_by_name("enc").get_static_pad("src")
    pad.add_probe(Gst.PadProbeType.BUFFER | Gst.PadProbeType.EVENT_DOWNSTREAM, drop)
    pad.add_probe(Gst.PadProbeType.EVENT_UPSTREAM, refuse_key_request)


def main():
    if len(sys.argv) not in (2, 4) or sys.argv[1] not in PIPELINES:
        sys.stderr.write(__doc__)
        return 2
    Gst.init(None)
    for element in ("videotestsrc", "jpegenc", "rtpjpegpay", "x264enc", "rtph264pay"):
        if Gst.ElementFactory.find(element) is None:
            sys.stderr.write("GStreamer element %s not available\n" % element)
            return 77
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service("0")
    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch("( %s )" % PIPELINES[sys.argv[1]])
    factory.set_shared(True)
    if sys.argv[1] in SKIPPED:
        factory.connect("media-configure", lambda _factory, media: skip_pictures(media, SKIPPED[sys.argv[1]]))
    if len(sys.argv) == 4:
        auth = GstRtspServer.RTSPAuth()
        token = GstRtspServer.RTSPToken()
        token.set_string(GstRtspServer.RTSP_TOKEN_MEDIA_FACTORY_ROLE, "user")
        auth.add_basic(GstRtspServer.RTSPAuth.make_basic(sys.argv[2], sys.argv[3]), token)
        anonymous = GstRtspServer.RTSPToken()
        anonymous.set_string(GstRtspServer.RTSP_TOKEN_MEDIA_FACTORY_ROLE, "anonymous")
        auth.set_default_token(anonymous)
        server.set_auth(auth)
        permissions = GstRtspServer.RTSPPermissions()
        permissions.add_permission_for_role("user", GstRtspServer.RTSP_PERM_MEDIA_FACTORY_ACCESS, True)
        permissions.add_permission_for_role("user", GstRtspServer.RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, True)
        # Access without construct makes the server ask for the login instead of answering 404.
        permissions.add_permission_for_role("anonymous", GstRtspServer.RTSP_PERM_MEDIA_FACTORY_ACCESS, True)
        factory.set_permissions(permissions)
    server.get_mount_points().add_factory("/stream", factory)
    if server.attach(None) == 0:
        sys.stderr.write("the RTSP server could not listen\n")
        return 1
    loop = GLib.MainLoop()

    def watch_stdin():
        sys.stdin.read()
        GLib.idle_add(loop.quit)

    threading.Thread(target=watch_stdin, daemon=True).start()
    sys.stdout.write("PORT %d\n" % server.get_bound_port())
    sys.stdout.flush()
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
