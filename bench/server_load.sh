#!/usr/bin/env bash
# Load on our ticket server over loopback, for each backend: SQLite, PostgreSQL
# with one instance, and PostgreSQL with two instances sharing the panels (half
# on each). For each: 1,000 panels polling every 2 s (500 requests/s) with 200
# tickets called, plus 10 keypads calling and withdrawing once a second each;
# then the saturation throughput of the poll (list answers) per instance; then
# durable calls per second (each acknowledged after its commit).
# Usage: bench/server_load.sh [build-dir]   (needs wrk, curl and postgresql: scripts/setup)
# VELQUOR_LOAD_BACKENDS="sqlite pg1 pg2" picks backends; VELQUOR_LOAD_SECONDS the load's length.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
server="$build/server/velquor-server"
seconds="${VELQUOR_LOAD_SECONDS:-30}"
backends="${VELQUOR_LOAD_BACKENDS:-sqlite pg1 pg2}"
pgbin=/usr/lib/postgresql/15/bin
tmp="$(mktemp -d)"
chmod 755 "$tmp"
pids=()
declare -A pid_of
pg_running=0
cleanup() {
  set +e  # a server that failed must not keep PostgreSQL running
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  [ $pg_running = 0 ] || as_postgres "$pgbin/pg_ctl" -D "$tmp/pg/data" -m fast -w stop > /dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
ulimit -n 8192 || true

# initdb refuses root: as root the PostgreSQL binaries run as its system user.
as_postgres() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
free_port() { echo $((20000 + RANDOM % 20000)); }
# User and system CPU of a process so far, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# A PostgreSQL of the bench's own, with its durability settings as shipped.
start_postgres() {
  mkdir "$tmp/pg"
  [ "$(id -u)" -ne 0 ] || chown postgres "$tmp/pg"
  echo bench > "$tmp/password"
  chmod 644 "$tmp/password"
  as_postgres "$pgbin/initdb" -D "$tmp/pg/data" -U velquor --pwfile="$tmp/password" \
    --auth-local=trust --auth-host=scram-sha-256 -E UTF8 > "$tmp/initdb.log"
  pgport=$(free_port)
  as_postgres "$pgbin/pg_ctl" -D "$tmp/pg/data" -l "$tmp/pg/log" -w \
    -o "-p $pgport -c listen_addresses=127.0.0.1 -c unix_socket_directories=$tmp/pg" start > /dev/null
  pg_running=1
}
new_database() {
  PGPASSWORD=bench "$pgbin/psql" -h 127.0.0.1 -p "$pgport" -U velquor -d postgres -qc "CREATE DATABASE $1"
  echo "postgresql://velquor@127.0.0.1:$pgport/$1"
}

# Starts an instance on the database; sets $port.
start_server() {
  local extra=() log="$tmp/server-${#pids[@]}.log"
  case "$1" in postgresql://*) extra=(--database-password-file "$tmp/password") ;; esac
  "$server" --port 0 --database "$1" "${extra[@]}" --tempo 600 > "$log" 2>&1 &
  pids+=($!)
  port=''
  for _ in $(seq 50); do
    port=$(sed -n 's|.*tickets on http://[^:]*:\([0-9]*\)/.*|\1|p' "$log")
    [ -z "$port" ] || break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "server on $1 did not start:"; cat "$log"; exit 1; }
  pid_of[$port]=${pids[-1]}
}

# run NAME DATABASE INSTANCES
run() {
  local name=$1 db=$2 n=$3 ports=() i
  for i in $(seq "$n"); do start_server "$db"; ports+=("$port"); done
  local base="http://127.0.0.1:${ports[0]}/datasnap/rest/TServerMethods"
  for i in $(seq 200); do
    curl -sf -H 'Content-Type: application/json' -d "{\"SenhaPainel\":\"$i\",\"CatalogoId\":0}" "$base/lancarsenhapainel" > /dev/null
  done
  echo "== $name: ${seconds}s, 1000 panels every 2 s + 10 keypads every 1 s, 200 tickets on the panel, $n instance(s)"
  local waits=()
  for p in "${ports[@]}"; do
    wrk -t 1 -c $((10 / n)) -d "${seconds}s" -s "$root/bench/server_calls.lua" "http://127.0.0.1:$p" > "$tmp/calls-$p.txt" &
    waits+=($!)
    wrk -t $((2 / n)) -c $((1000 / n)) -d "${seconds}s" --timeout 5s -s "$root/bench/server_poll.lua" \
      "http://127.0.0.1:$p" > "$tmp/poll-$p.txt" &
    waits+=($!)
  done
  wait "${waits[@]}"
  for p in "${ports[@]}"; do
    [ "$n" = 1 ] || echo "-- instance :$p"
    grep -E '^panels:' "$tmp/poll-$p.txt"; grep -E '^keypads:' "$tmp/calls-$p.txt"
  done
  echo "== $name: saturation, 10s, 50 connections polling as fast as they can (split over the instances)"
  declare -A ticks
  for p in "${ports[@]}"; do ticks[$p]=$(cpu_ticks "${pid_of[$p]}"); done
  waits=()
  for p in "${ports[@]}"; do
    wrk -t $((2 / n)) -c $((50 / n)) -d 10s --latency "http://127.0.0.1:$p/datasnap/rest/TServerMethods/SenhasPainel" > "$tmp/sat-$p.txt" &
    waits+=($!)
  done
  wait "${waits[@]}"
  for p in "${ports[@]}"; do
    local answered used
    answered=$(awk '/requests in/ {print $1}' "$tmp/sat-$p.txt")
    used=$(( $(cpu_ticks "${pid_of[$p]}") - ticks[$p] ))
    echo "-- instance :$p: $(grep -E 'Requests/sec' "$tmp/sat-$p.txt" | tr -s ' ') $(grep -E ' (50|99)%' "$tmp/sat-$p.txt" | tr -s ' ' | tr '\n' ' ')" \
         "server CPU $(( used * 1000000000 / $(getconf CLK_TCK) / answered )) ns an answer"
  done
  echo "== $name: durable calls, 10s, 10 keypads calling as fast as acknowledged (split over the instances)"
  waits=()
  for p in "${ports[@]}"; do
    wrk -t 1 -c $((10 / n)) -d 10s -s "$root/bench/server_durable_calls.lua" "http://127.0.0.1:$p" > "$tmp/durable-$p.txt" &
    waits+=($!)
  done
  wait "${waits[@]}"
  for p in "${ports[@]}"; do echo "-- instance :$p: $(grep -E '^calls:' "$tmp/durable-$p.txt")"; done
  for p in "${ports[@]}"; do echo "server :$p rss: $(ps -o rss= -p "${pid_of[$p]}") KiB"; done
  # Anything the servers said besides their per-call lines.
  cat "$tmp"/server-*.log | grep -vE '^server: (called|withdrew|database schema)|tickets on' | sort | uniq -c | head -5 || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; done
  pids=()
  rm -f "$tmp"/server-*.log
}

for b in $backends; do
  case $b in
    sqlite) run sqlite "$tmp/load.sqlite" 1 ;;
    pg1) [ $pg_running = 1 ] || start_postgres; run "postgresql, one instance" "$(new_database one)" 1 ;;
    pg2) [ $pg_running = 1 ] || start_postgres; run "postgresql, two instances" "$(new_database two)" 2 ;;
    *) echo "unknown backend $b (sqlite, pg1, pg2)"; exit 2 ;;
  esac
done
