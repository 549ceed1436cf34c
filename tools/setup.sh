#!/bin/sh
# Fresh machine to installed plug-ins: packages, build, install.
set -eu
cd "$(dirname "$0")/.."
./tools/install-deps.sh
./tools/build.sh
./tools/install-plugins.sh
