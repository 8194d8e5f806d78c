#!/bin/sh
# Fails when a core library reaches Qt Widgets or Gui, FFmpeg or SDL, or libcurl outside
# the libraries that talk HTTP, directly or through what it links. Reads core-links.txt,
# which configuring writes.
# Usage: scripts/check-core.sh <build folder>
set -u
links="${1:?usage: check-core.sh <build folder>}/core-links.txt"
[ -s "$links" ] || { echo "check-core: $links is missing; configure first" >&2; exit 1; }

# The only core libraries that may reach libcurl, each because it talks HTTP.
http_cores="
skerrow_net           the one home of libcurl
skerrow_maker_core    the maker's protocol and its posts
skerrow_update_core   the update check, which posts to the maker
skerrow_feedback_core the feedback request, which posts to the maker
"

talks_http() {
    case "$http_cores" in
    *"
$1 "*) return 0 ;;
    esac
    return 1
}

status=0
while IFS= read -r line; do
    library=${line%%:*}
    forbidden_list="Qt6::Widgets Qt6::Gui PkgConfig::FFMPEG PkgConfig::SDL2"
    talks_http "$library" || forbidden_list="$forbidden_list PkgConfig::CURL"
    for forbidden in $forbidden_list; do
        case " ${line#*:} " in
        *" $forbidden "*)
            echo "check-core: the core library $library links $forbidden" >&2
            status=1
            ;;
        esac
    done
done <"$links"
[ "$status" -eq 0 ] && echo "check-core: $(wc -l <"$links") core libraries, none links widgets, FFmpeg or SDL, and only those that talk HTTP link libcurl"
exit "$status"
