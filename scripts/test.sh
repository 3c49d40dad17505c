#!/usr/bin/env bash
# Installs what is missing, builds, runs every test against a throwaway private MariaDB server.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SOLVERA_BUILD_DIR:-$root/build}

"$root/scripts/setup-deps.sh"

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
"$root/scripts/build.sh" -DSOLVERA_WERROR=$werror -DSOLVERA_WITH_GUI=ON

# The core must build without any widget code.
SOLVERA_BUILD_DIR="$build-core" "$root/scripts/build.sh" -DSOLVERA_WERROR=$werror \
  -DSOLVERA_WITH_GUI=OFF -DSOLVERA_BUILD_BENCH=OFF

dbdir=$(mktemp -d "${TMPDIR:-/tmp}/solvera-test-db.XXXXXX")
cleanup() {
  "$root/scripts/db.sh" stop "$dbdir" || true
  rm -rf "$dbdir"
}
trap cleanup EXIT

port=$("$root/scripts/db.sh" start "$dbdir")
"$root/scripts/db.sh" admin "$dbdir"

export SOLVERA_TEST_HOST=127.0.0.1
export SOLVERA_TEST_PORT="$port"
export SOLVERA_TEST_USER=admin
export SOLVERA_TEST_PASSWORD_FILE="$dbdir/admin.password"
export QT_QPA_PLATFORM=offscreen

status=0
(cd "$build" && ctest --output-on-failure -j"$(nproc)" "$@") || status=$?
exit $status
