#!/usr/bin/env bash
# Builds in release mode and runs the benchmarks against a throwaway private server.
# Arguments go to every benchmark program (e.g. --benchmark_filter=File); a first --delay MS runs
# them all through a proxy that makes each round trip to the server take MS milliseconds.
set -euo pipefail
delay=""
if [ "${1:-}" = --delay ]; then delay=${2:?--delay needs a round trip in milliseconds}; shift 2; fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SOLVERA_BUILD_DIR:-$root/build}

"$root/scripts/setup-deps.sh"
"$root/scripts/build.sh"

dbdir=$(mktemp -d "${TMPDIR:-/tmp}/solvera-bench-db.XXXXXX")
trap '"$root/scripts/db.sh" stop "$dbdir"; rm -rf "$dbdir"' EXIT
port=$("$root/scripts/db.sh" start "$dbdir" ${delay:+--delay "$delay"})
"$root/scripts/db.sh" admin "$dbdir"
export SOLVERA_TEST_HOST=127.0.0.1 SOLVERA_TEST_PORT="$port" SOLVERA_TEST_USER=admin
export SOLVERA_TEST_PASSWORD_FILE="$dbdir/admin.password" QT_QPA_PLATFORM=offscreen

for b in "$build"/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
