#!/usr/bin/env bash
# Installs, builds, starts the private database with demo data (made on first run, kept
# afterwards) and starts the program logged in to it. A first --delay MS puts a proxy between the
# program and the server that makes each round trip take MS milliseconds, as from another office.
set -euo pipefail
delay=""
if [ "${1:-}" = --delay ]; then delay=${2:?--delay needs a round trip in milliseconds}; shift 2; fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SOLVERA_BUILD_DIR:-$root/build}
data=${SOLVERA_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/solvera/db}

"$root/scripts/setup-deps.sh"
# Only the program: the tests, benchmarks and fuzz drivers are scripts/test.sh's to build.
SOLVERA_BUILD_TARGETS=solvera "$root/scripts/build.sh"

db="$root/scripts/db.sh"
was_running=false
if "$db" port "$data" >/dev/null 2>&1; then
  was_running=true
  port=$("$db" port "$data")
else
  # The port of the last run again while it is free, else another one.
  port=$("$db" start "$data")
fi
# Stop the server with the program, unless another run started it; a proxy of this run goes too.
if [ "$was_running" = false ]; then
  trap '"$db" stop "$data"' EXIT
elif [ -n "$delay" ]; then
  trap '"$db" delay "$data" off >/dev/null' EXIT
fi
if [ -n "$delay" ]; then
  port=$("$db" delay "$data" "$delay")
fi

if [ -z "$("$db" client "$data" -N -e "SHOW DATABASES LIKE 'orv'")" ]; then
  echo "Creating the demo database in $data"
  "$db" create "$data" orv --demo
fi
"$db" admin "$data"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: the connection is checked, the window is not shown." >&2
  # The check still makes the application object, which wants a platform.
  export QT_QPA_PLATFORM=offscreen
  set -- --check "$@"
fi

"$build/src/app/solvera" --server "127.0.0.1:$port" --database orv --user admin \
  --password-file "$data/admin.password" "$@"
