#!/usr/bin/env bash
# Measures whether a lock taken under Wine (LockFileEx, as the Windows build takes them)
# is seen by a Linux process using open-file-description locks (as the Linux build does)
# on the same file, at the table engine's data byte. Prints one line per case.
set -uo pipefail
cd "$(dirname "$0")/.."
CACHE=${FOCUVIA_WIN_CACHE:-$HOME/.cache/focuvia-windows}
export WINEPREFIX=${FOCUVIA_WINEPREFIX:-$CACHE/wine} WINEDEBUG=-all
# The 64-bit probe runs with Wine's 64-bit loader ("wine" is the 32-bit one once wine32 is in).
export WINE64=wine
[[ -x /usr/lib/wine/wine64 ]] && WINE64=/usr/lib/wine/wine64
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
x86_64-w64-mingw32-gcc-posix -municode -O2 -o "$tmp/probe.exe" scripts/wine-lock-probe.c
: > "$tmp/T.DBF"
linux_sees() { # linux_sees <kind wanted: r|w>: 1 when the Linux OFD lock is refused
  python3 - "$tmp/T.DBF" "$1" <<'PY'
import fcntl, os, struct, sys
F_OFD_SETLK = 37
fd = os.open(sys.argv[1], os.O_RDWR)
kind = fcntl.F_RDLCK if sys.argv[2] == "r" else fcntl.F_WRLCK
lk = struct.pack("hhqqi", kind, 0, (1 << 40) + 1, 1, 0)
try:
    fcntl.fcntl(fd, F_OFD_SETLK, lk); print(0)
except OSError:
    print(1)
PY
}
for held in s x; do
  "$WINE64" "$tmp/probe.exe" 'Z:'"${tmp//\//\\}"'\T.DBF' $held 5000 > "$tmp/out" &
  pid=$!
  for _ in $(seq 50); do grep -q locked "$tmp/out" 2>/dev/null && break; sleep 0.2; done
  r=$(linux_sees r); w=$(linux_sees w)
  wait $pid
  kind=$([[ $held == x ]] && echo exclusive || echo shared)
  echo "Wine holds $kind: Linux shared lock refused=$r, Linux exclusive lock refused=$w"
done
# The other way: a Linux process holds the byte, the Wine program tries LockFileEx.
for held in r w; do
  python3 - "$tmp/T.DBF" "$held" "$tmp/probe.exe" 'Z:'"${tmp//\//\\}"'\T.DBF' <<'PY'
import fcntl, os, struct, subprocess, sys
F_OFD_SETLK = 37
fd = os.open(sys.argv[1], os.O_RDWR)
kind = fcntl.F_RDLCK if sys.argv[2] == "r" else fcntl.F_WRLCK
fcntl.fcntl(fd, F_OFD_SETLK, struct.pack("hhqqi", kind, 0, (1 << 40) + 1, 1, 0))
res = {}
for want in ("s", "x"):
    res[want] = int(subprocess.run([os.environ["WINE64"], sys.argv[3], sys.argv[4], want, "0"], capture_output=True).returncode == 4)
name = "shared" if sys.argv[2] == "r" else "exclusive"
print(f"Linux holds {name}: Wine shared lock refused={res['s']}, Wine exclusive lock refused={res['x']}")
PY
done
