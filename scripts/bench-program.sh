#!/bin/sh
# The whole program's cost beside its references, on the very same stream bytes: an
# `ffmpeg` testsrc2 clip at -q:v 5 (made once per size) served at 15 fps on 127.0.0.1 by
# bench/clip_server.py to every leg at once; for a size written rtsp:WxH, an H.264 clip
# made once with x264 as a camera makes it (no B-pictures, a keyframe every second)
# served over RTSP by bench/rtsp_clip_server.py (GStreamer's RTSP server, one shared
# session, nothing encoded live), the first keyframe 8/15 s after the stream starts, the
# mean wait on a camera joined at a random moment. The legs, all in the same window:
#   - the optimised program under Xvfb, window shown, detection on;
#   - the Motion daemon (Debian's `motion`: decodes and detects, draws nothing), when
#     installed, twice: on its built-in detection defaults (M-default, the peer the goals
#     were set against) and with the detection lines of Debian's /etc/motion/motion.conf
#     (M-Debian), both writing no pictures or films;
#   - `ffmpeg -threads 1 -i URL -pix_fmt bgra -f null -`: the decode floor.
# Every leg's CPU is read from /proc over one and the same wall-clock window, so no leg's
# own idea of the stream's time enters the figures. Printed: the program's CPU seconds per
# second, its peak and final resident memory and its time from start to "Playing" (the
# first frame), then the references and the ratios, then the program's CPU per thread;
# after the last round, per size the median and the spread (min-max) of each figure over
# the rounds and in how many rounds each goal was over its line (bench/program_rounds.awk).
#
# Usage: scripts/bench-program.sh [--rounds N] [seconds per size, default 20] [sizes...]
#   sizes are WxH (MJPEG over HTTP) or rtsp:WxH (H.264 over RTSP); by default 640x480
#   1280x720 1920x1080 3840x2160 rtsp:1280x720 rtsp:1920x1080. --rounds runs every size
#   N times (default 1), a round being one pass over the sizes.
#        scripts/bench-program.sh --soak SECONDS [size]
#   --soak runs the program alone for that long (default size 1280x720), samples its
#   resident memory every 30 s and prints the slope.
set -eu
cd "$(dirname "$0")/.."
soak=0
rounds=1
if [ "${1:-}" = "--rounds" ]; then
    rounds=${2:?--rounds needs a number of rounds}
    shift 2
    case $rounds in "" | *[!0-9]* | 0*) echo "--rounds needs a number of rounds above 0" >&2; exit 2 ;; esac
fi
if [ "${1:-}" = "--soak" ]; then
    soak=${2:?--soak needs a number of seconds}
    shift 2
    seconds=$soak
    sizes=${*:-1280x720}
else
    seconds=${1:-20}
    [ "$#" -gt 0 ] && shift
    sizes=${*:-640x480 1280x720 1920x1080 3840x2160 rtsp:1280x720 rtsp:1920x1080}
fi

[ -n "${SKERROW_BENCH_NO_BUILD:-}" ] || ./scripts/build.sh >/dev/null
program=$(pwd)/build/release/app/skerrow
clips=$(pwd)/build/bench-clips
mkdir -p "$clips"
work=$(mktemp -d)
pids=""
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Polls a condition every 0.02 s (the start time is read from it), at most $1 tenths of a second.
wait_for() {
    limit=$(($1 * 5))
    shift
    n=0
    while ! "$@"; do
        n=$((n + 1))
        [ "$n" -ge "$limit" ] && return 1
        sleep 0.02
    done
}
ticks() { [ -r "/proc/$1/stat" ] && sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }' || echo 0; }
# One line per thread: its name and its CPU ticks.
thread_ticks() {
    for t in /proc/"$1"/task/*; do
        [ -r "$t/stat" ] || continue
        printf '%s %s\n' "$(tr ' ' '_' <"$t/comm")" "$(sed 's/.*) //' "$t/stat" | awk '{ print $12 + $13 }')"
    done
}
# Ends a child and reaps it: a kill, five seconds to go, then a hard kill.
gone() { [ ! -e "/proc/$1" ] || [ "$(sed 's/.*) //' "/proc/$1/stat" | cut -d' ' -f1)" = Z ]; }
stop() {
    for p in "$@"; do kill "$p" 2>/dev/null || true; done
    for p in "$@"; do
        wait_for 50 gone "$p" || kill -9 "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
}
now() { awk '{ print $1 }' /proc/uptime; }
kv() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
rate() { awk -v a="$1" -v b="$2" -v hz="$hz" -v s="$3" 'BEGIN { printf "%.3f", (a - b) / hz / s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else printf "-" }'; }
hz=$(getconf CLK_TCK)

Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" 2>"$work/xvfb.log" &
pids="$pids $!"
wait_for 100 test -s "$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(cat "$work/display")"
export DISPLAY
motion_bin=$(command -v motion || true)

start_program() { # dir url
    printf '\357\273\277alias=Bench|url=%s|host=|port=|login=|password=\r\n' "$2" >"$1/program/list.txt"
    SKERROW_PROGRAM_DIR="$1/program" XDG_CONFIG_HOME="$1/config" HOME="$1" SKERROW_MAKER_HOST=127.0.0.1:9 \
        SKERROW_COMMAND_FILE="$1/command" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy LANG=C \
        "$program" >"$1/program.log" 2>&1 &
    app=$!
    pids="$pids $app"
}
playing() { # dir
    # Its own counter: playing runs inside wait_for. The question is put again every 0.1 s:
    # the seam notices a new file in its folder at once, one that came before it started
    # only at its slow poll.
    tries=0
    while [ ! -f "$1/state" ]; do
        [ $((tries % 5)) -eq 0 ] && echo "state $1/state" >"$1/command.tmp" && mv "$1/command.tmp" "$1/command"
        tries=$((tries + 1))
        [ "$tries" -ge 250 ] && return 1
        sleep 0.02
    done
    grep -q '^status=Playing$' "$1/state" && return 0
    rm -f "$1/state"
    return 1
}
# The "Motion detection configuration parameters" section of Debian's /etc/motion/motion.conf
# (motion 4.5.1-2), line for line; beside Motion's defaults it adds despeckle_filter and
# pre_capture. Its other lines (overlay texts, films, web ports, the capture size) are left out.
debian_detection='emulate_motion off
threshold 1500
despeckle_filter EedDl
minimum_motion_frames 1
event_gap 60
pre_capture 3
post_capture 0'
start_motion() { # dir url width height [detection lines]; sets mpid
    mkdir -p "$1"
    cat >"$1/motion.conf" <<END
daemon off
setup_mode off
log_level 1
log_file $1/motion.log
pid_file $1/motion.pid
target_dir $1
netcam_url $2
width $3
height $4
framerate 15
picture_output off
movie_output off
webcontrol_port 0
stream_port 0
${5:-}
END
    "$motion_bin" -n -c "$1/motion.conf" >"$1/motion.out" 2>&1 &
    mpid=$!
    pids="$pids $mpid"
}
# A reference's CPU seconds per second over the window, or "-" when it is not running at the
# end of it (the end of its log then goes to stderr).
reference_rate() { # name pid ticks-before ticks-after log
    if [ -z "$2" ]; then
        echo -
    elif gone "$2"; then
        echo "$leg: $1 ended before the window did:" >&2
        tail -n 5 "$5" >&2 2>/dev/null || true
        echo -
    else
        rate "$4" "$3" "$window"
    fi
}

columns='%-15s %11s %9s %9s %8s %13s %12s %10s %12s %11s %10s\n'
if [ "$soak" -gt 0 ]; then
    printf 'soak: the program alone, resident memory every 30 s for %s s\n' "$soak"
else
    echo "M-default: Motion on its built-in detection defaults, the goals' peer. M-Debian: Motion with the"
    echo "detection lines of Debian's motion.conf, which add despeckle_filter EedDl and pre_capture 3."
    # shellcheck disable=SC2059
    printf "$columns" size "program s/s" "peak KiB" "final KiB" "start s" "M-default s/s" "M-Debian s/s" \
        "ffmpeg s/s" "/ M-default" "/ M-Debian" "/ ffmpeg"
fi
: >"$work/rounds"
run_leg() { # leg round
    leg=$1
    size=${leg#rtsp:}
    w=${size%x*}
    h=${size#*x}
    dir="$work/$2-$(echo "$leg" | tr : -)"
    mkdir -p "$dir/program" "$dir/config"
    if [ "$leg" = "$size" ]; then
        clip="$clips/testsrc2-$size-15fps-q5.mjpg"
        [ -s "$clip" ] || ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=15" -t 20 \
            -q:v 5 -f mjpeg "$clip"
        /usr/bin/python3 bench/clip_server.py "$clip" 15 >"$dir/url" 2>"$dir/server.log" &
    else
        # A camera's H.264: no B-pictures, a keyframe every second, about 2 bits a pixel a second.
        clip="$clips/testsrc2-$size-15fps-gop15.h264"
        if [ ! -s "$clip" ]; then
            ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=15" -t 20 \
                -c:v libx264 -preset veryfast -profile:v main -bf 0 -g 15 -keyint_min 15 -sc_threshold 0 \
                -b:v $((w * h * 2)) -maxrate $((w * h * 2)) -bufsize $((w * h * 2)) \
                -bsf:v h264_metadata=aud=insert -f h264 "$clip.part"
            mv "$clip.part" "$clip"
        fi
        # Seven pictures into the clip: the first keyframe comes 8/15 s after the stream starts,
        # the mean wait on a camera joined at a random moment.
        /usr/bin/python3 bench/rtsp_clip_server.py "$clip" 15 7 >"$dir/url" 2>"$dir/server.log" &
    fi
    spid=$!
    pids="$pids $spid"
    wait_for 100 test -s "$dir/url" || { echo "the clip server did not start" >&2; exit 1; }
    url=$(head -n 1 "$dir/url")

    started=$(now)
    start_program "$dir" "$url"
    if ! wait_for 300 playing "$dir"; then
        echo "$leg: the program did not reach \"Playing\"" >&2
        cat "$dir/program.log" >&2
        exit 1
    fi
    started=$(awk -v a="$(now)" -v b="$started" 'BEGIN { printf "%.2f", a - b }')

    if [ "$soak" -gt 0 ]; then
        : >"$dir/samples"
        t=0
        while [ "$t" -lt "$soak" ]; do
            sleep 30
            t=$((t + 30))
            rss=$(kv "$app" VmRSS)
            echo "$t $rss" >>"$dir/samples"
            printf '  after %4d s: %s KiB resident\n' "$t" "$rss"
        done
        awk '{ n++; sx += $1; sy += $2; sxx += $1 * $1; sxy += $1 * $2 }
            END { s = (n * sxy - sx * sy) / (n * sxx - sx * sx); printf "slope: %.1f KiB per hour (%.3f MiB per hour) over %d samples\n", s * 3600, s * 3600 / 1024, n }' \
            "$dir/samples"
        echo Exit1 >"$dir/command.tmp" && mv "$dir/command.tmp" "$dir/command"
        wait "$app" || true
        stop "$spid"
        return 0
    fi

    dpid=""
    bpid=""
    if [ -n "$motion_bin" ]; then
        start_motion "$dir/motion-default" "$url" "$w" "$h"
        dpid=$mpid
        start_motion "$dir/motion-debian" "$url" "$w" "$h" "$debian_detection"
        bpid=$mpid
    fi
    ffmpeg -nostdin -loglevel error -threads 1 -i "$url" -pix_fmt bgra -f null - 2>"$dir/ffmpeg.log" &
    fpid=$!
    pids="$pids $fpid"
    # Every leg connected and past its start-up before the window opens.
    sleep 3

    p0=$(ticks "$app")
    d0=$([ -n "$dpid" ] && ticks "$dpid" || echo 0)
    b0=$([ -n "$bpid" ] && ticks "$bpid" || echo 0)
    f0=$(ticks "$fpid")
    thread_ticks "$app" >"$dir/threads0"
    t0=$(now)
    sleep "$seconds"
    p1=$(ticks "$app")
    d1=$([ -n "$dpid" ] && ticks "$dpid" || echo 0)
    b1=$([ -n "$bpid" ] && ticks "$bpid" || echo 0)
    f1=$(ticks "$fpid")
    thread_ticks "$app" >"$dir/threads1"
    window=$(awk -v a="$(now)" -v b="$t0" 'BEGIN { print a - b }')
    peak=$(kv "$app" VmHWM)
    final=$(kv "$app" VmRSS)
    prog=$(rate "$p1" "$p0" "$window")
    mdef=$(reference_rate "Motion on its defaults" "$dpid" "$d0" "$d1" "$dir/motion-default/motion.log")
    mdeb=$(reference_rate "Motion with Debian's detection lines" "$bpid" "$b0" "$b1" "$dir/motion-debian/motion.log")
    ref=$(reference_rate ffmpeg "$fpid" "$f0" "$f1" "$dir/ffmpeg.log")

    for p in $dpid $bpid "$fpid"; do kill "$p" 2>/dev/null || true; done
    echo Exit1 >"$dir/command.tmp" && mv "$dir/command.tmp" "$dir/command"
    wait "$app" || true
    # The next leg starts on a machine this one has left: its references and server gone.
    stop $dpid $bpid "$fpid" "$spid"

    echo "$leg $prog $peak $final $started $mdef $mdeb $ref" >>"$work/rounds"
    # shellcheck disable=SC2059
    printf "$columns" "$leg" "$prog" "$peak" "$final" "$started" "$mdef" "$mdeb" "$ref" \
        "$(ratio "$prog" "$mdef")" "$(ratio "$prog" "$mdeb")" "$(ratio "$prog" "$ref")"
    # Threads of one name are summed (Qt's pool threads, say).
    awk -v hz="$hz" -v s="$window" 'NR == FNR { a[$1] -= $2; next } { a[$1] += $2 }
        END { line = "  threads:"; for (k in a) if (a[k] > 0) line = line sprintf(" %s %.3f", k, a[k] / hz / s); print line }' \
        "$dir/threads0" "$dir/threads1"
}

r=1
while [ "$r" -le "$rounds" ]; do
    [ "$rounds" -gt 1 ] && echo "round $r of $rounds"
    for leg in $sizes; do run_leg "$leg" "$r"; done
    r=$((r + 1))
done
if [ "$soak" -eq 0 ]; then
    echo
    echo "over $rounds round(s), per size the median and (min-max):"
    awk -f bench/program_rounds.awk "$work/rounds"
fi
