#!/bin/sh
# ./scripts/run.sh --demo on an already built tree, under Xvfb: once the demo camera
# plays, SIGTERM to the script ends the program and the scene server within a bound, and
# the script's status, 143, says that the program ended cleanly on it.
#   RunDemoSignal.sh SOURCE-DIR BUILD-DIR TIME-SCALE
# SKERROW_E2E_TIME_SCALE, when set, replaces the build's TIME-SCALE for the bounds.
set -u
src=$1
build=$2
scale=${SKERROW_E2E_TIME_SCALE:-$3}
root=$(mktemp -d "${TMPDIR:-/tmp}/skerrow-rundemo.XXXXXX") || exit 1
xvfb=
run=
program=
server=

cleanup() {
    for pid in $run $program $server $xvfb; do
        kill -9 "$pid" 2>/dev/null
    done
    rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
    echo "FAILED: $*"
    echo "--- run.sh and the program said:"
    cat "$root/run.log"
    exit 1
}

# Tenths of a second in a bound of that many seconds, stretched by the time scale.
tenths() {
    awk -v s="$1" -v f="$scale" 'BEGIN { print int(s * f * 10) }'
}

# A zombie has ended: only its parent has not reaped it yet.
alive() {
    [ -r "/proc/$1/stat" ] && ! grep -q '^[0-9]* ([^)]*) Z' "/proc/$1/stat" 2>/dev/null
}

Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$root/display" >"$root/xvfb.log" 2>&1 &
xvfb=$!
i=0
while ! grep -q . "$root/display" 2>/dev/null && [ $i -lt "$(tenths 20)" ]; do
    sleep 0.1
    i=$((i + 1))
done
display=$(tr -d ' \n' <"$root/display")
[ -n "$display" ] || { cat "$root/xvfb.log"; fail "Xvfb did not start"; }

mkdir -p "$root/home"
command=$root/command
SKERROW_RUN_BUILD=$build DISPLAY=:$display QT_QPA_PLATFORM=xcb HOME=$root/home SDL_AUDIODRIVER=dummy \
    SKERROW_COMMAND_FILE=$command SKERROW_MAKER_HOST=127.0.0.1:9 \
    "$src/scripts/run.sh" --demo >"$root/run.log" 2>&1 &
run=$!

# The program answers through its command seam once the demo camera plays.
state=$root/state
i=0
while [ $i -lt "$(tenths 60)" ]; do
    if [ ! -e "$command" ]; then
        echo "state $state" >"$command.tmp" && mv "$command.tmp" "$command"
    fi
    grep -qx 'status=Playing' "$state" 2>/dev/null && break
    kill -0 "$run" 2>/dev/null || fail "run.sh ended before the camera played"
    sleep 0.1
    i=$((i + 1))
done
grep -qx 'status=Playing' "$state" 2>/dev/null || fail "the demo camera did not play"

for pid in $(ps -o pid= --ppid "$run"); do
    case "$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" in
    */app/skerrow\ --*|*/app/skerrow\ ) program=$pid ;;
    */skerrow-scene-server\ *) server=$pid ;;
    esac
done
[ -n "$program" ] || fail "no program started by run.sh"
[ -n "$server" ] || fail "no scene server started by run.sh"

kill -TERM "$run"
i=0
while { alive "$run" || alive "$program" || alive "$server"; } && [ $i -lt "$(tenths 20)" ]; do
    sleep 0.1
    i=$((i + 1))
done
alive "$run" && fail "run.sh still runs after SIGTERM"
alive "$program" && fail "the program still runs after SIGTERM to run.sh"
alive "$server" && fail "the scene server still runs after SIGTERM to run.sh"
wait "$run"
status=$?
[ "$status" -eq 143 ] || fail "run.sh ended with $status, not 143 (the program's clean end on SIGTERM)"
if grep -q 'ERROR: AddressSanitizer\|ERROR: LeakSanitizer\|runtime error:' "$root/run.log"; then
    fail "a sanitizer reported an error"
fi
echo "SIGTERM to run.sh --demo ended the program and the scene server: ok"
