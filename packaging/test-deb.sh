#!/usr/bin/env bash
# Builds the .deb, installs it on this machine, starts the installed ticket server
# and the installed app (offscreen), checks both, and removes the package again.
# Usage (as root): packaging/test-deb.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target velquor velquor-server velquor-settings
(cd "$build" && cpack -G DEB > /dev/null)
deb="$(ls -t "$build"/velquor_*.deb | head -n 1)"
echo "package: $deb"
dpkg-deb --info "$deb" | sed -n '/Depends/p'
apt-get install -y -qq "$deb" > /dev/null
trap 'apt-get remove -y -qq velquor > /dev/null || true' EXIT
test -x /usr/bin/velquor && test -x /usr/bin/velquor-server && test -x /usr/bin/velquor-settings
test -f /etc/velquor/server.ini && test -f /usr/lib/systemd/system/velquor-server.service
test -f /usr/share/applications/velquor.desktop && test -f /usr/share/icons/hicolor/256x256/apps/velquor.png
tmp="$(mktemp -d)"
/usr/bin/velquor-server --config /etc/velquor/server.ini --port 18181 --database "$tmp/t.sqlite" > "$tmp/server.log" 2>&1 &
server=$!
for _ in $(seq 50); do curl -sf http://127.0.0.1:18181/datasnap/rest/TServerMethods/ConfiguracoesSenhaPainel > "$tmp/config.json" && break; sleep 0.1; done
echo "installed server answered: $(cat "$tmp/config.json")"
/usr/bin/velquor-settings --dir "$tmp/app" set ip 127.0.0.1 > /dev/null
/usr/bin/velquor-settings --dir "$tmp/app" set porta 18181 > /dev/null
QT_QPA_PLATFORM=offscreen timeout 5 /usr/bin/velquor --settings-dir "$tmp/app" > "$tmp/app.log" 2>&1 || status=$?
kill $server; wait $server 2>/dev/null || true
[ "${status:-0}" = 124 ] || { echo "installed app exited early:"; cat "$tmp/app.log"; exit 1; }
echo "installed app ran until stopped; package checks passed"
