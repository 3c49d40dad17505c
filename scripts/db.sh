#!/usr/bin/env bash
# Private MariaDB server owned by the current user: loopback only, its own socket and data folder.
#
#   db.sh start  DIR [PORT] [--tls] [--delay MS]
#                                    initialise DIR on first use, start the server, print its port;
#                                    without PORT the port of the last start again when it is still
#                                    free, else a new one; a PORT asked for is waited for while a
#                                    passing connection holds it; ports are taken outside the range
#                                    outgoing connections use (net.ipv4.ip_local_port_range);
#                                    --tls: encrypted links too, with a CA and a server certificate
#                                    made once in DIR/tls (clients trust DIR/tls/ca.pem) and used
#                                    by every later start;
#                                    --delay MS: and a proxy in front of it that holds each
#                                    direction for MS/2 milliseconds (a round trip of MS, as from
#                                    another office); the port printed is the proxy's
#   db.sh delay  DIR MS|off          such a proxy in front of the running server, replacing one
#                                    there (off: none); prints the port to use
#   db.sh stop   DIR                 stop the server (and its proxy)
#   db.sh create DIR DB [--demo]     create database DB from db/schema.sql (and db/demo.sql),
#                                    and the administrator account "admin" (password in DIR/admin.password)
#   db.sh admin  DIR                 only the administrator account
#   db.sh port   DIR                 print the port of a running server (its proxy's when delayed)
#   db.sh client DIR [ARGS...]       mariadb client as root over the socket
#   db.sh backup DIR FILE [DB...]    consistent dump of the databases (default: all but the
#                                    server's own) into FILE, gzip-compressed when FILE ends in .gz
#   db.sh restore DIR FILE           load such a dump: the databases in it are replaced, all or
#                                    none: the file is checked whole and loaded under scratch names
#                                    first, and the live databases change only when that succeeded
#                                    (tables in use by a workstation: given up after
#                                    $SOLVERA_RESTORE_WAIT seconds, 60 by default)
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
[ -n "$cmd" ] && [ -n "$dir" ] || die "usage: db.sh start|stop|delay|create|port|client|backup|restore|cluster DIR ..."
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
sock="$dir/sock"
me=$(id -un)

client() { mariadb --no-defaults --socket="$sock" -uroot "$@"; }
# An identifier and a string in SQL, quoted.
bt='`'
qi() { printf '%s%s%s' "$bt" "${1//$bt/$bt$bt}" "$bt"; }
ql() { local s=${1//\\/\\\\}; printf "'%s'" "${s//\'/\'\'}"; }
alive() { mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1; }

# Outgoing connections take their local ports from this range (SOLVERA_LOCAL_PORT_RANGE="LO HI"
# stands in for the kernel's): a server port inside it can be held by any client, even by one
# that retries the dead server's own port and ends up connected to itself.
read -r range_lo range_hi < <(echo "${SOLVERA_LOCAL_PORT_RANGE:-$(cat /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768 60999)}")
[[ "$range_lo" =~ ^[0-9]+$ && "$range_hi" =~ ^[0-9]+$ ]] || die "cannot read the outgoing port range"
port_floor=10000

outside_range() { (( $1 >= port_floor && $1 <= 65535 && ($1 < range_lo || $1 > range_hi) )); }

# Local TCP ports in use, " PORT:STATE " each (0A: listening); TIME_WAIT left out, servers reuse
# those. A socket only bound, not yet listening or connected, is not shown: a bind can still fail.
ports_in_use() {
  local _sl addr _rem st _rest out=" "
  while read -r _sl addr _rem st _rest; do
    [[ "$addr" == *:* && "$st" != 06 ]] && out+="$((16#${addr##*:})):$st "
  done < <(cat /proc/net/tcp /proc/net/tcp6 2>/dev/null)
  echo "$out"
}
port_used() { [[ "$(ports_in_use)" == *" $1:"* ]]; }
port_listened() { [[ "$(ports_in_use)" == *" $1:0A "* ]]; }

# A free port outside the outgoing range and not in $port_avoid, scanned from a random place.
port_avoid=" "
pick_port() {
  local low=0 high=0 n start k j p used
  (( range_lo > port_floor )) && low=$(( range_lo - port_floor ))
  (( range_hi < 65535 )) && high=$(( 65535 - range_hi ))
  n=$(( low + high ))
  (( n > 0 )) || die "no port outside the outgoing range $range_lo-$range_hi (net.ipv4.ip_local_port_range)"
  used=$(ports_in_use)
  start=$(( (RANDOM * 32768 + RANDOM) % n ))
  for (( k = 0; k < n; k++ )); do
    j=$(( (start + k) % n ))
    if (( j < low )); then p=$(( port_floor + j )); else p=$(( range_hi + 1 + j - low )); fi
    [[ "$used" == *" $p:"* || "$port_avoid" == *" $p "* ]] || { echo "$p"; return 0; }
  done
  die "no free port outside the outgoing range $range_lo-$range_hi"
}

# The server log from byte $1 on: did the server fail to bind a port?
log_size() { stat -c %s "$dir/err.log" 2>/dev/null || echo 0; }
bind_failed() { tail -c +"$(( $1 + 1 ))" "$dir/err.log" 2>/dev/null | grep -q -i "address already in use"; }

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

# Waits up to $1 seconds (15) for the server just launched to answer.
wait_alive() {
  local i
  for (( i = 0; i < ${1:-15} * 10; i++ )); do
    alive && return 0
    kill -0 "$server_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# How long a port asked for is waited for while a passing connection holds it: a connection
# closed at the port's end keeps it a minute longer.
port_wait=120

install_db() {
  if [ ! -d "$dir/data/mysql" ]; then
    # Its bootstrap server keeps temporary tables too: in the folder's own tmpdir, out of reach of
    # another server starting (see launch).
    mkdir -p "$dir/tmp"
    [ "$me" = "$(id -un)" ] || chown "$me": "$dir/tmp"
    mariadb-install-db --no-defaults --datadir="$dir/data" --user="$me" --tmpdir="$dir/tmp" \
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

# --- The delaying proxy (tools/solvera-delay): its pid and port in DIR/delay.pid, DIR/delay.port.

proxy_pid() {
  local pid
  pid=$(cat "$dir/delay.pid" 2>/dev/null) || return 1
  # Only our proxy: a pid left in the file may since belong to another process.
  [[ "$pid" =~ ^[0-9]+$ ]] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = solvera-delay ] && echo "$pid"
}

# The port workstations are to use: the proxy's while one runs, else the server's.
served_port() {
  if proxy_pid >/dev/null && [ -s "$dir/delay.port" ]; then cat "$dir/delay.port"; else cat "$dir/port"; fi
}

stop_proxy() {
  local pid i
  if pid=$(proxy_pid); then
    kill "$pid" 2>/dev/null || true
    for (( i = 0; i < 50; i++ )); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -f "$dir/delay.pid" "$dir/delay.port"
}

# The proxy program, built when missing (or out of date in a configured build).
delay_bin() {
  local build=${SOLVERA_BUILD_DIR:-$root/build}
  if [ -f "$build/build.ninja" ]; then
    cmake --build "$build" --target solvera-delay >/dev/null || die "could not build the delaying proxy"
  elif [ ! -x "$build/tools/solvera-delay" ]; then
    SOLVERA_BUILD_TARGETS=solvera-delay "$root/scripts/build.sh" >&2 || die "could not build the delaying proxy"
  fi
  echo "$build/tools/solvera-delay"
}

# Starts a proxy with a round trip of $1 ms in front of the running server; prints its port.
start_proxy() {
  local ms=$1 bin try port i
  [[ "$ms" =~ ^[0-9]+([.][0-9]+)?$ ]] || die "the delay is a round trip in milliseconds, e.g. 40"
  bin=$(delay_bin)
  stop_proxy
  port_avoid=" $(cat "$dir/port") "
  for try in 1 2 3 4 5; do
    port=$(pick_port)
    setsid "$bin" "$port" "$(cat "$dir/port")" "$ms" "$dir/delay.pid" </dev/null >/dev/null 2>>"$dir/delay.log" &
    for (( i = 0; i < 50; i++ )); do
      if proxy_pid >/dev/null && port_listened "$port"; then echo "$port" >"$dir/delay.port"; echo "$port"; return 0; fi
      kill -0 $! 2>/dev/null || break
      sleep 0.1
    done
    port_avoid="$port_avoid$port "
  done
  tail -n 5 "$dir/delay.log" >&2 || true
  die "the delaying proxy did not start"
}

start() {
  local want=${1:-} tls=${2:-}
  if alive; then served_port; return 0; fi
  install_db
  local extra=()
  # Once made, the certificates stay in use: a restart keeps the links encrypted.
  if [ "$tls" = --tls ] || [ -s "$dir/tls/server.pem" ]; then
    make_tls
    extra=(--ssl-ca="$dir/tls/ca.pem" --ssl-cert="$dir/tls/server.pem" --ssl-key="$dir/tls/server-key.pem")
  fi
  # The workstations know a port asked for: it is waited for, unless a server listens on it.
  if [ -n "$want" ]; then
    port_listened "$want" && die "port $want is taken by another program"
    launch "$want" --port-open-timeout="$port_wait" ${extra[@]+"${extra[@]}"}
    if wait_alive $(( port_wait + 60 )); then echo "$want" >"$dir/port"; echo "$want"; return 0; fi
    tail -n 20 "$dir/err.log" >&2 || true
    die "server did not start on port $want"
  fi
  # Otherwise the port of the last start, while it is free and outside the outgoing range; a port
  # another program bound in the meantime is given up for the next.
  local try port mark last
  last=$(cat "$dir/port" 2>/dev/null || true)
  for try in 1 2 3 4 5; do
    if [ "$try" = 1 ] && [[ "$last" =~ ^[0-9]+$ ]] && outside_range "$last" && ! port_used "$last"; then
      port=$last
    else
      port=$(pick_port)
    fi
    mark=$(log_size)
    launch "$port" ${extra[@]+"${extra[@]}"}
    if wait_alive; then echo "$port" >"$dir/port"; echo "$port"; return 0; fi
    bind_failed "$mark" || break
    port_avoid="$port_avoid$port "
  done
  tail -n 20 "$dir/err.log" >&2 || true
  die "server did not start"
}

stop() {
  stop_proxy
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
  pw=$(ql "$pw")
  # Through standard input (printf is the shell's own): every local user can read a command line.
  for h in localhost 127.0.0.1; do
    printf "CREATE USER IF NOT EXISTS 'admin'@'%s' IDENTIFIED BY %s;
            ALTER USER 'admin'@'%s' IDENTIFIED BY %s;
            GRANT ALL PRIVILEGES ON *.* TO 'admin'@'%s' WITH GRANT OPTION;\n" "$h" "$pw" "$h" "$pw" "$h" | client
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
                ('mysql','information_schema','performance_schema','sys')
                AND schema_name NOT LIKE '$scratch_like' ORDER BY schema_name;"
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

# --- Restore: the file is proven whole and loaded under scratch names; only then do the live
# databases change, by moving tables, which is one atomic statement; any failure puts them back.

scratch=solvera_restore_ scratch_like='solvera\_restore\_%'
restore_wait=${SOLVERA_RESTORE_WAIT:-60}

joined() { local IFS=,; echo "$*"; }

# The dump is SQL run as root: nothing in it may reach the shell or the client's files.
sql_opts=(--sandbox --local-infile=0 --skip-print-query-on-error --default-character-set=utf8mb4)
run_sql() { client "${sql_opts[@]}" "$@"; }

# The same, run to its end when the script is interrupted (Ctrl-C, a closed terminal): once the
# live databases change, the swap and the way back must finish.
run_sql_whole() { setsid --wait mariadb --no-defaults --socket="$sock" -uroot "${sql_opts[@]}" "$@"; }

unpacked() { if [[ "$1" == *.gz ]]; then gzip -dc -- "$1"; else cat -- "$1"; fi; }

# "db NAME" for each database the dump makes, or "error WHY".
scan_dump='
function name(s,  r) { match(s, /`([^`]|``)+`/); r = substr(s, RSTART + 1, RLENGTH - 2); gsub(/``/, "`", r); return r }
NR <= 5 && /^-- (MariaDB|MySQL) dump/ { header = 1 }
/^CREATE DATABASE \/\*!32312 IF NOT EXISTS\*\/ `/ { n = name($0); if (!(n in made)) { made[n] = 1; list[++count] = n } }
/^USE `([^`]|``)+`;[ \t\r]*$/ { n = name($0); if (!(n in made) && unmade == "") unmade = n }
NF { last = $0 }
END {
  if (!header) print "error it is not a dump written by mariadb-dump"
  else if (last !~ /^-- Dump completed/) print "error it is cut short: the last line of a dump, \"-- Dump completed\", is missing"
  else if (unmade != "") print "error it uses the database " unmade " without making it"
  else if (!count) print "error it makes no database (mariadb-dump --databases makes them)"
  else for (i = 1; i <= count; i++) print "db " list[i]
}'

# Moves a trigger statement to another database: wherever FROM qualifies a name, `FROM`. or a bare
# FROM., it becomes TO (a trigger statement is kept as typed: "CREATE TRIGGER db.t … ON db.x").
# From a database to its scratch one and back gives the statement as it was.
requalify_awk='
function qq(n) { gsub(/`/, "``", n); return "`" n "`" }
function requalify(s, from, to,   out, i, q) {
  q = qq(from) "."; out = ""
  while ((i = index(s, q)) > 0) { out = out substr(s, 1, i - 1) qq(to) "."; s = substr(s, i + length(q)) }
  s = out s
  if (from !~ /^[A-Za-z0-9_$]+$/) return s
  q = from "."; out = ""
  while ((i = index(s, q)) > 0) {
    if (i > 1 && substr(s, i - 1, 1) ~ /[A-Za-z0-9_$`]/) { out = out substr(s, 1, i); s = substr(s, i + 1); continue }
    out = out substr(s, 1, i - 1) to "."; s = substr(s, i + length(q))
  }
  return out s
}
/^\/\*!50003 CREATE\*\/ .*\/\*!50003 TRIGGER / { trigger = 1 }
trigger { if (/\*\/;;$/) trigger = 0; if (from != "") $0 = requalify($0, from, to) }'

# The lines that name a database in the dump name its scratch database instead.
rename_dump="$requalify_awk"'
BEGIN { n = split(ENVIRON["RESTORE_FROM"], names, "\n"); split(ENVIRON["RESTORE_TO"], scratch, "\n")
        for (i = 1; i <= n; i++) map[names[i]] = scratch[i] }
/^\/\*!40000 DROP DATABASE IF EXISTS `/ || /^CREATE DATABASE \/\*!32312 IF NOT EXISTS\*\/ `/ || /^USE `([^`]|``)+`;[ \t\r]*$/ {
  match($0, /`([^`]|``)+`/); r = substr($0, RSTART + 1, RLENGTH - 2); gsub(/``/, "`", r)
  if (/^USE /) { from = r; to = map[r] }
  print substr($0, 1, RSTART - 1) "`" map[r] "`" substr($0, RSTART + RLENGTH); next }
{ print }'

# "KIND<tab>NAME" for each table (TABLE), view, trigger, routine and event of the database.
objects() {
  local s; s=$(ql "$1")
  client -N -B -r -e "
    SELECT IF(table_type='VIEW','VIEW','TABLE'), table_name FROM information_schema.tables WHERE table_schema=$s
    UNION ALL SELECT 'TRIGGER', trigger_name FROM information_schema.triggers WHERE trigger_schema=$s
    UNION ALL SELECT routine_type, routine_name FROM information_schema.routines WHERE routine_schema=$s
    UNION ALL SELECT 'EVENT', event_name FROM information_schema.events WHERE event_schema=$s"
}

# Statements that drop everything of the database but its tables (only the triggers with -t).
drop_programs() {
  local db=$1 only=${2:-} kind name
  while IFS=$'\t' read -r kind name; do
    [ "$kind" = TABLE ] && continue
    [ -n "$only" ] && [ "$kind" != TRIGGER ] && continue
    echo "DROP $kind $(qi "$db").$(qi "$name");"
  done < <(objects "$db")
}

# Statements that make the database's triggers, routines, events and views anew in the current one.
programs() {
  local db=$1 views
  local opts=(--no-defaults --socket="$sock" -uroot --skip-lock-tables --skip-comments
              --default-character-set=utf8mb4)
  mariadb-dump "${opts[@]}" --no-create-info --no-data --triggers --routines --events -- "$db" || return 1
  views=$(client -N -B -r -e "SELECT table_name FROM information_schema.views WHERE table_schema=$(ql "$db")") || return 1
  [ -z "$views" ] && return 0
  local list; mapfile -t list <<<"$views"
  mariadb-dump "${opts[@]}" --no-data --skip-triggers -- "$db" "${list[@]}"
}

# "CHARSET COLLATION" of an existing database, nothing when there is none.
db_charset() {
  client -N -B -r -e "SELECT default_character_set_name, default_collation_name FROM information_schema.schemata
                      WHERE schema_name=$(ql "$1")"
}

drop_scratch() {
  local names
  names=$(client -N -B -r -e "SELECT schema_name FROM information_schema.schemata
                              WHERE schema_name LIKE '$scratch_like'") || return 1
  [ -z "$names" ] && return 0
  local n; while read -r n; do echo "DROP DATABASE $(qi "$n");"; done <<<"$names" | client
}

restore() {
  local file=${1:-}
  [ -f "$file" ] || die "no backup file $file"
  [ -s "$file" ] || die "the backup file $file is empty; the databases are unchanged"
  alive || die "server is not running in $dir"
  # One restore at a time: the scratch databases have fixed names.
  exec 9>"$dir/restore.lock"
  flock -n 9 || die "another restore is running on this server"

  local scan
  scan=$(unpacked "$file" | LC_ALL=C awk "$scan_dump") \
    || die "the backup file $file is damaged: it cannot be unpacked; the databases are unchanged"
  [[ "$scan" == error* ]] && die "the backup file $file cannot be restored: ${scan#error }; the databases are unchanged"
  local names=() n
  while read -r n; do names+=("${n#db }"); done <<<"$scan"
  for n in "${names[@]}"; do
    case "$n" in
      mysql|sys|performance_schema|information_schema)
        die "the backup holds the server's own database $n, which a restore does not replace" ;;
      "$scratch"*) die "the backup holds the database $n, a name restores use for themselves" ;;
    esac
  done

  local count=${#names[@]} i
  work=$(mktemp -d "${TMPDIR:-/tmp}/solvera-restore.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  drop_scratch || die "could not drop the scratch databases of an earlier restore"

  # 1. Loaded whole under scratch names.
  local from="" to=""
  for (( i = 0; i < count; i++ )); do from+="${names[i]}"$'\n'; to+="${scratch}new_$i"$'\n'; done
  if ! unpacked "$file" | RESTORE_FROM=$from RESTORE_TO=$to LC_ALL=C awk "$rename_dump" \
       | run_sql 2>"$work/load.err"; then
    drop_scratch || true
    die "the backup file $file could not be loaded: $(head -c 400 "$work/load.err"); the databases are unchanged"
  fi

  # 2. What the swap needs, read before anything live changes: the scratch databases' and the
  #    live ones' triggers, routines, events and views as statements, and their character sets.
  # first: a table that tells whether the move happened, and how: "there" at its new name or
  # "gone" from its old one (a live name is taken again by the table from the backup).
  local cs=() oldcs=() moves=() back=() after=() olds=() first="" kind name c o k=0
  for (( i = 0; i < count; i++ )); do
    local new="${scratch}new_$i" x=${names[i]}
    cs[i]=$(db_charset "$new")
    [ -n "${cs[i]}" ] || { drop_scratch || true; die "the backup did not make the database $x; the databases are unchanged"; }
    oldcs[i]=$(db_charset "$x")
    programs "$new" | RESTORE_FROM=$new RESTORE_TO=$x LC_ALL=C \
      awk "$requalify_awk"'BEGIN { from = ENVIRON["RESTORE_FROM"]; to = ENVIRON["RESTORE_TO"] } { print }' \
      >"$work/new_$i.sql" && { [ -z "${oldcs[i]}" ] || programs "$x" >"$work/old_$i.sql"; } \
      || { drop_scratch || true; die "could not read the triggers and routines; the databases are unchanged"; }
    # The live tables and views step aside under names of their own in their database (a table
    # takes its triggers along only within it); what is left of them goes once all is done.
    while IFS=$'\t' read -r kind name; do
      local aside; aside=$(qi "$x").$(qi "${scratch}old_$$_$k"); k=$(( k + 1 ))
      case "$kind" in
        TABLE) moves+=("$(qi "$x").$(qi "$name") TO $aside")
               back=("$aside TO $(qi "$x").$(qi "$name")" ${back[@]+"${back[@]}"}); olds+=("$aside") ;;
        VIEW) moves+=("$(qi "$x").$(qi "$name") TO $aside"); after+=("DROP VIEW $aside;") ;;
        *) after+=("DROP $kind $(qi "$x").$(qi "$name");"); continue ;;
      esac
      [ -n "$first" ] || first="there"$'\t'"$x"$'\t'"${scratch}old_$$_$(( k - 1 ))"
    done < <(objects "$x")
    while IFS=$'\t' read -r kind name; do
      [ "$kind" = TABLE ] || continue
      moves+=("$(qi "$new").$(qi "$name") TO $(qi "$x").$(qi "$name")")
      back=("$(qi "$x").$(qi "$name") TO $(qi "$new").$(qi "$name")" ${back[@]+"${back[@]}"})
      [ -n "$first" ] || first="gone"$'\t'"$new"$'\t'"$name"
    done < <(objects "$new")
  done

  # 3. The swap, one session. All tables move in one statement, the only one that waits for a
  #    workstation's transaction (given up after $restore_wait s); it changes all or nothing.
  #    Triggers do not move between databases: the scratch ones are made anew.
  {
    echo "SET SESSION lock_wait_timeout=$restore_wait;"
    for (( i = 0; i < count; i++ )); do
      drop_programs "${scratch}new_$i" -t
      [ -n "${oldcs[i]}" ] || echo "CREATE DATABASE $(qi "${names[i]}");"
    done
    [ ${#moves[@]} -eq 0 ] || echo "RENAME TABLE $(joined "${moves[@]}");"
    [ ${#after[@]} -eq 0 ] || printf '%s\n' "${after[@]}"
    for (( i = 0; i < count; i++ )); do
      read -r c o <<<"${cs[i]}"
      echo "ALTER DATABASE $(qi "${names[i]}") CHARACTER SET $c COLLATE $o;"
      echo "USE $(qi "${names[i]}");"
      cat "$work/new_$i.sql"
    done
  } >"$work/swap.sql" || die "could not write $work/swap.sql; the databases are unchanged"
  trap '' INT TERM HUP
  if ! run_sql_whole <"$work/swap.sql" 2>"$work/swap.err"; then
    local why; why=$(head -c 400 "$work/swap.err")
    restore_back || die "the restore failed ($why) and the databases could not be put back; the old tables are named ${scratch}old_*"
    drop_scratch || true
    die "the restore failed, the databases are unchanged: $why"
  fi
  # 4. Done: what the live databases held before goes.
  { [ ${#olds[@]} -eq 0 ] || client -e "DROP TABLE $(joined "${olds[@]}");"; } && drop_scratch \
    || echo "db.sh: restored, but the old tables (${scratch}old_*) or the databases ${scratch}new_* could not be dropped" >&2
}

# After a failed swap: everything of the live databases back as it was before the restore. It waits
# for tables in use as long as the server lets it: it must not give up half way.
restore_back() {
  local i c o moved=false found how db table
  if [ -n "$first" ]; then
    IFS=$'\t' read -r how db table <<<"$first"
    found=$(client -N -B -r -e "SELECT 'there' FROM information_schema.tables
              WHERE table_schema=$(ql "$db") AND table_name=$(ql "$table")") || return 1
    { [ "$how" = there ] && [ -n "$found" ]; } || { [ "$how" = gone ] && [ -z "$found" ]; } && moved=true
  fi
  {
    for (( i = 0; i < count; i++ )); do
      if $moved; then
        drop_programs "${names[i]}"
      elif [ -z "${oldcs[i]}" ]; then
        echo "DROP DATABASE IF EXISTS $(qi "${names[i]}");"
      fi
    done
    if $moved; then
      echo "RENAME TABLE $(joined "${back[@]}");"
      for (( i = 0; i < count; i++ )); do
        if [ -n "${oldcs[i]}" ]; then
          read -r c o <<<"${oldcs[i]}"
          echo "ALTER DATABASE $(qi "${names[i]}") CHARACTER SET $c COLLATE $o;"
          echo "USE $(qi "${names[i]}");"
          cat "$work/old_$i.sql"
        else
          echo "DROP DATABASE IF EXISTS $(qi "${names[i]}");"
        fi
      done
    fi
  } >"$work/back.sql" && run_sql_whole <"$work/back.sql"
}

# --- Galera cluster: three nodes on loopback, each a server folder of its own (DIR/nodeN).

galera_lib=/usr/lib/galera/libgalera_smm.so

node() { dir="$cluster_dir/node$1"; sock="$dir/sock"; mkdir -p "$dir"; }

wsrep_state() { client -N -e "SHOW STATUS LIKE 'wsrep_local_state_comment'" 2>/dev/null | cut -f2; }

# Up to a minute, and $1 seconds more: a joining node may have to receive the others' state first.
wait_synced() {
  local i
  for (( i = 0; i < (60 + ${1:-0}) * 10; i++ )); do
    [ "$(wsrep_state)" = Synced ] && return 0
    if ! kill -0 "$server_pid" 2>/dev/null && ! alive; then return 1; fi
    sleep 0.1
  done
  return 1
}

# SQL, group, incremental-transfer and full-transfer ports of the nodes ("N SQL GROUP IST SST"
# a line), chosen once.
cluster_ports() {
  local f="$cluster_dir/ports" n k p line
  [ -s "$f" ] && return 0
  port_avoid=" "
  : >"$f.new"
  for n in 1 2 3; do
    line="$n"
    for k in 1 2 3 4; do p=$(pick_port); port_avoid+="$p "; line+=" $p"; done
    echo "$line" >>"$f.new"
  done
  mv "$f.new" "$f"
}

# New group and transfer ports for node $1: the others learn them when it joins. Its SQL port
# stays, the workstations know it.
repick_node_ports() {
  local n=$1 f="$cluster_dir/ports" sql k p line
  port_avoid=" $(cut -d' ' -f2- "$f" | tr '\n' ' ')"
  read -r _ sql _ < <(grep "^$n " "$f")
  line="$n $sql"
  for k in 1 2 3; do p=$(pick_port); port_avoid+="$p "; line+=" $p"; done
  awk -v n="$n" -v line="$line" '$1 == n { print line; next } { print }' "$f" >"$f.new"
  mv "$f.new" "$f"
}

launch_node() {
  local n=$1; shift
  local sql gc ist sst members p
  read -r _ sql gc ist sst < <(grep "^$n " "$cluster_dir/ports")
  # A remembered port that another program holds now, or that outgoing connections may take.
  for p in $gc $ist $sst; do
    if port_used "$p" || ! outside_range "$p"; then
      repick_node_ports "$n"
      read -r _ sql gc ist sst < <(grep "^$n " "$cluster_dir/ports")
      break
    fi
  done
  port_listened "$sql" && die "port $sql of node $n is taken by another program"
  members=$(awk '{printf "%s127.0.0.1:%s", (NR>1?",":""), $3}' "$cluster_dir/ports")
  launch "$sql" --wsrep-on=ON --wsrep-provider="$galera_lib" --wsrep-cluster-name=solvera \
    --wsrep-cluster-address="gcomm://$members" --wsrep-node-name="node$n" \
    --wsrep-node-address="127.0.0.1:$gc" \
    --wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:$gc;ist.recv_addr=127.0.0.1:$ist;gcache.size=128M;gcache.recover=yes" \
    --wsrep-sst-method=rsync --wsrep-sst-receive-address="127.0.0.1:$sst" \
    --binlog-format=ROW --default-storage-engine=InnoDB --innodb-autoinc-lock-mode=2 \
    --wsrep-sync-wait=3 --port-open-timeout="$port_wait" "$@"
  echo "$sql" >"$dir/port"
}

# Starts node $1 (the arguments after it go to the server). A group or transfer port that another
# program bound meanwhile is given up for a new one; the SQL port is waited for.
start_node() {
  local n=$1 try mark; shift
  install_db
  for try in 1 2 3; do
    # Stopped together (cluster stop), node 1 last: it holds every change and starts the cluster.
    [ "${1:-}" != --wsrep-new-cluster ] \
      || sed -i 's/^safe_to_bootstrap: 0/safe_to_bootstrap: 1/' "$dir/data/grastate.dat" 2>/dev/null || true
    mark=$(log_size)
    launch_node "$n" "$@"
    wait_synced "$port_wait" && return 0
    kill -0 "$server_pid" 2>/dev/null && break
    bind_failed "$mark" || break
    tail -c +"$(( mark + 1 ))" "$dir/err.log" | grep -q "Bind on TCP/IP port" && break
    repick_node_ports "$n"
  done
  tail -n 30 "$dir/err.log" >&2 || true
  die "node $dir did not join the cluster"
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
  alive || start_node 1 --wsrep-new-cluster
  for n in 2 3; do
    node "$n"
    alive || start_node "$n"
  done
  awk '{printf "%s%s", (NR>1?",":""), $2} END {print ""}' "$cluster_dir/ports"
}

cluster_stop() {
  local n
  for n in 3 2 1; do node "$n"; stop; done
}

case "$cmd" in
  start)
    shift 2
    want="" tls="" delay=""
    while [ $# -gt 0 ]; do
      case "$1" in
        --tls) tls=--tls ;;
        --delay) delay=${2:-}; [ -n "$delay" ] || die "--delay needs a round trip in milliseconds"; shift ;;
        *) want=$1 ;;
      esac
      shift
    done
    if [ -n "$delay" ]; then start "$want" "$tls" >/dev/null; start_proxy "$delay"; else start "$want" "$tls"; fi ;;
  delay)
    alive || die "server is not running in $dir"
    case "${3:-}" in
      "") die "usage: db.sh delay DIR MS|off" ;;
      off) stop_proxy; cat "$dir/port" ;;
      *) start_proxy "$3" ;;
    esac ;;
  stop) stop ;;
  create) create "${3:-}" "${4:-}" ;;
  admin) ensure_admin ;;
  port) alive || die "server is not running in $dir"; served_port ;;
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
