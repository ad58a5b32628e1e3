#!/bin/sh
# Installs the Debian packages that building, running and testing need.
# Only missing packages are fetched, so a second run costs nothing. The
# window tests run on Qt's offscreen platform (part of libqt6gui6); the
# GStreamer plugins serve the camera. Clang with its runtime libraries builds
# the fuzz targets (libFuzzer and the sanitizers), llvm-14 symbolizes their
# reports.
set -e

PACKAGES="
cmake
g++
ninja-build
pkg-config
qt6-base-dev
qt6-multimedia-dev
libpng-dev
libjpeg-dev
zlib1g-dev
libgtest-dev
libbenchmark-dev
gstreamer1.0-plugins-base
clang-14
libclang-rt-14-dev
llvm-14
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi
echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
