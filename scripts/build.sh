#!/usr/bin/env bash
# Configures and builds into build/ (or $SOLVERA_BUILD_DIR). Extra arguments go to cmake.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SOLVERA_BUILD_DIR:-$root/build}
# ccache hits across checkouts in other folders (CI clones anew each time).
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${SOLVERA_BUILD_TYPE:-Release}" "$@" >/dev/null
cmake --build "$build"
