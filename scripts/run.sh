#!/bin/sh
# Builds the program and starts it.
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh
if [ ! -x build/release/app/skerrow ]; then
    echo "run: the main window is not built yet; only the libraries and their tests exist." >&2
    exit 1
fi
exec build/release/app/skerrow "$@"
