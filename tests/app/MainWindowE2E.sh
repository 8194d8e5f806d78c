#!/bin/sh
# Starts the real program on its own Xvfb display with its own data folder, takes a
# screenshot of the main window, closes it through "Exit" and checks that it ended.
# Usage: MainWindowE2E.sh <program> <folder for the screenshot>
set -u
program=$1
outdir=$2

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/app.log" ] && cat "$work/app.log" >&2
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

Xvfb -displayfd 3 -nolisten tcp -screen 0 800x600x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 100 test -s "$work/display" || fail "Xvfb did not start"
DISPLAY=":$(cat "$work/display")"
export DISPLAY

env SKERROW_PROGRAM_DIR="$work/program" XDG_CONFIG_HOME="$work/config" HOME="$work/home" \
    XDG_DESKTOP_DIR="$work/desktop" SKERROW_COMMAND_FILE="$work/command" \
    QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy LANG=C \
    "$program" >"$work/app.log" 2>&1 &
app_pid=$!

window_shown() {
    xwininfo -root -tree 2>/dev/null | grep -q '"Quelbar - Skerrow"'
}
wait_for 200 window_shown || fail "the main window did not appear"
wait_for 100 test -f "$work/program/settings.ini" || fail "settings.ini was not written"
# Give the window a moment to paint before the picture is taken.
sleep 1
shot="$outdir/mainwindow.png"
import -window root "$shot" || fail "no screenshot"
echo "screenshot of the main window: $shot"

echo Exit1 >"$work/command"
program_ended() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_for 200 program_ended || fail "the program did not end after Exit"
wait "$app_pid"
status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
grep -q 'SaveImageDirectory=' "$work/program/settings.ini" || fail "settings.ini lacks SaveImageDirectory"
echo "PASS"
