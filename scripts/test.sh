#!/usr/bin/env bash
# Installs what is missing, builds, runs every test against a throwaway private MariaDB server,
# then the core's tests again in the build without widgets.
#   test.sh [--cluster] [--delay MS] [CTEST ARGS...]
# --cluster (or SOLVERA_TEST_CLUSTER=1): against a three-node Galera cluster instead, each
# connection of the tests going to the next node in turn.
# --delay MS (or SOLVERA_TEST_DELAY=MS): through a proxy that makes each round trip to the server
# take MS milliseconds, as from another office (db.sh start --delay).
set -euo pipefail
cluster=${SOLVERA_TEST_CLUSTER:-0}
delay=${SOLVERA_TEST_DELAY:-}
while [ $# -gt 0 ]; do
  case "$1" in
    --cluster) cluster=1; shift ;;
    --delay) delay=${2:?--delay needs a round trip in milliseconds}; shift 2 ;;
    *) break ;;
  esac
done
[ -z "$delay" ] || [ "$cluster" = 0 ] || { echo "test.sh: --delay works with a single server only" >&2; exit 2; }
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
if [ "$cluster" = 1 ]; then
  cleanup() {
    "$root/scripts/db.sh" cluster stop "$dbdir" || true
    rm -rf "$dbdir"
  }
  trap cleanup EXIT
  # The tests take the ports in turn (tests/common/testdb.cpp).
  port=$("$root/scripts/db.sh" cluster start "$dbdir")
  server="$dbdir/node1"
  # Statements and transactions the connections repeated after losing a conflict, counted for the
  # summary.
  export SOLVERA_CONFLICT_LOG="$dbdir/conflicts.log"
  : >"$SOLVERA_CONFLICT_LOG"
else
  cleanup() {
    "$root/scripts/db.sh" stop "$dbdir" || true
    rm -rf "$dbdir"
  }
  trap cleanup EXIT
  port=$("$root/scripts/db.sh" start "$dbdir" --tls ${delay:+--delay "$delay"})
  server="$dbdir"
  export SOLVERA_TEST_TLS_CA="$dbdir/tls/ca.pem"
fi
"$root/scripts/db.sh" admin "$server"

export SOLVERA_TEST_HOST=127.0.0.1
export SOLVERA_TEST_PORT="$port"
export SOLVERA_TEST_USER=admin
export SOLVERA_TEST_PASSWORD_FILE="$server/admin.password"
export SOLVERA_TEST_DB_DIR="$server"
export QT_QPA_PLATFORM=offscreen

status=0
started=$(date +%s)
(cd "$build" && ctest --output-on-failure -j"$(nproc)" "$@") || status=$?
# The core's tests once more, built without any widget code: what they test must not lean on it.
echo "Tests of the build without widgets ($build-core):"
(cd "$build-core" && ctest --output-on-failure -j"$(nproc)" "$@") || status=$?
if [ "$cluster" = 1 ]; then
  transactions=$(grep -c '^transaction$' "$SOLVERA_CONFLICT_LOG" || true)
  echo "Cluster run: $(( $(date +%s) - started )) s, $(( $(wc -l <"$SOLVERA_CONFLICT_LOG") - transactions )) statement(s)" \
    "and $transactions transaction(s) repeated after a conflict"
fi
exit $status
