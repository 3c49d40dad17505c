#!/usr/bin/env bash
# Configures and builds into build/ (or $SOLVERA_BUILD_DIR). Extra arguments go to cmake.
# SOLVERA_BUILD_TARGETS="a b" builds only those targets (and what they need) instead of all.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SOLVERA_BUILD_DIR:-$root/build}
# ccache hits across checkouts in other folders (CI clones anew each time).
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${SOLVERA_BUILD_TYPE:-Release}" "$@" >/dev/null
if [ -n "${SOLVERA_BUILD_TARGETS:-}" ]; then
  # shellcheck disable=SC2086 # a list of target names
  cmake --build "$build" --target ${SOLVERA_BUILD_TARGETS}
else
  cmake --build "$build"
fi
