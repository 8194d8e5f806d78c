#!/bin/sh
# Fails when a core library reaches Qt Widgets or Gui, FFmpeg or SDL, directly or
# through what it links. Reads core-links.txt, which configuring writes.
# Usage: scripts/check-core.sh <build folder>
set -u
links="${1:?usage: check-core.sh <build folder>}/core-links.txt"
[ -s "$links" ] || { echo "check-core: $links is missing; configure first" >&2; exit 1; }

status=0
while IFS= read -r line; do
    library=${line%%:*}
    for forbidden in Qt6::Widgets Qt6::Gui PkgConfig::FFMPEG PkgConfig::SDL2; do
        case " ${line#*:} " in
        *" $forbidden "*)
            echo "check-core: the core library $library links $forbidden" >&2
            status=1
            ;;
        esac
    done
done <"$links"
[ "$status" -eq 0 ] && echo "check-core: $(wc -l <"$links") core libraries, none links widgets, FFmpeg or SDL"
exit "$status"
