#!/bin/sh
# Builds the program and starts it.
#   --demo  tries it without a camera: starts the tests' scene server on 127.0.0.1 (a
#           square that rests four seconds and moves four) and the program on a data
#           folder of its own, build/demo-data, whose list.txt names that camera. The
#           user's own data folder is never touched; the server stops with the program.
# SKERROW_RUN_BUILD=DIR runs the program already built in DIR (a tree with the demo's
# camera, such as build/test) instead of building build/release; the demo's data
# folder is then DIR/demo-data.
set -eu
build=
if [ -n "${SKERROW_RUN_BUILD:-}" ]; then
    build=$(cd "$SKERROW_RUN_BUILD" && pwd)
fi
cd "$(dirname "$0")/.."
demo=0
if [ "${1:-}" = "--demo" ]; then
    demo=1
    shift
fi
if [ -n "$build" ]; then
    data=$build/demo-data
else
    ./scripts/build.sh
    build=$(pwd)/build/release
    data=$(pwd)/build/demo-data
fi
if [ "$demo" -eq 0 ]; then
    exec "$build/app/skerrow" "$@"
fi

mkdir -p "$data/config" "$data/Detections"
address=$(mktemp)
"$build/tests/support/skerrow-scene-server" --size 640x480 --fps 15 --demo >"$address" &
server=$!
stop_server() {
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    rm -f "$address"
}
trap stop_server EXIT
# The program runs in the background and is waited for, as a shell runs no trap while a
# foreground command runs: a signal to this script reaches the program at once, as
# SIGTERM, which ends it as "Exit" does; then the server stops. The script's status is
# the program's, or 128 + the signal when the program ended cleanly on it.
program=
caught=0
on_signal() {
    caught=$1
    if [ -z "$program" ]; then
        exit $((128 + caught))
    fi
    kill -TERM "$program" 2>/dev/null || true
}
trap 'on_signal 1' HUP
trap 'on_signal 2' INT
trap 'on_signal 15' TERM

n=0
while [ ! -s "$address" ] && [ "$n" -lt 100 ]; do
    sleep 0.1
    n=$((n + 1))
done
url=$(head -n 1 "$address")
case "$url" in
http://127.0.0.1:*) ;;
*)
    echo "run.sh: the demo camera did not start" >&2
    exit 1
    ;;
esac

# The camera's port changes with every run, so its list is written anew each time.
printf '\357\273\277alias=Demo camera (moving square)|url=%s|host=|port=|login=|password=\r\n' "$url" \
    >"$data/list.txt"
# The demo's folder stands for the program's own, so the default alarm sound goes there.
cp "$build/app/alarm.mp3" "$data/alarm.mp3"
if [ ! -f "$data/settings.ini" ]; then
    printf '\357\273\277[Settings]\r\nSaveImageDirectory=%s\r\n\r\n' "$data/Detections" >"$data/settings.ini"
fi
echo "run.sh: demo camera at $url; data folder $data"
SKERROW_PROGRAM_DIR="$data" XDG_CONFIG_HOME="$data/config" "$build/app/skerrow" "$@" &
program=$!
# A signal ends the wait early; the program is waited for until it has ended.
while :; do
    status=0
    wait "$program" || status=$?
    kill -0 "$program" 2>/dev/null || break
done
if [ "$caught" -ne 0 ] && [ "$status" -eq 0 ]; then
    exit $((128 + caught))
fi
exit "$status"
