#!/usr/bin/env bash
# The month-end scenario at the size of most offices: 2,000 applications a month over 24
# months, focuvia-bench on 2 cores (taskset -c 0,1) with the data folder on a loopback
# Samba share (the program folder stays on the local disk, its Data a link to the share)
# mounted through smbnetfs, as scripts/soak-share.sh makes it: a private smbd on
# 127.0.0.1 (configuration, state and the password of this run in a temporary folder),
# the FUSE client pinned to the same two cores as the program. The town is generated on the local disk once (kept in FOCUVIA_SHARE_TOWN) and its data
# folder copied onto the share before each run. Prints focuvia-bench's table, then whether
# every operation but the backup and the restore stayed under 1 s and the start on the
# packing day under 3 s (exit 1 when one did not).
# The reference column (tar | pigz -9, pigz -dc | tar x) needs pigz, which is optional
# (apt-get install pigz); without it the column stays empty. Needs root (port 445 and
# FUSE); not part of CI.
#
#   bench/share-scenario.sh [BUILD]      (BUILD defaults to build)
#   FOCUVIA_SHARE_APPS=2000 FOCUVIA_SHARE_MONTHS=24 FOCUVIA_SHARE_RUNS=3 FOCUVIA_SHARE_CORES=0,1
#   FOCUVIA_SHARE_TOWN=/tmp/focuvia-share-town      where the local town is kept
#   FOCUVIA_SHARE_HOLD=600                          mount and copy only, then hold the share
#                                                   that long (to look at one operation)
#   FOCUVIA_SHARE_FUSE_OPTS=big_writes              mount options for smbnetfs (-o); without
#                                                   big_writes FUSE writes 4 KiB per request
#                                                   (about 10 MB/s here), so a table written
#                                                   anew costs seconds
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" 2>/dev/null && pwd || true)"
APPS="${FOCUVIA_SHARE_APPS:-2000}"
MONTHS="${FOCUVIA_SHARE_MONTHS:-24}"
RUNS="${FOCUVIA_SHARE_RUNS:-3}"
CORES="${FOCUVIA_SHARE_CORES:-0,1}"
TOWN="${FOCUVIA_SHARE_TOWN:-/tmp/focuvia-share-town-$APPS-$MONTHS}"
BENCH="$BUILD/bench/focuvia-bench/focuvia-bench"

if [[ -z "$BUILD" || ! -x "$BENCH" ]]; then
  echo "No focuvia-bench in ${1:-$ROOT/build} (cmake --build <folder> --target focuvia-bench first)." >&2
  exit 2
fi
if [[ $(id -u) -ne 0 ]]; then
  echo "The loopback share needs root (a server on port 445 and a FUSE mount)." >&2
  exit 2
fi
if [[ ! -c /dev/fuse ]]; then
  echo "No /dev/fuse: FUSE mounts are not possible here." >&2
  exit 2
fi
"$ROOT/scripts/install-deps.sh" --share
if (exec 3<>/dev/tcp/127.0.0.1/445) 2>/dev/null; then
  echo "Port 445 on 127.0.0.1 is already in use; stop that server first." >&2
  exit 2
fi

# The town, made once on the local disk (focuvia-bench keeps a town it made before).
if [[ ! -f "$TOWN/made.txt" ]]; then
  "$BENCH" --applications "$APPS" --months "$MONTHS" --out "$TOWN" --runs 1 --only "Pornire (pasii" >/dev/null
fi

WORK="$(mktemp -d /tmp/focuvia-share-scenario.XXXXXX)"
SHARE_DIR="$WORK/export"
MNT="$WORK/mnt"
mkdir -p "$SHARE_DIR" "$MNT" "$WORK"/{private,lock,state,cache,pid,ncalrpc,log,home/.smb}
SERVER_PID="" FUSE_PID=""

teardown() {
  set +e
  mountpoint -q "$MNT" && { fusermount3 -u "$MNT" 2>/dev/null || fusermount3 -uz "$MNT"; }
  [[ -n "$FUSE_PID" ]] && kill "$FUSE_PID" 2>/dev/null
  if [[ -n "$SERVER_PID" ]]; then
    children="$(pgrep -P "$SERVER_PID")"
    kill "$SERVER_PID" 2>/dev/null
    sleep 1
    for c in $children; do kill "$c" 2>/dev/null; done
  fi
  rm -rf "$WORK"
}
trap teardown EXIT
# shellcheck source=../scripts/loopback-smb.sh
source "$(dirname "$0")/../scripts/loopback-smb.sh"

write_smb_configs

setsid smbd -F --no-process-group -s "$WORK/smb.conf" >"$WORK/log/server.out" 2>&1 &
SERVER_PID=$!
for _ in $(seq 50); do
  (exec 3<>/dev/tcp/127.0.0.1/445) 2>/dev/null && break
  sleep 0.2
done
# The client runs on the workstation's two cores, as the program does.
FUSE_OPTS=()
[[ -n "${FOCUVIA_SHARE_FUSE_OPTS:-}" ]] && FUSE_OPTS=(-o "$FOCUVIA_SHARE_FUSE_OPTS")
HOME="$WORK/home" taskset -c "$CORES" smbnetfs "$MNT" -f "${FUSE_OPTS[@]}" >"$WORK/log/mnt.out" 2>&1 &
FUSE_PID=$!
SHARED="$MNT/127.0.0.1/focuvia"
for _ in $(seq 50); do
  ls "$SHARED" >/dev/null 2>&1 && break
  sleep 0.2
done
if ! ls "$SHARED" >/dev/null 2>&1; then
  echo "The share could not be mounted:" >&2
  tail -20 "$WORK"/log/*.out >&2 || true
  exit 1
fi

# As in an office: the program folder (Temp, DataBAK, the per-machine settings) on the
# workstation's disk, only the data folder on the share.
echo "Copying the data folder ($(du -sh "$TOWN/prog/Data" | cut -f1)) onto //127.0.0.1/focuvia ..." >&2
cp -r "$TOWN/prog/Data" "$SHARED/Data"
LOCAL="$WORK/local"
ON_SHARE="$LOCAL"
mkdir -p "$LOCAL/prog"
cp -r "$TOWN/etc" "$TOWN/home" "$TOWN/share" "$TOWN/made.txt" "$TOWN/native.sqlite" "$LOCAL/" 2>/dev/null || true
find "$TOWN/prog" -maxdepth 1 -type f -exec cp {} "$LOCAL/prog/" \;
ln -s "$SHARED/Data" "$LOCAL/prog/Data"

if [[ -n "${FOCUVIA_SHARE_HOLD:-}" ]]; then
  echo "Holding the share at $ON_SHARE for $FOCUVIA_SHARE_HOLD s" >&2
  sleep "$FOCUVIA_SHARE_HOLD"
  exit 0
fi
echo "focuvia-bench --applications $APPS --months $MONTHS --runs $RUNS on cores $CORES, data folder on the share" >&2
TABLE="$WORK/table.md"
taskset -c "$CORES" "$BENCH" --applications "$APPS" --months "$MONTHS" --runs "$RUNS" --out "$ON_SHARE" >"$TABLE"
cat "$TABLE"

# Every operation under 1 s but the backup and the restore; the start on the packing day
# under 3 s.
echo
awk -F'|' '
  /^\| / && $2 !~ /Operation/ && $2 !~ /---/ {
    name = $2; gsub(/^ +| +$/, "", name); ms = $4 + 0
    if (name ~ /^Salvare/ || name ~ /^Restaurare/) { limit = 0 }
    else if (name ~ /impachetarii/) { limit = 3000 }
    else { limit = 1000 }
    if (limit == 0) { printf "  %-34s %9.1f ms  (no limit)\n", name, ms; next }
    verdict = ms < limit ? "under" : "OVER"
    if (ms >= limit) over++
    printf "  %-34s %9.1f ms  %s %d ms\n", name, ms, verdict, limit
  }
  END { if (over) { print "  " over " over the limit"; exit 1 } else print "  all within the limits" }
' "$TABLE"
