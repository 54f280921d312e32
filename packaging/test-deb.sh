#!/usr/bin/env bash
# Builds the .deb, installs it on this machine, starts the installed ticket server
# and the installed app (a panel, offscreen), checks that the panel shows a ticket
# called on the server, checks the desktop entries and the systemd unit, and purges
# the package again, also when a check fails.
# Usage (as root): packaging/test-deb.sh [build-dir]
# Exit status: 0 passed, 77 skipped (not root, no dpkg/apt, or velquor already
# installed here), anything else failed. Nothing is downloaded.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
skip=77

say() { echo "test-deb: $*"; }
skip() { say "SKIPPED: $*"; exit $skip; }
fail() { say "FAILED: $*"; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "needs root to install a package"
for tool in dpkg dpkg-deb dpkg-query apt-get; do
  command -v $tool > /dev/null || skip "$tool is not available"
done
[ -f "$build/CPackConfig.cmake" ] || fail "$build is not a configured build folder"

# One check at a time on a machine (two build folders may run it at once); the
# marker, written while the package is in, tells a run that was killed before
# it could purge from a velquor someone installed.
exec 9> /run/lock/velquor-test-deb.lock
flock -w 150 9 || fail "another package check holds /run/lock/velquor-test-deb.lock"
marker=/var/tmp/velquor-test-deb.installed
if dpkg-query -W -f='${Status}' velquor 2>/dev/null | grep -qv 'not-installed'; then
  if [ -e $marker ]; then
    say "purging the velquor left by an earlier run that was killed"
    dpkg --purge velquor > /dev/null || fail "cannot purge the velquor left by an earlier run"
    rm -f $marker
  else
    # A velquor someone installed is theirs: this check would replace and purge it.
    skip "a velquor package is already on this machine ($(dpkg-query -W -f='${Status} ${Version}' velquor)); not touching it"
  fi
fi
rm -f $marker

tmp="$(mktemp -d "${TMPDIR:-/tmp}/velquor-deb.XXXXXX")"
server='' app='' installed=0
etc_before=0; [ -e /etc/velquor/server.ini ] && etc_before=1
cleanup() {
  local status=$?
  set +e
  for pid in $app $server; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  if [ $installed = 1 ]; then
    if ! dpkg --purge velquor > "$tmp/purge.log" 2>&1; then
      cat "$tmp/purge.log"; say "FAILED: dpkg --purge velquor"; status=1
    elif [ -e /usr/bin/velquor ] || { [ $etc_before = 0 ] && [ -e /etc/velquor/server.ini ]; }; then
      say "FAILED: files left after the purge:"; ls -l /usr/bin/velquor* /etc/velquor 2>&1; status=1
    else
      say "package purged"
      rm -f $marker
    fi
  fi
  rm -rf "$tmp"
  exit $status
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

cmake --build "$build" --target velquor velquor-server velquor-settings > "$tmp/build.log" 2>&1 ||
  { cat "$tmp/build.log"; fail "building the programs"; }
# Into a folder of our own, so two runs (or a cpack by hand) never share files.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/pkg" > "$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; fail "cpack"; }
deb="$(ls "$tmp"/pkg/velquor_*.deb)"
say "package $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB"
say "$(dpkg-deb -f "$deb" Depends | cut -c1-160)..."

# Every dependency must already be on the machine: apt's dry run (which works
# from the installed packages alone, even without package lists) may plan to
# install velquor and nothing else. A misspelt or missing dependency fails here.
# dpkg then installs the file, and dpkg cannot download anything. (apt-get
# install --no-download cannot install a local .deb: "Pathname to install is
# not absolute".)
DEBIAN_FRONTEND=noninteractive apt-get -o Dpkg::Lock::Timeout=120 -o APT::Sandbox::User=root \
  --no-install-recommends --no-download -s install "$deb" > "$tmp/plan.log" 2>&1 ||
  { cat "$tmp/plan.log"; fail "the package's dependencies are not all installed here"; }
others="$(grep -E '^(Inst|Remv|Conf|Purg) ' "$tmp/plan.log" | grep -v '^[A-Za-z]* velquor ' || true)"
[ -z "$others" ] || { echo "$others"; fail "installing the package would change other packages"; }

installed=1   # from here on the trap purges, even after a half-done install
touch $marker
DEBIAN_FRONTEND=noninteractive dpkg -i "$deb" > "$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; fail "dpkg -i"; }
[ "$(dpkg-query -W -f='${Status}' velquor)" = "install ok installed" ] || fail "velquor is not configured"

for f in /usr/bin/velquor /usr/bin/velquor-server /usr/bin/velquor-settings; do
  [ -x $f ] || fail "$f missing"
done
for f in /etc/velquor/server.ini /usr/lib/systemd/system/velquor-server.service \
         /usr/share/applications/velquor.desktop /usr/share/icons/hicolor/256x256/apps/velquor.png \
         /usr/share/doc/velquor/examples/velquor-autostart.desktop; do
  [ -f $f ] || fail "$f missing"
done

if command -v desktop-file-validate > /dev/null; then
  for f in /usr/share/applications/velquor.desktop /usr/share/doc/velquor/examples/velquor-autostart.desktop; do
    out="$(desktop-file-validate "$f" 2>&1)" || { echo "$out"; fail "desktop-file-validate $f"; }
    # It exits 0 on hints and warnings too; we want none.
    [ -z "$out" ] || { echo "$out"; fail "desktop-file-validate $f complains"; }
  done
  say "desktop entries valid"
else
  say "desktop entries NOT checked: desktop-file-validate missing (Debian package desktop-file-utils)"
fi

unit=/usr/lib/systemd/system/velquor-server.service
if command -v systemd-analyze > /dev/null; then
  # Works without a running systemd (it loads the unit files only). Unknown keys
  # are mere warnings with exit status 0, so any output counts as a failure.
  if out="$(systemd-analyze verify "$unit" 2>&1)" && [ -z "$out" ]; then
    say "systemd unit verified"
  elif grep -qiE 'Failed to (connect|initialize|create)|not booted|Operation not permitted' <<< "$out"; then
    say "systemd unit NOT verified: systemd-analyze cannot run here: $out"
  else
    echo "$out"; fail "systemd-analyze verify $unit"
  fi
else
  say "systemd unit NOT verified: systemd-analyze missing (Debian package systemd)"
fi

# The installed server on a port the kernel picks, so parallel tests never clash.
/usr/bin/velquor-server --config /etc/velquor/server.ini --port 0 --database "$tmp/t.sqlite" \
  > "$tmp/server.log" 2>&1 &
server=$!
port=''
for _ in $(seq 100); do
  port="$(sed -n 's|^velquor-server: tickets on http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$tmp/server.log")"
  [ -n "$port" ] && break
  kill -0 $server 2>/dev/null || break
  sleep 0.1
done
[ -n "$port" ] || { cat "$tmp/server.log"; fail "the installed server did not start"; }
base="http://127.0.0.1:$port/datasnap/rest/TServerMethods"
curl -sf --max-time 5 "$base/ConfiguracoesSenhaPainel" > "$tmp/config.json" ||
  { cat "$tmp/server.log"; fail "the installed server does not answer"; }
say "installed server on port $port answered: $(cat "$tmp/config.json")"

mkdir -p "$tmp/home" "$tmp/run" && chmod 700 "$tmp/run"
settings=(/usr/bin/velquor-settings --dir "$tmp/app")
"${settings[@]}" set ip 127.0.0.1 > /dev/null
"${settings[@]}" set porta "$port" > /dev/null
"${settings[@]}" set tipoApp painel > /dev/null
[ "$("${settings[@]}" get tipoApp)" = painel ] || fail "velquor-settings does not read back what it wrote"

curl -sf --max-time 5 -H 'Content-Type: application/json' -d '{"SenhaPainel":"PKG42","CatalogoId":0}' \
  "$base/lancarsenhapainel" > /dev/null || { cat "$tmp/server.log"; fail "calling a ticket"; }
# The installed app as a panel: its own home and runtime folder, no session bus.
env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" \
  QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software QT_MEDIA_BACKEND=gstreamer \
  /usr/bin/velquor --settings-dir "$tmp/app" > "$tmp/app.log" 2>&1 &
app=$!
shown=0
for _ in $(seq 300); do
  grep -q '^Painel: .*PKG42' "$tmp/app.log" && { shown=1; break; }
  kill -0 $app 2>/dev/null || break
  sleep 0.1
done
[ $shown = 1 ] || { cat "$tmp/app.log"; fail "the installed panel did not show the ticket PKG42"; }
kill -0 $app 2>/dev/null || { cat "$tmp/app.log"; fail "the installed app exited"; }
say "installed panel shows the called ticket: $(grep -m1 '^Painel: .*PKG42' "$tmp/app.log")"
say "passed"
