#!/usr/bin/env bash
# Builds the two .debs (from a tree without the test hooks) and installs them on
# this machine: first velquor-server alone, checking that nothing graphical comes
# with it, then velquor. Checks the desktop entries and the systemd unit, starts
# the installed ticket server and the installed app (a panel, offscreen), checks
# that the panel shows a ticket called on the server and keeps polling every 2 s
# although its environment asks for 10 ms, and purges both packages again, also
# when a check fails.
# Usage (as root): packaging/test-deb.sh [build-dir]
# Exit status: 0 passed, 77 skipped (not root, no dpkg/apt, or velquor or
# velquor-server already installed here), anything else failed. Nothing is
# downloaded.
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
packages=(velquor velquor-server)   # purged in this order: the app first
present() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -qv 'not-installed'; }
for p in "${packages[@]}"; do
  present $p || continue
  if [ -e $marker ]; then
    say "purging the $p left by an earlier run that was killed"
    dpkg --purge $p > /dev/null || fail "cannot purge the $p left by an earlier run"
  else
    # A package someone installed is theirs: this check would replace and purge it.
    skip "a $p package is already on this machine ($(dpkg-query -W -f='${Status} ${Version}' $p)); not touching it"
  fi
done
rm -f $marker

tmp="$(mktemp -d "${TMPDIR:-/tmp}/velquor-deb.XXXXXX")"
server='' app='' proxy='' installed=0
etc_before=0; [ -e /etc/velquor/server.ini ] && etc_before=1
cleanup() {
  local status=$?
  set +e
  for pid in $app $proxy $server; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  if [ $installed = 1 ]; then
    if ! dpkg --purge "${packages[@]}" > "$tmp/purge.log" 2>&1; then
      cat "$tmp/purge.log"; say "FAILED: dpkg --purge ${packages[*]}"; status=1
    elif ls /usr/bin/velquor* > /dev/null 2>&1 || { [ $etc_before = 0 ] && [ -e /etc/velquor/server.ini ]; }; then
      say "FAILED: files left after the purge:"; ls -l /usr/bin/velquor* /etc/velquor 2>&1; status=1
    else
      say "packages purged"
      rm -f $marker
    fi
  fi
  rm -rf "$tmp"
  exit $status
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# The packed programs come from a tree of their own, configured like the given
# one but without the test hooks that the test tree has (an installed panel must
# never take its poll period from the environment). It lives in the build folder,
# so the next run only rebuilds what changed.
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
pkgtree="$build/package-tree"
cmake -S "$root" -B "$pkgtree" -G "$(cached CMAKE_GENERATOR)" \
  -DCMAKE_BUILD_TYPE="$(cached CMAKE_BUILD_TYPE)" \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$(cached CMAKE_CXX_COMPILER_LAUNCHER)" \
  -DVELQUOR_CATALOG_URL="$(cached VELQUOR_CATALOG_URL)" \
  -DVELQUOR_CATALOG_CA_FILE="$(cached VELQUOR_CATALOG_CA_FILE)" \
  -DVELQUOR_TEST_HOOKS=OFF -DVELQUOR_BUILD_TESTS=OFF -DVELQUOR_BUILD_BENCH=OFF > "$tmp/configure.log" 2>&1 ||
  { cat "$tmp/configure.log"; fail "configuring the package's tree $pkgtree"; }
grep -qx 'VELQUOR_TEST_HOOKS:BOOL=OFF' "$pkgtree/CMakeCache.txt" || fail "$pkgtree still has the test hooks"
cmake --build "$pkgtree" --target velquor velquor-server velquor-settings > "$tmp/build.log" 2>&1 ||
  { cat "$tmp/build.log"; fail "building the programs"; }
# Into a folder of our own, so two runs (or a cpack by hand) never share files.
cpack --config "$pkgtree/CPackConfig.cmake" -G DEB -B "$tmp/pkg" > "$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; fail "cpack"; }
app_deb="$(ls "$tmp"/pkg/velquor_*.deb)"
server_deb="$(ls "$tmp"/pkg/velquor-server_*.deb)"
for deb in "$server_deb" "$app_deb"; do
  say "package $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB, installed $(dpkg-deb -f "$deb" Installed-Size) KiB"
  say "  Depends: $(dpkg-deb -f "$deb" Depends | cut -c1-160)..."
done

# Every dependency must already be on the machine: apt's dry run (which works
# from the installed packages alone, even without package lists) may plan to
# install the given package and nothing else. A misspelt or missing dependency
# fails here. dpkg then installs the file, and dpkg cannot download anything.
# (apt-get install --no-download cannot install a local .deb: "Pathname to
# install is not absolute".)
plan_alone() {
  local deb=$1 name=$2
  DEBIAN_FRONTEND=noninteractive apt-get -o Dpkg::Lock::Timeout=120 -o APT::Sandbox::User=root \
    --no-install-recommends --no-download -s install "$deb" > "$tmp/plan.log" 2>&1 ||
    { cat "$tmp/plan.log"; fail "the dependencies of $name are not all installed here"; }
  local others
  others="$(grep -E '^(Inst|Remv|Conf|Purg) ' "$tmp/plan.log" | grep -v "^[A-Za-z]* $name " || true)"
  [ -z "$others" ] || { echo "$others"; fail "installing $name would change other packages"; }
}
install_deb() {
  local deb=$1 name=$2
  DEBIAN_FRONTEND=noninteractive dpkg -i "$deb" > "$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log"; fail "dpkg -i $(basename "$deb")"; }
  [ "$(dpkg-query -W -f='${Status}' $name)" = "install ok installed" ] || fail "$name is not configured"
}
# What a machine without a desktop must never get with the server.
# (Qt Core and Network bring GLib and D-Bus: neither is graphical.)
graphical='^(libqt6(gui|qml|quick|multimedia|opengl|widgets|wayland|xcb)|qml6-|qt6-(qpa|wayland)|libqcoro6(qml|quick)|gstreamer|libgstreamer|libpulse|pulseaudio|libasound|libgl1|libegl|libgles|libx11|libxcb|libxkb|libwayland|libdrm|mesa|libgtk|xserver)'

# The server first, alone.
plan_alone "$server_deb" velquor-server
installed=1   # from here on the trap purges, even after a half-done install
touch $marker
install_deb "$server_deb" velquor-server
for f in /usr/bin/velquor /usr/bin/velquor-settings /usr/share/applications/velquor.desktop; do
  [ ! -e $f ] || fail "$f came with velquor-server"
done
# Everything velquor-server depends on, directly or not, as installed here.
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances velquor-server 2>/dev/null | grep -E '^[a-z0-9]' | sort -u > "$tmp/closure"
[ "$(wc -l < "$tmp/closure")" -gt 5 ] || { cat "$tmp/closure"; fail "cannot read the dependencies of velquor-server"; }
! grep -E "$graphical" "$tmp/closure" || fail "velquor-server depends on the graphical packages above"
say "velquor-server depends on $(wc -l < "$tmp/closure") packages, none graphical"
# apt's dry run of its install on a minimal Debian: only the essential packages
# and those of priority required of this machine, with what they depend on, count
# as installed. It needs apt's package lists to resolve the rest; without them
# it is reported.
if compgen -G '/var/lib/apt/lists/*_Packages*' > /dev/null; then
  # shellcheck disable=SC2046 # one name per word
  apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances $(perl -00 -ne 'print "$1\n" if /^Status: install ok installed$/m &&
      (/^Priority: required$/m || /^Essential: yes$/m) && /^Package: (\S+)$/m' /var/lib/dpkg/status) \
    2>/dev/null | grep -E '^[a-z0-9]' | sed 's/:.*//' | sort -u > "$tmp/minimal-names"
  perl -00 -e 'my %keep; { local $/ = "\n"; open my $f, "<", shift or die; while (<$f>) { chomp; $keep{$_} = 1 } }
    while (<>) { print if /^Package: (\S+)$/m && $keep{$1} && /^Status: install ok installed$/m }' \
    "$tmp/minimal-names" /var/lib/dpkg/status > "$tmp/minimal-status"
  DEBIAN_FRONTEND=noninteractive apt-get -o Dir::State::status="$tmp/minimal-status" \
    -o Debug::NoLocking=1 -o APT::Sandbox::User=root --no-install-recommends -s install "$server_deb" \
    > "$tmp/minimal.log" 2>&1 || { cat "$tmp/minimal.log"; fail "apt cannot plan velquor-server on a minimal Debian"; }
  sed -n 's/^Inst \([^ ]*\) .*/\1/p' "$tmp/minimal.log" | sort > "$tmp/minimal"
  grep -qx velquor-server "$tmp/minimal" || { cat "$tmp/minimal.log"; fail "apt's dry run does not install velquor-server"; }
  ! grep -E "$graphical" "$tmp/minimal" || fail "on a minimal Debian velquor-server pulls in the graphical packages above"
  say "on a minimal Debian velquor-server pulls in $(( $(wc -l < "$tmp/minimal") - 1 )) packages: $(grep -vx velquor-server "$tmp/minimal" | tr '\n' ' ')"
else
  say "velquor-server NOT planned on a minimal Debian: no apt package lists (apt-get update)"
fi
for f in /usr/bin/velquor-server /etc/velquor/server.ini /usr/lib/systemd/system/velquor-server.service \
         /usr/share/doc/velquor-server/README.md; do
  [ -e $f ] || fail "$f missing"
done

# Then the app, beside the server.
plan_alone "$app_deb" velquor
install_deb "$app_deb" velquor

for f in /usr/bin/velquor /usr/bin/velquor-server /usr/bin/velquor-settings; do
  [ -x $f ] || fail "$f missing"
done
for f in /etc/velquor/server.ini /usr/lib/systemd/system/velquor-server.service \
         /usr/share/applications/velquor.desktop /usr/share/icons/hicolor/256x256/apps/velquor.png \
         /usr/share/doc/velquor/examples/velquor-autostart.desktop; do
  [ -f $f ] || fail "$f missing"
done

# Each check needs its tool; a tool that is missing is reported, a tool that is
# there must pass. Both tools exit 0 on warnings, so any output is a failure.
if command -v desktop-file-validate > /dev/null; then
  for f in /usr/share/applications/velquor.desktop /usr/share/doc/velquor/examples/velquor-autostart.desktop; do
    out="$(desktop-file-validate "$f" 2>&1)" && [ -z "$out" ] || { echo "$out"; fail "desktop-file-validate $f"; }
  done
  say "desktop entries valid"
else
  say "desktop entries NOT verified: desktop-file-validate missing (Debian package desktop-file-utils)"
fi

unit=/usr/lib/systemd/system/velquor-server.service
if command -v systemd-analyze > /dev/null; then
  # Loads the unit files only, so it needs no running systemd.
  out="$(systemd-analyze verify "$unit" 2>&1)" && [ -z "$out" ] || { echo "$out"; fail "systemd-analyze verify $unit"; }
  say "systemd unit verified"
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

# The panel reaches the server through a small proxy that logs every request
# line and hands one request per connection (it asks the server to close), so
# the log counts the panel's polls (and its waits, logged apart).
cat > "$tmp/proxy.pl" <<'PERL'
use strict;
use warnings;
use IO::Socket::INET;
my ($upstream, $portfile, $logfile) = @ARGV;
$SIG{PIPE} = 'IGNORE';
my $listen = IO::Socket::INET->new(LocalAddr => '127.0.0.1', LocalPort => 0, Listen => 64, ReuseAddr => 1)
  or die "proxy: cannot listen: $!";
open my $log, '>>', $logfile or die "proxy: $logfile: $!";
$log->autoflush(1);
open my $pf, '>', "$portfile.new" or die; print $pf $listen->sockport, "\n"; close $pf;
rename "$portfile.new", $portfile or die;
# One child per connection, as a real proxy serves them side by side: a panel's
# wait for the next change, held open, must not hold up its polls.
$SIG{CHLD} = 'IGNORE';
while (my $client = $listen->accept) {
  if (fork()) { close $client; next; }
  close $listen;
  my $request = '';
  while ($request !~ /\r\n\r\n/) { sysread($client, $request, 65536, length $request) or last; }
  if ($request =~ /^(\S+ \S+)/) { print $log "$1\n"; }
  $request =~ s/^Connection:[^\r\n]*\r\n//mig;
  $request =~ s/\r\n/\r\nConnection: close\r\n/;
  if (my $server = IO::Socket::INET->new(PeerAddr => '127.0.0.1', PeerPort => $upstream)) {
    syswrite($server, $request);
    while (sysread($server, my $buffer, 65536)) { syswrite($client, $buffer); }
    close $server;
  }
  close $client;
  exit 0;
}
PERL
perl "$tmp/proxy.pl" "$port" "$tmp/proxy.port" "$tmp/proxy.log" 2> "$tmp/proxy.err" &
proxy=$!
for _ in $(seq 50); do [ -s "$tmp/proxy.port" ] && break; sleep 0.1; done
[ -s "$tmp/proxy.port" ] || { cat "$tmp/proxy.err"; fail "the request-logging proxy did not start"; }
polls() { grep -c ' /datasnap/rest/TServerMethods/SenhasPainel' "$tmp/proxy.log" || true; }

mkdir -p "$tmp/home" "$tmp/run" && chmod 700 "$tmp/run"
settings=(/usr/bin/velquor-settings --dir "$tmp/app")
"${settings[@]}" set ip 127.0.0.1 > /dev/null
"${settings[@]}" set porta "$(cat "$tmp/proxy.port")" > /dev/null
"${settings[@]}" set tipoApp painel > /dev/null
[ "$("${settings[@]}" get tipoApp)" = painel ] || fail "velquor-settings does not read back what it wrote"

curl -sf --max-time 5 -H 'Content-Type: application/json' -d '{"SenhaPainel":"PKG42","CatalogoId":0}' \
  "$base/lancarsenhapainel" > /dev/null || { cat "$tmp/server.log"; fail "calling a ticket"; }
# The installed app as a panel: its own home and runtime folder, no session bus.
# VELQUOR_POLL_PERIOD_MS is a test build's override: the package must ignore it.
env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" \
  QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
  VELQUOR_POLL_PERIOD_MS=10 \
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

# Three polls take about 6 s at the panel's 2 s, and a few hundredths of a
# second at the 10 ms of the override; a loaded machine only makes them slower.
wait_polls() {
  local n=$1
  for _ in $(seq 300); do
    [ "$(polls)" -ge "$n" ] && return 0
    kill -0 $app 2>/dev/null || break
    sleep 0.1
  done
  cat "$tmp/app.log"; fail "the installed panel stopped polling ($(polls) polls seen)"
}
first=$(( $(polls) + 1 ))
wait_polls $first
start=$(date +%s%N)
wait_polls $(( first + 3 ))
ms=$(( ($(date +%s%N) - start) / 1000000 ))
[ $ms -ge 3000 ] || fail "with VELQUOR_POLL_PERIOD_MS=10 the installed panel polled 3 times in $ms ms ($(polls) polls in all)"
! grep -q VELQUOR_POLL_PERIOD_MS "$tmp/app.log" || { cat "$tmp/app.log"; fail "the installed panel read VELQUOR_POLL_PERIOD_MS"; }
say "installed panel ignores VELQUOR_POLL_PERIOD_MS=10: 3 polls in $ms ms"
# Our server offers to tell the panel of changes: it holds a wait open for them.
waits=$(grep -c ' /datasnap/rest/TServerMethods/AguardarSenhas?versao=' "$tmp/proxy.log" || true)
[ "$waits" -ge 1 ] || { cat "$tmp/proxy.log"; fail "the installed panel never waited for a change"; }
say "installed panel waits for changes: $waits waiting requests seen"
for pid in $app $proxy $server; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; done
app='' proxy='' server=''

# An upgrade from the single velquor package of 0.1, which held the server's
# files: a stand-in with those files, then both new packages in one dpkg run,
# the server first, so that it meets the old package's files and takes them
# over (as apt does, dpkg may set the old velquor aside until its upgrade).
dpkg --purge "${packages[@]}" > "$tmp/purge.log" 2>&1 || { cat "$tmp/purge.log"; fail "dpkg --purge ${packages[*]}"; }
old="$tmp/old"
mkdir -p "$old/DEBIAN" "$old/usr/bin" "$old/usr/lib/systemd/system" "$old/usr/share/velquor"
printf '#!/bin/sh\nexit 1\n' > "$old/usr/bin/velquor"
cp "$old/usr/bin/velquor" "$old/usr/bin/velquor-server"
cp "$old/usr/bin/velquor" "$old/usr/bin/velquor-settings"
chmod 755 "$old"/usr/bin/*
cp "$root/packaging/velquor-server.service" "$old/usr/lib/systemd/system/"
cp "$root/packaging/server.ini" "$old/usr/share/velquor/"
cat > "$old/DEBIAN/control" <<CONTROL
Package: velquor
Version: 0.1.0
Architecture: $(dpkg --print-architecture)
Maintainer: Velquor <suporte@velquor.example>
Description: stand-in for the single velquor package of 0.1
CONTROL
dpkg-deb --root-owner-group --build "$old" "$tmp/velquor_0.1.0.deb" > /dev/null || fail "building the 0.1 stand-in"
install_deb "$tmp/velquor_0.1.0.deb" velquor
DEBIAN_FRONTEND=noninteractive dpkg --auto-deconfigure -i "$server_deb" "$app_deb" > "$tmp/upgrade.log" 2>&1 ||
  { cat "$tmp/upgrade.log"; fail "upgrading the single velquor of 0.1 to both packages"; }
for p in "${packages[@]}"; do
  [ "$(dpkg-query -W -f='${Status} ${Version}' $p)" = "install ok installed $(dpkg-deb -f "$app_deb" Version)" ] ||
    fail "$p is not upgraded: $(dpkg-query -W -f='${Status} ${Version}' $p)"
done
[ "$(dpkg-query -S /usr/bin/velquor-server | cut -d: -f1)" = velquor-server ] || fail "velquor-server does not own its program"
[ ! -e /usr/share/velquor/server.ini ] || fail "the 0.1 package's /usr/share/velquor/server.ini stayed"
/usr/bin/velquor-server --help > /dev/null 2>&1 || fail "the upgraded velquor-server does not run"
say "the single velquor of 0.1 upgrades to both packages"
say "passed"
