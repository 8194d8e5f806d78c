#!/bin/sh
# cmake --install of a build into a fresh prefix: the program, its alarm sound beside it,
# the link on the PATH, the desktop entry and the icon; then the installed program,
# started through the link, finds its default alarm sound in its own folder.
#   InstallLayout.sh BUILD-DIR
set -u
build=$1
root=$(mktemp -d "${TMPDIR:-/tmp}/skerrow-install.XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT INT TERM
fail() {
    echo "FAILED: $*"
    exit 1
}

cmake --install "$build" --prefix "$root/usr" >"$root/install.log" 2>&1 || { cat "$root/install.log"; fail "install"; }
home=$root/usr/libexec/skerrow
[ -x "$home/skerrow" ] || fail "no program in $home"
[ -s "$home/alarm.mp3" ] || fail "no alarm sound beside the program"
[ -L "$root/usr/bin/skerrow" ] || fail "no link on the PATH"
[ "$(readlink -f "$root/usr/bin/skerrow")" = "$(readlink -f "$home/skerrow")" ] || fail "the link points elsewhere"
case "$(readlink "$root/usr/bin/skerrow")" in /*) fail "the link is absolute" ;; esac
desktop=$root/usr/share/applications/skerrow.desktop
grep -qx 'Exec=skerrow' "$desktop" || fail "the desktop entry does not start skerrow"
grep -qx 'Icon=skerrow' "$desktop" || fail "the desktop entry names no icon"
grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/skerrow.svg" || fail "no icon"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
fi

# Started through the link on its own data: the default sound is the installed one.
mkdir -p "$root/home" "$root/config"
command=$root/command
env -i PATH=/usr/bin:/bin HOME="$root/home" XDG_CONFIG_HOME="$root/config" QT_QPA_PLATFORM=offscreen \
    SDL_AUDIODRIVER=dummy SKERROW_COMMAND_FILE="$command" SKERROW_MAKER_HOST=127.0.0.1:9 \
    SKERROW_SAMPLE_CAMERAS="127.0.0.1;127.0.0.1;127.0.0.1" "$root/usr/bin/skerrow" >"$root/program.log" 2>&1 &
program=$!
ini=""
i=0
while [ $i -lt 300 ]; do
    ini=$(find "$home" "$root/config" -name settings.ini 2>/dev/null | head -n 1)
    [ -n "$ini" ] && grep -q 'PlaySoundFile=' "$ini" && break
    sleep 0.1
    i=$((i + 1))
done
echo Exit1 >"$command"
i=0
while kill -0 "$program" 2>/dev/null && [ $i -lt 300 ]; do
    sleep 0.1
    i=$((i + 1))
done
if kill -0 "$program" 2>/dev/null; then
    kill -9 "$program"
    cat "$root/program.log"
    fail "the installed program did not end after Exit"
fi
wait "$program" || { cat "$root/program.log"; fail "the installed program failed"; }
[ -n "$ini" ] || { cat "$root/program.log"; fail "the installed program wrote no settings"; }
grep -q "PlaySoundFile=$(readlink -f "$home")/alarm.mp3" "$ini" || { cat "$ini"; fail "the default sound is not the installed one"; }
echo "installed layout and default sound: ok"
