#!/usr/bin/env bash
# Private MariaDB server owned by the current user: loopback only, its own socket and data folder.
#
#   db.sh start  DIR [PORT] [--tls]  initialise DIR on first use, start the server, print its port;
#                                    --tls: encrypted links too, with a CA and a server certificate
#                                    made once in DIR/tls (clients trust DIR/tls/ca.pem) and used
#                                    by every later start
#   db.sh stop   DIR                 stop the server
#   db.sh create DIR DB [--demo]     create database DB from db/schema.sql (and db/demo.sql),
#                                    and the administrator account "admin" (password in DIR/admin.password)
#   db.sh admin  DIR                 only the administrator account
#   db.sh port   DIR                 print the port of a running server
#   db.sh client DIR [ARGS...]       mariadb client as root over the socket
#   db.sh backup DIR FILE [DB...]    consistent dump of the databases (default: all but the
#                                    server's own) into FILE, gzip-compressed when FILE ends in .gz
#   db.sh restore DIR FILE           load such a dump: the databases in it are replaced
#   db.sh cluster start DIR          a three-node Galera cluster on loopback in DIR/node1..3;
#                                    prints the three SQL ports, comma-separated
#   db.sh cluster stop DIR           stop the three nodes
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

die() { echo "db.sh: $*" >&2; exit 1; }

cmd=${1:-}; dir=${2:-}
if [ "$cmd" = cluster ]; then
  # cluster start|stop DIR: the node commands below run on DIR/nodeN.
  cluster_cmd=$dir; dir=${3:-}; cmd=cluster
fi
[ -n "$cmd" ] && [ -n "$dir" ] || die "usage: db.sh start|stop|create|port|client|backup|restore|cluster DIR ..."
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

# Starts mariadbd on DIR in the background; extra arguments go to the server.
launch() {
  local port=$1; shift
  rm -f "$sock" "$dir/pid"
  # A tmpdir of its own: a server starting removes every "#sql*" file in its tmpdir, which in a
  # shared /tmp are the temporary tables of the other servers' running queries.
  mkdir -p "$dir/tmp"
  [ "$me" = "$(id -un)" ] || chown "$me": "$dir/tmp"
  # setsid: the server must outlive the shell that started it.
  setsid mariadbd --no-defaults --datadir="$dir/data" --user="$me" --socket="$sock" \
    --port="$port" --bind-address=127.0.0.1 --pid-file="$dir/pid" --tmpdir="$dir/tmp" \
    --log-error="$dir/err.log" --max-allowed-packet=64M \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    --innodb-buffer-pool-size=256M --innodb-flush-log-at-trx-commit=2 \
    --skip-name-resolve "$@" </dev/null >/dev/null 2>&1 &
  server_pid=$!
}

# Waits up to about 15 s for the server just launched to answer.
wait_alive() {
  local i
  for i in $(seq 1 150); do
    alive && return 0
    kill -0 "$server_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

install_db() {
  if [ ! -d "$dir/data/mysql" ]; then
    mariadb-install-db --no-defaults --datadir="$dir/data" --user="$me" \
      --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1 \
      || { cat "$dir/install.log" >&2; die "mariadb-install-db failed"; }
  fi
}

# A CA of its own and a server certificate it signed, for 127.0.0.1 and localhost: made once.
make_tls() {
  local t="$dir/tls"
  [ -s "$t/server.pem" ] && return 0
  command -v openssl >/dev/null || die "openssl is missing (scripts/setup-deps.sh)"
  mkdir -p "$t"
  (
    umask 077
    openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Solvera private CA" \
      -keyout "$t/ca-key.pem" -out "$t/ca.pem" 2>/dev/null
    openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
      -keyout "$t/server-key.pem" -out "$t/server.csr" 2>/dev/null
    printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' >"$t/server.ext"
    openssl x509 -req -in "$t/server.csr" -CA "$t/ca.pem" -CAkey "$t/ca-key.pem" -CAcreateserial \
      -days 3650 -extfile "$t/server.ext" -out "$t/server.pem" 2>/dev/null
  ) || die "could not make the certificates in $t"
  chmod 644 "$t/ca.pem" "$t/server.pem"
}

start() {
  local want=${1:-} tls=${2:-}
  if [ "$want" = --tls ]; then want=""; tls=--tls; fi
  if alive; then cat "$dir/port"; return 0; fi
  install_db
  local extra=()
  # Once made, the certificates stay in use: a restart keeps the links encrypted.
  if [ "$tls" = --tls ] || [ -s "$dir/tls/server.pem" ]; then
    make_tls
    extra=(--ssl-ca="$dir/tls/ca.pem" --ssl-cert="$dir/tls/server.pem" --ssl-key="$dir/tls/server-key.pem")
  fi
  local try port
  for try in 1 2 3; do
    port=${want:-$(pick_port)}
    launch "$port" ${extra[@]+"${extra[@]}"}
    if wait_alive; then echo "$port" >"$dir/port"; echo "$port"; return 0; fi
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

# Databases of the server's users: everything but its own.
user_databases() {
  client -N -e "SELECT schema_name FROM information_schema.schemata WHERE schema_name NOT IN
                ('mysql','information_schema','performance_schema','sys') ORDER BY schema_name;"
}

backup() {
  local file=${1:-}; shift || true
  [ -n "$file" ] || die "backup needs a file name"
  alive || die "server is not running in $dir"
  local dbs=("$@")
  [ ${#dbs[@]} -gt 0 ] || mapfile -t dbs < <(user_databases)
  [ ${#dbs[@]} -gt 0 ] || die "no databases to back up"
  # One snapshot of every InnoDB table, without locking the workstations out; the dump drops and
  # makes each database anew, so a restore returns it exactly.
  local dump=(mariadb-dump --no-defaults --socket="$sock" -uroot --single-transaction --quick
              --routines --events --triggers --hex-blob --default-character-set=utf8mb4
              --add-drop-database --databases "${dbs[@]}")
  local tmp="$file.partial"
  if [[ "$file" == *.gz ]]; then
    "${dump[@]}" | gzip -c >"$tmp" || { rm -f "$tmp"; die "backup failed"; }
  else
    "${dump[@]}" >"$tmp" || { rm -f "$tmp"; die "backup failed"; }
  fi
  mv "$tmp" "$file"
}

restore() {
  local file=${1:-}
  [ -s "$file" ] || die "no backup file $file"
  alive || die "server is not running in $dir"
  if [[ "$file" == *.gz ]]; then
    gzip -dc "$file" | client --default-character-set=utf8mb4 || die "restore failed"
  else
    client --default-character-set=utf8mb4 <"$file" || die "restore failed"
  fi
}

# --- Galera cluster: three nodes on loopback, each a server folder of its own (DIR/nodeN).

galera_lib=/usr/lib/galera/libgalera_smm.so

node() { dir="$cluster_dir/node$1"; sock="$dir/sock"; mkdir -p "$dir"; }

wsrep_state() { client -N -e "SHOW STATUS LIKE 'wsrep_local_state_comment'" 2>/dev/null | cut -f2; }

# Up to a minute: a joining node may have to receive the others' state first.
wait_synced() {
  local i
  for i in $(seq 1 600); do
    [ "$(wsrep_state)" = Synced ] && return 0
    if ! kill -0 "$server_pid" 2>/dev/null && ! alive; then break; fi
    sleep 0.1
  done
  tail -n 30 "$dir/err.log" >&2 || true
  die "node $dir did not join the cluster"
}

# SQL, group, incremental-transfer and full-transfer ports of the nodes, chosen once.
cluster_ports() {
  local f="$cluster_dir/ports"
  if [ ! -s "$f" ]; then
    local used=" " n k p line
    : >"$f.new"
    for n in 1 2 3; do
      line="$n"
      for k in 1 2 3 4; do
        p=$(pick_port)
        while [[ "$used" == *" $p "* ]]; do p=$(pick_port); done
        used="$used$p "; line="$line $p"
      done
      echo "$line" >>"$f.new"
    done
    mv "$f.new" "$f"
  fi
}

launch_node() {
  local n=$1; shift
  local sql gc ist sst members
  read -r _ sql gc ist sst < <(grep "^$n " "$cluster_dir/ports")
  members=$(awk '{printf "%s127.0.0.1:%s", (NR>1?",":""), $3}' "$cluster_dir/ports")
  launch "$sql" --wsrep-on=ON --wsrep-provider="$galera_lib" --wsrep-cluster-name=solvera \
    --wsrep-cluster-address="gcomm://$members" --wsrep-node-name="node$n" \
    --wsrep-node-address="127.0.0.1:$gc" \
    --wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:$gc;ist.recv_addr=127.0.0.1:$ist;gcache.size=128M;gcache.recover=yes" \
    --wsrep-sst-method=rsync --wsrep-sst-receive-address="127.0.0.1:$sst" \
    --binlog-format=ROW --default-storage-engine=InnoDB --innodb-autoinc-lock-mode=2 \
    --wsrep-sync-wait=3 "$@"
  echo "$sql" >"$dir/port"
}

cluster_start() {
  [ -f "$galera_lib" ] || "$root/scripts/setup-deps.sh" cluster
  if [ "$(id -u)" -eq 0 ]; then
    # The state transfer's rsync daemon drops root's rights to "nobody", who may not write the
    # data: as root the nodes run as the server's own system user, as Debian runs them.
    id mysql >/dev/null 2>&1 || die "the system user mysql is missing (mariadb-server)"
    me=mysql
    mkdir -p "$cluster_dir"/node{1,2,3}
    chown -R mysql: "$cluster_dir"
  fi
  cluster_ports
  local n
  node 1
  if ! alive; then
    install_db
    # Stopped together (cluster stop), node 1 last: it holds every change and starts the cluster.
    sed -i 's/^safe_to_bootstrap: 0/safe_to_bootstrap: 1/' "$dir/data/grastate.dat" 2>/dev/null || true
    launch_node 1 --wsrep-new-cluster; wait_synced
  fi
  for n in 2 3; do
    node "$n"
    if ! alive; then
      install_db
      launch_node "$n"; wait_synced
    fi
  done
  awk '{printf "%s%s", (NR>1?",":""), $2} END {print ""}' "$cluster_dir/ports"
}

cluster_stop() {
  local n
  for n in 3 2 1; do node "$n"; stop; done
}

case "$cmd" in
  start) start "${3:-}" "${4:-}" ;;
  stop) stop ;;
  create) create "${3:-}" "${4:-}" ;;
  admin) ensure_admin ;;
  port) alive || die "server is not running in $dir"; cat "$dir/port" ;;
  client) shift 2; client "$@" ;;
  backup) shift 2; backup "$@" ;;
  restore) restore "${3:-}" ;;
  cluster)
    cluster_dir=$dir
    case "$cluster_cmd" in
      start) cluster_start ;;
      stop) cluster_stop ;;
      *) die "usage: db.sh cluster start|stop DIR" ;;
    esac ;;
  *) die "unknown command $cmd" ;;
esac
