#!/usr/bin/env bash
# The gallery of windows: every window and dialog of the program opened on the demo database,
# offscreen on a 1280×800 screen, one PNG each and an index.html that shows them side by side.
#   gallery.sh [--scale N] [OUTDIR]     (OUTDIR: build/gallery-N)
# Runs against a throwaway private MariaDB server, as the tests do.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SOLVERA_BUILD_DIR:-$root/build}
scale=1
out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --scale) scale=${2:?--scale needs a number}; shift 2 ;;
    --scale=*) scale=${1#--scale=}; shift ;;
    -h|--help) sed -n '2,5p' "$0"; exit 0 ;;
    -*) echo "gallery.sh: unknown option $1" >&2; exit 2 ;;
    *) out=$1; shift ;;
  esac
done
case "$scale" in
  ''|*[!0-9.]*) echo "gallery.sh: --scale takes a number, not $scale" >&2; exit 2 ;;
esac
out=${out:-$build/gallery-$scale}

"$root/scripts/setup-deps.sh"
SOLVERA_BUILD_TARGETS=desk_gallery "$root/scripts/build.sh" -DSOLVERA_WITH_GUI=ON

dbdir=$(mktemp -d "${TMPDIR:-/tmp}/solvera-gallery-db.XXXXXX")
cleanup() {
  "$root/scripts/db.sh" stop "$dbdir" >/dev/null 2>&1 || true
  rm -rf "$dbdir"
}
trap cleanup EXIT
port=$("$root/scripts/db.sh" start "$dbdir")
"$root/scripts/db.sh" admin "$dbdir"

export SOLVERA_TEST_HOST=127.0.0.1
export SOLVERA_TEST_PORT="$port"
export SOLVERA_TEST_USER=admin
export SOLVERA_TEST_PASSWORD_FILE="$dbdir/admin.password"
export SOLVERA_TEST_DB_DIR="$dbdir"

mkdir -p "$out"
rm -f "$out"/*.png
"$build/tests/desk/desk_gallery" --scale "$scale" "$out"
