#!/bin/sh
# The whole program's cost: runs the optimised program under Xvfb, window shown and
# detection on, on a 15 fps MJPEG stream from the tests' scene server (textured, with a
# moving square) for a fixed time at 640x480, 1280x720 and 1920x1080, and reports its CPU
# seconds per second of stream, its peak and final resident memory and the time from its
# start to "Playing" (the first frame). In the same run `ffmpeg -i URL -pix_fmt bgra -f null -`
# decodes the same stream for the same time, as the reference.
# Usage: scripts/bench-program.sh [seconds per size, default 20] [sizes...]
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-20}
[ "$#" -gt 0 ] && shift
sizes=${*:-640x480 1280x720 1920x1080}

./scripts/build.sh >/dev/null
program=$(pwd)/build/release/app/skerrow
server=$(pwd)/build/release/tests/support/skerrow-scene-server
work=$(mktemp -d)
pids=""
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Polls a condition every 0.1 s, at most $1 tenths of a second.
wait_for() {
    limit=$1
    shift
    n=0
    while ! "$@"; do
        n=$((n + 1))
        [ "$n" -ge "$limit" ] && return 1
        sleep 0.1
    done
}
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# CPU seconds of the ended children of this shell, user + system, from the output of
# `times` saved by the caller: in a pipe or a command substitution `times` runs in a
# subshell, which has no children.
child_cpu() {
    awk 'NR == 2 {
        t = 0
        for (i = 1; i <= 2; i++) { split($i, p, "m"); sub("s", "", p[2]); t += p[1] * 60 + p[2] }
        print t }' "$work/times"
}
now() { awk '{ print $1 }' /proc/uptime; }
kv() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
hz=$(getconf CLK_TCK)

Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" 2>"$work/xvfb.log" &
pids="$pids $!"
wait_for 100 test -s "$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(cat "$work/display")"
export DISPLAY

printf '%-10s %14s %14s %10s %10s %10s\n' size "program s/s" "ffmpeg s/s" "peak KiB" "final KiB" "start s"
for size in $sizes; do
    dir="$work/$size"
    mkdir -p "$dir/program" "$dir/config"
    "$server" --size "$size" --fps 15 --textured --demo >"$dir/url" 2>&1 &
    spid=$!
    pids="$pids $spid"
    wait_for 100 test -s "$dir/url" || { echo "the scene server did not start" >&2; exit 1; }
    url=$(head -n 1 "$dir/url")
    printf '\357\273\277alias=Bench|url=%s|host=|port=|login=|password=\r\n' "$url" >"$dir/program/list.txt"

    start=$(now)
    SKERROW_PROGRAM_DIR="$dir/program" XDG_CONFIG_HOME="$dir/config" HOME="$dir" SKERROW_MAKER_HOST=127.0.0.1:9 \
        SKERROW_COMMAND_FILE="$dir/command" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy LANG=C \
        "$program" >"$dir/program.log" 2>&1 &
    app=$!
    pids="$pids $app"
    playing() {
        echo "state $dir/state" >"$dir/command.tmp" && mv "$dir/command.tmp" "$dir/command"
        wait_for 50 test -f "$dir/state" || return 1
        grep -q '^status=Playing$' "$dir/state" && return 0
        rm -f "$dir/state"
        return 1
    }
    if ! wait_for 300 playing; then
        echo "$size: the program did not reach \"Playing\"" >&2
        cat "$dir/program.log" >&2
        exit 1
    fi
    started=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')
    before=$(ticks "$app")
    sleep "$seconds"
    after=$(ticks "$app")
    peak=$(kv "$app" VmHWM)
    final=$(kv "$app" VmRSS)
    echo Exit1 >"$dir/command.tmp" && mv "$dir/command.tmp" "$dir/command"
    wait "$app" || true

    times >"$work/times"
    cpu0=$(child_cpu)
    ffmpeg -nostdin -loglevel error -i "$url" -t "$seconds" -pix_fmt bgra -f null - 2>"$dir/ffmpeg.log" || true
    times >"$work/times"
    ref=$(awk -v a="$(child_cpu)" -v b="$cpu0" -v s="$seconds" 'BEGIN { printf "%.3f", (a - b) / s }')
    kill "$spid" 2>/dev/null || true
    wait "$spid" 2>/dev/null || true
    prog=$(awk -v a="$after" -v b="$before" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.3f", (a - b) / hz / s }')
    printf '%-10s %14s %14s %10s %10s %10.2f\n' "$size" "$prog" "$ref" "$peak" "$final" "$started"
done
