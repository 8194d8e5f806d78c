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

Xvfb -displayfd 3 -nolisten tcp -screen 0 800x600x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 100 test -s "$work/display" || fail "Xvfb did not start"
DISPLAY=":$(cat "$work/display")"
export DISPLAY

# Starts one instance; $1 names its command file and log. The sample cameras it starts
# with point at this machine, so the start sequence reaches no outside host.
start_program() {
    env SKERROW_PROGRAM_DIR="$work/program" XDG_CONFIG_HOME="$work/config" HOME="$work/home" \
        XDG_DESKTOP_DIR="$work/desktop" SKERROW_COMMAND_FILE="$work/$1.command" \
        SKERROW_SAMPLE_CAMERAS="127.0.0.1;127.0.0.1;127.0.0.1" \
        QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy LANG=C \
        "$program" >"$work/$1.log" 2>&1 &
}
windows_shown() {
    [ "$(xwininfo -root -tree 2>/dev/null | grep -c '"Quelbar - Skerrow"')" -ge "$1" ]
}
program_ended() { ! kill -0 "$1" 2>/dev/null; }

start_program app
app_pid=$!
wait_for 200 windows_shown 1 || fail "the main window did not appear"
wait_for 100 test -f "$work/program/settings.ini" || fail "settings.ini was not written"
# Give the window a moment to paint before the picture is taken.
sleep 1
shot="$outdir/mainwindow.png"
import -window root "$shot" || fail "no screenshot"
echo "screenshot of the main window: $shot"

# A second instance on the same data folder starts and runs like the first.
start_program second
second_pid=$!
wait_for 200 windows_shown 2 || { kill "$second_pid"; fail "a second instance did not start"; }
echo Exit1 >"$work/second.command"
wait_for 200 program_ended "$second_pid" || { kill "$second_pid"; fail "the second instance did not end"; }
wait "$second_pid" || fail "the second instance failed"

echo Exit1 >"$work/app.command"
wait_for 200 program_ended "$app_pid" || fail "the program did not end after Exit"
wait "$app_pid"
status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
grep -q 'SaveImageDirectory=' "$work/program/settings.ini" || fail "settings.ini lacks SaveImageDirectory"
[ -f "$work/program/list.txt" ] || fail "list.txt was not written"
echo "PASS"
