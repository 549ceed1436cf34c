#!/bin/sh
# Builds everything and runs the whole test suite. The tests run with HOME (and
# the XDG folders) pointing at a fresh temporary folder, never at a real home.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"

./tools/build.sh

TEST_HOME="$(mktemp -d)"
trap 'rm -rf "$TEST_HOME"' EXIT INT TERM
export HOME="$TEST_HOME"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME LV2_PATH VST3_PATH CLAP_PATH || true

# Editors are built with real windows under a virtual display when one is needed.
# The test processes share it; it must not reset (and forget its atoms) each
# time the last of them disconnects.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --test-dir "$BUILD_DIR" --output-on-failure -j "${TEST_JOBS:-2}" "$@"
fi
exec ctest --test-dir "$BUILD_DIR" --output-on-failure -j "${TEST_JOBS:-2}" "$@"
