#!/bin/sh
# Installs every Debian package needed to build, test and benchmark the suite.
# Does nothing (and needs no network) when they are all installed already.
# (lsp-plugins-lv2: the multiband compressor the Spectral bench measures against.)
set -eu

PACKAGES="
    build-essential cmake ninja-build ccache pkg-config git
    juce-modules-source lv2-dev lilv-utils liblilv-dev lsp-plugins-lv2
    libfftw3-dev libasound2-dev libcurl4-gnutls-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libgl-dev
    libpng-dev libjpeg-dev libflac-dev libvorbis-dev libogg-dev zlib1g-dev libsndfile1-dev
    libgtk-3-dev libwebkit2gtk-4.0-dev
    googletest libgtest-dev libgmock-dev
    xvfb xauth python3 python3-numpy python3-cairo python3-pil python3-fonttools
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    echo "All packages are installed."
    exit 0
fi

SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
