#!/usr/bin/env bash
# Builds the workstation's Debian package (program, command-line tools, desktop entry) into
# build/package/ (or $SOLVERA_BUILD_DIR/package/) and prints its path.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SOLVERA_BUILD_DIR:-$root/build}

"$root/scripts/setup-deps.sh"
"$root/scripts/build.sh" -DSOLVERA_WITH_GUI=ON
out="$build/package"
mkdir -p "$out"
(cd "$build" && cpack --config CPackConfig.cmake -B "$out" >"$out/cpack.log") \
  || { cat "$out/cpack.log" >&2; exit 1; }
ls "$out"/solvera_*.deb
