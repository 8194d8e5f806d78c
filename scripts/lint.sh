#!/bin/sh
# The machine's house rules: clang-tidy (.clang-tidy) over every source of a configured
# build, in parallel over its compile database, and clang-format (.clang-format) over
# every tracked source. Exits non-zero on any finding.
# Usage: scripts/lint.sh <build folder>
set -u
cd "$(dirname "$0")/.." || exit 1
build="${1:?usage: lint.sh <build folder>}"
JOBS=${JOBS:-$(nproc)}
# 1: a file that differs from .clang-format fails the check.
FORMAT_MUST_PASS=1
status=0

echo "== clang-tidy =="
[ -s "$build/compile_commands.json" ] || { echo "lint: no $build/compile_commands.json" >&2; exit 1; }
# The project's own sources only: not the generated moc and resource files of the build.
run-clang-tidy -quiet -j "$JOBS" -p "$build" \
    "^$(pwd)/(about|app|bench|cameras|detector|feedback|language|maker|platform/(audio|av|camera|net|os|rtl|ui)|resources|tests|update)/" \
    >"$build/clang-tidy.log" 2>&1
tidy=$?
grep -E '(warning|error): ' "$build/clang-tidy.log" | sort -u
if [ "$tidy" -ne 0 ] || grep -qE '(warning|error): ' "$build/clang-tidy.log"; then
    echo "lint: clang-tidy found the above (whole log: $build/clang-tidy.log)" >&2
    status=1
fi

echo "== clang-format =="
if ! git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror >"$build/clang-format.log" 2>&1; then
    drift=$(grep -E '^[^ ].*: error: ' "$build/clang-format.log" | cut -d: -f1 | sort -u)
    echo "lint: $(echo "$drift" | wc -l) files differ from .clang-format:" $drift
    [ "$FORMAT_MUST_PASS" -eq 1 ] && status=1
fi
exit "$status"
