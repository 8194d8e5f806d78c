#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
# A crash leaves its input in build/fuzz/artifacts/ and makes the script fail.
set -u
cd "$(dirname "$0")/.." || exit 1

SECONDS_EACH=${1:-60}
JOBS=${JOBS:-$(nproc)}
BUILD=build/fuzz

mkdir -p build
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DSKERROW_FUZZ=ON -DSKERROW_SANITIZE=address,undefined -DBUILD_TESTING=OFF -DSKERROW_BENCH=OFF \
    >"$BUILD.configure.log" 2>&1 \
    || { cat "$BUILD.configure.log"; exit 1; }
cmake --build "$BUILD" -j "$JOBS" --target fuzz_targets || exit 1

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in camlist versionblock settingsini languagefiles servicereply checkstore mjpegparts probeanswer; do
    echo "== fuzzing $target for ${SECONDS_EACH}s =="
    corpus="$BUILD/corpus/$target"
    artifacts="$BUILD/artifacts/$target/"
    mkdir -p "$corpus" "$artifacts"
    # The checked-in seeds are read but never written; new finds go to the build folder.
    "$BUILD/tests/fuzz/fuzz_$target" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$artifacts" \
        "$corpus" "tests/fuzz/corpus/$target" || status=1
done
exit "$status"
