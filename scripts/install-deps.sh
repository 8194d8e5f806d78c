#!/bin/sh
# Installs the Debian 12 packages Skerrow needs, non-interactively (root, or sudo).
#   install-deps.sh         what building and running the program needs (the demo too)
#   install-deps.sh --test  that, and what the tests and the benchmarks add
# When every package is already installed the package manager is not called at all.
set -eu

RUN_PACKAGES="
build-essential cmake ninja-build pkg-config
qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins
libavformat-dev libavcodec-dev libavdevice-dev libswscale-dev libavutil-dev libswresample-dev
libsdl2-dev libturbojpeg0-dev libjpeg62-turbo-dev libpcre2-dev libcurl4-openssl-dev
libsodium-dev libelf-dev libicu-dev
ffmpeg xdg-utils
libcpp-httplib-dev libssl-dev
"
# ffmpeg synthesises the alarm sound at build time; cpp-httplib serves the demo's camera.

TEST_PACKAGES="
git clang libclang-rt-14-dev clang-tidy clang-format
libgtest-dev libgmock-dev libbenchmark-dev openssl
python3-gi gir1.2-gst-rtsp-server-1.0 gstreamer1.0-plugins-base gstreamer1.0-plugins-good
gstreamer1.0-plugins-ugly
sox xvfb xauth x11-utils imagemagick motion procps
qemu-system-x86 busybox-static cpio linux-image-amd64
"

PACKAGES=$RUN_PACKAGES
case "${1:-}" in
--test) PACKAGES="$RUN_PACKAGES $TEST_PACKAGES" ;;
"") ;;
*)
    echo "usage: $0 [--test]" >&2
    exit 2
    ;;
esac

# One query for all of them: the installed ones print "installed", the others nothing.
# shellcheck disable=SC2086
installed=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' $PACKAGES 2>/dev/null || true)
missing=""
for p in $PACKAGES; do
    printf '%s\n' "$installed" | grep -qx "$p installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
