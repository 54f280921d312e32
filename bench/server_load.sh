#!/usr/bin/env bash
# Load on our ticket server over loopback: 1,000 panels polling every 2 s
# (500 requests/s) with 200 tickets called, plus 10 keypads calling and
# withdrawing once a second each; then the saturation throughput of the poll.
# Usage: bench/server_load.sh [build-dir]   (needs wrk and curl: scripts/setup)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
server="$build/server/velquor-server"
seconds="${VELQUOR_LOAD_SECONDS:-30}"
tmp="$(mktemp -d)"
port=$((20000 + RANDOM % 20000))
"$server" --port "$port" --database "$tmp/load.sqlite" --tempo 600 > "$tmp/server.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$tmp"' EXIT
ulimit -n 8192 || true
base="http://127.0.0.1:$port/datasnap/rest/TServerMethods"
for _ in $(seq 50); do curl -sf "$base/SenhasPainel" >/dev/null && break; sleep 0.1; done
for i in $(seq 200); do
  curl -sf -H 'Content-Type: application/json' -d "{\"SenhaPainel\":\"$i\",\"CatalogoId\":0}" "$base/lancarsenhapainel" >/dev/null
done
echo "== ${seconds}s: 1000 panels every 2 s + 10 keypads every 1 s, 200 tickets on the panel"
wrk -t 1 -c 10 -d "${seconds}s" -s "$root/bench/server_calls.lua" "http://127.0.0.1:$port" > "$tmp/calls.txt" &
calls=$!
wrk -t 2 -c 1000 -d "${seconds}s" --timeout 5s -s "$root/bench/server_poll.lua" "http://127.0.0.1:$port" | grep -E '^panels:'
wait $calls; grep -E '^keypads:' "$tmp/calls.txt"
echo "== saturation: 10s, 50 connections polling as fast as they can"
wrk -t 2 -c 50 -d 10s --latency "$base/SenhasPainel" | grep -E 'Requests/sec|99%|50%'
echo "server rss: $(ps -o rss= -p $pid) KiB"
