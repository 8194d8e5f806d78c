#!/bin/sh
# Installs every Debian 12 package the build, the tests and the benchmarks use.
# Idempotent and non-interactive; needs root (or sudo).
set -eu

PACKAGES="
build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev
qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins
libavformat-dev libavcodec-dev libavdevice-dev libswscale-dev libavutil-dev libswresample-dev
libsdl2-dev libturbojpeg0-dev libjpeg62-turbo-dev libpcre2-dev libcurl4-openssl-dev
libsodium-dev libelf-dev libicu-dev
libgtest-dev libgmock-dev libcpp-httplib-dev libssl-dev openssl libbenchmark-dev
python3-gi gir1.2-gst-rtsp-server-1.0 gstreamer1.0-plugins-base gstreamer1.0-plugins-good
gstreamer1.0-plugins-ugly
ffmpeg sox xvfb xauth x11-utils imagemagick xdg-utils
qemu-system-x86 busybox-static cpio linux-image-amd64
"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -z "$missing" ]; then
    echo "install-deps: all packages present"
    exit 0
fi
echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
