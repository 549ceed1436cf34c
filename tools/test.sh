#!/bin/sh
# Builds everything and runs the whole test suite. The tests run with HOME (and
# the XDG folders) pointing at a fresh temporary folder, never at a real home.
#
#   tools/test.sh [ctest arguments]              the ordinary build, in ./build
#   tools/test.sh --sanitize [ctest arguments]   the same suite built with
#       AddressSanitizer and UndefinedBehaviorSanitizer, in ./build-sanitize:
#       any memory error, leak or undefined behaviour fails the test that
#       caused it (the known reports of the framework and the system libraries
#       are listed, with their reasons, in tests/sanitizers/).
set -eu
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--sanitize" ]; then
    shift
    BUILD_DIR="${SANITIZE_BUILD_DIR:-build-sanitize}"
    if [ ! -f "$BUILD_DIR/build.ninja" ]; then
        cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DSUITE_SANITIZE=ON -DSUITE_BUILD_BENCH=OFF
    fi
    BUILD_DIR="$BUILD_DIR" ./tools/build.sh
    # Sanitized code runs several times slower: the tests' watchdog limits
    # stretch by this factor (ordinary runs keep theirs).
    export SUITE_TEST_TIME_SCALE="${SUITE_TEST_TIME_SCALE:-4}"
else
    BUILD_DIR="${BUILD_DIR:-build}"
    ./tools/build.sh
fi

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
