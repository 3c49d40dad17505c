#!/usr/bin/env bash
# Private MariaDB server owned by the current user: loopback only, its own socket and data folder.
#
#   db.sh start  DIR [PORT]          initialise DIR on first use, start the server, print its port
#   db.sh stop   DIR                 stop the server
#   db.sh create DIR DB [--demo]     create database DB from db/schema.sql (and db/demo.sql),
#                                    and the administrator account "admin" (password in DIR/admin.password)
#   db.sh admin  DIR                 only the administrator account
#   db.sh port   DIR                 print the port of a running server
#   db.sh client DIR [ARGS...]       mariadb client as root over the socket
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

die() { echo "db.sh: $*" >&2; exit 1; }

cmd=${1:-}; dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || die "usage: db.sh start|stop|create|port|client DIR ..."
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
sock="$dir/sock"
me=$(id -un)

client() { mariadb --no-defaults --socket="$sock" -uroot "$@"; }
alive() { mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1; }

port_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

pick_port() {
  local p i
  for i in $(seq 1 50); do
    p=$(( 20000 + (RANDOM * 32768 + RANDOM) % 20000 ))
    if port_free "$p"; then echo "$p"; return 0; fi
  done
  die "no free port found"
}

start() {
  local want=${1:-}
  if alive; then cat "$dir/port"; return 0; fi
  if [ ! -d "$dir/data/mysql" ]; then
    mariadb-install-db --no-defaults --datadir="$dir/data" --user="$me" \
      --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1 \
      || { cat "$dir/install.log" >&2; die "mariadb-install-db failed"; }
  fi
  local try port
  for try in 1 2 3; do
    port=${want:-$(pick_port)}
    rm -f "$sock" "$dir/pid"
    # setsid: the server must outlive the shell that started it.
    setsid mariadbd --no-defaults --datadir="$dir/data" --user="$me" --socket="$sock" \
      --port="$port" --bind-address=127.0.0.1 --pid-file="$dir/pid" \
      --log-error="$dir/err.log" --max-allowed-packet=64M \
      --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
      --innodb-buffer-pool-size=256M --innodb-flush-log-at-trx-commit=2 \
      --skip-name-resolve </dev/null >/dev/null 2>&1 &
    local i
    for i in $(seq 1 150); do
      if alive; then echo "$port" >"$dir/port"; echo "$port"; return 0; fi
      if ! kill -0 $! 2>/dev/null; then break; fi
      sleep 0.1
    done
    [ -n "$want" ] && break
  done
  tail -n 20 "$dir/err.log" >&2 || true
  die "server did not start"
}

stop() {
  if alive; then
    mariadb-admin --no-defaults --socket="$sock" -uroot shutdown || true
  fi
  local i
  for i in $(seq 1 100); do
    [ -f "$dir/pid" ] && kill -0 "$(cat "$dir/pid")" 2>/dev/null || return 0
    sleep 0.1
  done
}

ensure_admin() {
  alive || die "server is not running in $dir"
  if [ ! -s "$dir/admin.password" ]; then
    (umask 077; head -c 18 /dev/urandom | base64 | tr -d '/+=' >"$dir/admin.password")
  fi
  chmod 600 "$dir/admin.password"
  local pw h; pw=$(cat "$dir/admin.password")
  for h in localhost 127.0.0.1; do
    client -e "CREATE USER IF NOT EXISTS 'admin'@'$h' IDENTIFIED BY '$pw';
               ALTER USER 'admin'@'$h' IDENTIFIED BY '$pw';
               GRANT ALL PRIVILEGES ON *.* TO 'admin'@'$h' WITH GRANT OPTION;"
  done
}

create() {
  local db=${1:-}; local demo=${2:-}
  [ -n "$db" ] || die "create needs a database name"
  [[ "$db" =~ ^[A-Za-z0-9_]+$ ]] || die "database name may hold letters, digits and _ only"
  ensure_admin
  client -e "CREATE DATABASE \`$db\` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;"
  client "$db" <"$root/db/schema.sql"
  if [ "$demo" = "--demo" ]; then
    client "$db" <"$root/db/demo.sql"
  fi
}

case "$cmd" in
  start) start "${3:-}" ;;
  stop) stop ;;
  create) create "${3:-}" "${4:-}" ;;
  admin) ensure_admin ;;
  port) alive || die "server is not running in $dir"; cat "$dir/port" ;;
  client) shift 2; client "$@" ;;
  *) die "unknown command $cmd" ;;
esac
