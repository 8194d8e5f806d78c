#!/bin/sh
# Builds the program and starts it.
#   --demo  tries it without a camera: starts the tests' scene server on 127.0.0.1 (a
#           square that rests four seconds and moves four) and the program on a data
#           folder of its own, build/demo-data, whose list.txt names that camera. The
#           user's own data folder is never touched; the server stops with the program.
set -eu
cd "$(dirname "$0")/.."
demo=0
if [ "${1:-}" = "--demo" ]; then
    demo=1
    shift
fi
./scripts/build.sh
if [ "$demo" -eq 0 ]; then
    exec build/release/app/skerrow "$@"
fi

data=$(pwd)/build/demo-data
mkdir -p "$data/config" "$data/Detections"
address=$(mktemp)
build/release/tests/support/skerrow-scene-server --size 640x480 --fps 15 --demo >"$address" &
server=$!
stop_server() {
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    rm -f "$address"
}
trap stop_server EXIT
trap 'exit 130' INT TERM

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
cp build/release/app/alarm.mp3 "$data/alarm.mp3"
if [ ! -f "$data/settings.ini" ]; then
    printf '\357\273\277[Settings]\r\nSaveImageDirectory=%s\r\n\r\n' "$data/Detections" >"$data/settings.ini"
fi
echo "run.sh: demo camera at $url; data folder $data"
status=0
SKERROW_PROGRAM_DIR="$data" XDG_CONFIG_HOME="$data/config" build/release/app/skerrow "$@" || status=$?
exit "$status"
