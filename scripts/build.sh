#!/bin/sh
# Installs what building and running need and builds the optimised program (and the
# demo's camera) into build/release. Configured once; later runs only let ninja rebuild
# what changed.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
if ! grep -qs '^SKERROW_DEMO:BOOL=ON$' build/release/CMakeCache.txt || [ ! -f build/release/build.ninja ]; then
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSKERROW_BENCH=OFF \
        -DSKERROW_DEMO=ON >/dev/null
fi
cmake --build build/release -j "$(nproc)"
