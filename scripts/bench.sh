#!/bin/sh
# Builds the benchmarks optimised and runs them on one core.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --test
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSKERROW_BENCH=ON >/dev/null
cmake --build build/bench -j "$(nproc)"
for b in build/bench/bench/*/bench_*; do
    [ -x "$b" ] || continue
    echo "== $b =="
    taskset -c 0 "$b" "$@"
done
