#!/bin/sh
# Builds from scratch and runs every test: a normal build, the release build users make
# (scripts/build.sh's configuration, in build/release-check) with any warning failing it,
# an AddressSanitizer + UndefinedBehaviorSanitizer build (the end-to-end tests too), a
# ThreadSanitizer build of the threaded tests, and a short libFuzzer run of the parsers
# (scripts/fuzz.sh); on the way, a check that the core libraries link no widgets
# (scripts/check-core.sh), and clang-tidy and clang-format over the sources
# (scripts/lint.sh).
# Exits non-zero when any of them fails.
set -u
cd "$(dirname "$0")/.." || exit 1
./scripts/install-deps.sh --test || exit 1

JOBS=$(nproc)
status=0
# One line per failed stage and one per failed test in it, printed again at the end.
summary=""

failed() {
    status=1
    summary="$summary
FAILED: $1"
    list=${2:+$2/Testing/Temporary/LastTestsFailed.log}
    if [ -n "$list" ] && [ -s "$list" ]; then
        while IFS= read -r line; do
            summary="$summary
    ${line#*:}"
        done <"$list"
    fi
}

configure_and_build() {
    dir=$1
    target=$2
    shift 2
    rm -rf "$dir"
    cmake -S . -B "$dir" -G Ninja -DSKERROW_WERROR=ON "$@" >"$dir.configure.log" 2>&1 \
        || { cat "$dir.configure.log"; return 1; }
    cmake --build "$dir" -j "$JOBS" --target "$target"
}

run_ctest() {
    dir=$1
    shift
    ctest --test-dir "$dir" --output-on-failure -j "$JOBS" "$@"
}

mkdir -p build
echo "== normal build =="
if configure_and_build build/test all -DCMAKE_BUILD_TYPE=RelWithDebInfo; then
    ./scripts/check-core.sh build/test || failed "normal build: a core library links widgets"
    run_ctest build/test || failed "normal build: tests" build/test
    echo "== house rules (clang-tidy, clang-format) =="
    JOBS=$JOBS ./scripts/lint.sh build/test || failed "normal build: clang-tidy or clang-format"
else
    failed "normal build: configure or build"
fi

echo "== release build, warnings as errors =="
# As scripts/build.sh configures build/release, which stays the user's own.
release_log=build/release-check.log
if configure_and_build build/release-check all -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DSKERROW_BENCH=OFF -DSKERROW_DEMO=ON >"$release_log" 2>&1 && ! grep -q 'warning:' "$release_log"; then
    echo "no warning"
else
    # The failed objects, the messages and the project's lines they point at.
    grep -E "^FAILED: |(warning|error): |at \.\./\.\./[^/]" "$release_log" || tail -n 40 "$release_log"
    failed "release build: a warning or an error (whole log: $release_log)"
fi

# The end-to-end tests run here too: the harness hands these options to the program it
# starts and stretches its bounds for this slower build.
echo "== address and undefined-behaviour sanitizers =="
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
LSAN_OPTIONS=suppressions=$(pwd)/scripts/lsan.supp
export LSAN_OPTIONS
if configure_and_build build/asan all -DCMAKE_BUILD_TYPE=Debug -DSKERROW_SANITIZE=address,undefined; then
    run_ctest build/asan -LE nosanitize || failed "address and undefined-behaviour sanitizers: tests" build/asan
else
    failed "address and undefined-behaviour sanitizers: configure or build"
fi

echo "== thread sanitizer (threaded tests) =="
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
if configure_and_build build/tsan threaded_tests -DCMAKE_BUILD_TYPE=Debug -DSKERROW_SANITIZE=thread; then
    run_ctest build/tsan -L threaded -LE nosanitize || failed "thread sanitizer: tests" build/tsan
else
    failed "thread sanitizer: configure or build"
fi

echo "== fuzzing the parsers (20 s per target) =="
./scripts/fuzz.sh 20 || failed "fuzzing the parsers"

if [ "$status" -eq 0 ]; then
    echo "ALL TESTS PASSED"
else
    echo "== summary =="
    printf '%s\n' "$summary" | sed '1d'
    echo "SOME TESTS FAILED"
fi
exit "$status"
