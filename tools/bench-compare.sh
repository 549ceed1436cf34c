#!/bin/sh
# Compares the bench figures of another revision with this tree's, in one
# session: builds that revision's suite_bench in a worktree of its own, then
# runs the two benches in turn, ROUNDS times each, and prints for every line
# both reports have the median real-time factors and the change.
#
#   tools/bench-compare.sh REVISION [SECONDS] [ROUNDS] [RATE]
#
# Run it on a quiet machine: the figures are processor time of the bench's
# thread, but caches and memory are shared with whatever else runs.
set -eu
cd "$(dirname "$0")/.."
REV="${1:?usage: tools/bench-compare.sh REVISION [SECONDS] [ROUNDS] [RATE]}"
SECONDS_PER_CASE="${2:-4}"
ROUNDS="${3:-3}"
RATE="${4:-48000}"
JOBS="${JOBS:-$(nproc)}"

HASH="$(git rev-parse --short "$REV")"
OTHER="build/bench-compare/$HASH"
if [ ! -d "$OTHER" ]; then
    mkdir -p build/bench-compare
    git worktree add --detach "$OTHER" "$HASH" >/dev/null
fi
if [ ! -f "$OTHER/build/build.ninja" ]; then
    cmake -S "$OTHER" -B "$OTHER/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUITE_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$OTHER/build" -j "$JOBS" --target suite_bench >/dev/null
./tools/build.sh --target suite_bench >/dev/null

OUT="build/bench-compare/runs-$HASH"
rm -rf "$OUT"
mkdir -p "$OUT"
i=1
while [ "$i" -le "$ROUNDS" ]; do
    "$OTHER/build/bench/suite_bench" "$SECONDS_PER_CASE" "$RATE" > "$OUT/before-$i.txt" 2>/dev/null
    build/bench/suite_bench "$SECONDS_PER_CASE" "$RATE" > "$OUT/after-$i.txt" 2>/dev/null
    i=$((i + 1))
done

# "Name   48000 Hz   12.3x real time  (...)" -> name|rate|factor, per side.
for side in before after; do
    for f in "$OUT/$side"-*.txt; do
        sed -n 's/^\(.*[^ ]\)  *\([0-9][0-9]*\) Hz  *\([0-9.][0-9.]*\)x real time.*$/\1|\2|\3/p' "$f" \
            | awk -F'|' -v side="$side" '!seen[$1 "|" $2]++ { print side "|" $1 "|" $2 "|" $3 }'
    done
done | awk -F'|' -v head="$HASH" '
    { key = $2 "|" $3; n[$1, key]++; v[$1, key, n[$1, key]] = $4; if (!(key in order)) { order[key] = ++count; keys[count] = key } }
    function median(side, key,    m, i, j, t, a) {
        m = n[side, key]; for (i = 1; i <= m; i++) a[i] = v[side, key, i]
        for (i = 2; i <= m; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
        return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
    }
    END {
        printf "%-52s %7s %10s %10s %8s\n", "", "Hz", head, "this tree", "change"
        for (k = 1; k <= count; k++) {
            key = keys[k]
            if (!n["before", key] || !n["after", key]) continue
            b = median("before", key); a = median("after", key); split(key, p, "|")
            printf "%-52s %7s %9.1fx %9.1fx %+7.1f%%\n", p[1], p[2], b, a, 100 * (a / b - 1)
        }
    }'
