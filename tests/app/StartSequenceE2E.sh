#!/bin/sh
# Starts the real program on its own Xvfb display with a list holding one camera on
# 127.0.0.1: the start sequence must choose it, store it as LastCamera and play it.
# Usage: StartSequenceE2E.sh <program> <scene server> <folder for the screenshot>
set -u
program=$1
scene_server=$2
outdir=$3

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
scene_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$scene_pid" ] && kill "$scene_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    cat "$work"/*.log >&2 2>/dev/null
    exit 1
}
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

mkdir -p "$work/program" "$work/config" "$work/home" "$work/desktop" "$outdir"

"$scene_server" --size 320x240 --fps 15 >"$work/scene.url" 2>"$work/scene.log" &
scene_pid=$!
wait_for 100 test -s "$work/scene.url" || fail "the scene server did not start"
url=$(head -n 1 "$work/scene.url")
printf '\357\273\277alias=Other|url=|host=|port=|login=|password=\r\nalias=Scene|url=%s|host=|port=|login=|password=\r\n' \
    "$url" >"$work/program/list.txt"
printf '\357\273\277[Settings]\r\nLastCamera=Scene\r\n' >"$work/program/settings.ini"

Xvfb -displayfd 3 -nolisten tcp -screen 0 800x600x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 100 test -s "$work/display" || fail "Xvfb did not start"
DISPLAY=":$(cat "$work/display")"
export DISPLAY

env SKERROW_PROGRAM_DIR="$work/program" XDG_CONFIG_HOME="$work/config" HOME="$work/home" \
    XDG_DESKTOP_DIR="$work/desktop" SKERROW_COMMAND_FILE="$work/app.command" \
    QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy LANG=C \
    "$program" >"$work/app.log" 2>&1 &
app_pid=$!

# The choice is stored back once the camera is started: SaveImageDirectory and the
# other restored keys come first, LastCamera keeps its place.
stored_choice() { grep -q 'LastCamera=Scene' "$work/program/settings.ini" && grep -q 'PlaySoundFile=' "$work/program/settings.ini"; }
wait_for 200 stored_choice || fail "the start sequence did not store the camera it chose"
# The picture is taken once the first frame is on screen.
playing() {
    echo "state $work/state" >"$work/app.command.tmp" && mv "$work/app.command.tmp" "$work/app.command"
    wait_for 100 test -f "$work/state" || return 1
    grep -q '^status=Playing$' "$work/state" && return 0
    rm -f "$work/state"
    return 1
}
wait_for 30 playing || fail "the chosen camera did not reach \"Playing\""
shot="$outdir/startsequence.png"
import -window root "$shot" || fail "no screenshot"
echo "screenshot of the playing camera: $shot"

echo Exit1 >"$work/app.command"
program_ended() { ! kill -0 "$1" 2>/dev/null; }
wait_for 200 program_ended "$app_pid" || fail "the program did not end after Exit"
wait "$app_pid"
status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "PASS"
