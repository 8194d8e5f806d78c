#!/bin/sh
# Builds the program and starts it.
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh
exec build/release/app/skerrow "$@"
