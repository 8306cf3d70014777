#!/usr/bin/env bash
# The workstation tests of test_scale with their data folder on a network share: a private
# Samba server on 127.0.0.1 (its own configuration, state and password in a temporary
# folder; nothing system-wide is changed) and smbnetfs, a FUSE client, mounting it. The
# script first probes what the mount does (scripts/share-probe.py), then runs
# Workstations.* with FOCUVIA_SCALE_DIR on the mount, tears everything down and prints the
# result. Not part of CI: it needs root (FUSE and port 445, which smbnetfs cannot change).
#
#   scripts/soak-share.sh [BUILD]          (BUILD defaults to build)
#   FOCUVIA_SOAK_OPS=3000 scripts/soak-share.sh     the long soak over the share
#   FOCUVIA_SHARE_KIND=sshfs                        an SFTP share instead (a private sshd on
#                                                   127.0.0.1:${FOCUVIA_SHARE_SSH_PORT:-2222}, sshfs)
#   FOCUVIA_SHARE_FILTER='Workstations.SixAtOnce*'  another gtest filter
#   FOCUVIA_SHARE_KEEP=1                            keep the temporary folder afterwards
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" 2>/dev/null && pwd || true)"
FILTER="${FOCUVIA_SHARE_FILTER:-Workstations.*}"
KIND="${FOCUVIA_SHARE_KIND:-smb}"
SSH_PORT="${FOCUVIA_SHARE_SSH_PORT:-2222}"
PY=/usr/bin/python3

if [[ -z "$BUILD" || ! -f "$BUILD/CMakeCache.txt" ]]; then
  echo "No configured build folder: ${1:-$ROOT/build} (cmake -S $ROOT -B <folder> -G Ninja first)." >&2
  exit 2
fi
if [[ "$KIND" != smb && "$KIND" != sshfs ]]; then
  echo "FOCUVIA_SHARE_KIND is smb or sshfs." >&2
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
if ! built="$(cmake --build "$BUILD" --target test_scale focuvia-tool 2>&1)"; then
  echo "$built" | tail -40 >&2
  exit 1
fi

PORT=$([[ "$KIND" == smb ]] && echo 445 || echo "$SSH_PORT")
if (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; then
  echo "Port $PORT on 127.0.0.1 is already in use; stop that server first." >&2
  exit 2
fi

WORK="$(mktemp -d /tmp/focuvia-share.XXXXXX)"
SHARE_DIR="$WORK/export"
MNT="$WORK/mnt"
MNT2="$WORK/mnt2"
mkdir -p "$SHARE_DIR" "$MNT" "$MNT2" "$WORK"/{private,lock,state,cache,pid,ncalrpc,log,home/.smb}
SERVER_PID="" FUSE_PIDS=() MADE_RUN_SSHD=0

teardown() {
  set +e
  for m in "$MNT" "$MNT2"; do
    mountpoint -q "$m" && { fusermount3 -u "$m" 2>/dev/null || fusermount3 -uz "$m"; }
  done
  for p in "${FUSE_PIDS[@]}"; do kill "$p" 2>/dev/null; done
  if [[ -n "$SERVER_PID" ]]; then
    children="$(pgrep -P "$SERVER_PID")"
    kill "$SERVER_PID" 2>/dev/null
    sleep 1
    for c in $children; do kill "$c" 2>/dev/null; done
  fi
  ((MADE_RUN_SSHD)) && rmdir /run/sshd 2>/dev/null
  if [[ "${FOCUVIA_SHARE_KEEP:-0}" == 1 ]]; then
    echo "Kept: $WORK"
  else
    rm -rf "$WORK"
  fi
}
trap teardown EXIT

# Samba: a password of this run only, for the one user of the share; it stays in the
# temporary folder (mode 600) and goes with it.
# shellcheck source=loopback-smb.sh
source "$(dirname "$0")/loopback-smb.sh"
start_smb() {
write_smb_configs

# In a process group of its own: smbd signals its whole group when it stops.
setsid smbd -F --no-process-group -s "$WORK/smb.conf" >"$WORK/log/server.out" 2>&1 &
SERVER_PID=$!
wait_port || return 1
for m in "$MNT" "$MNT2"; do
  HOME="$WORK/home" smbnetfs "$m" -f >"$WORK/log/$(basename "$m").out" 2>&1 &
  FUSE_PIDS+=($!)
done
SHARED="$MNT/127.0.0.1/focuvia"
SHARED2="$MNT2/127.0.0.1/focuvia"
LABEL="//127.0.0.1/focuvia through smbnetfs"
}

# SFTP: a private sshd on 127.0.0.1 with keys of this run only, mounted through sshfs.
start_sshfs() {
ssh-keygen -q -t ed25519 -N '' -f "$WORK/private/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$WORK/private/user_key"
cp "$WORK/private/user_key.pub" "$WORK/private/authorized_keys"
cat >"$WORK/sshd_config" <<EOF
Port $SSH_PORT
ListenAddress 127.0.0.1
HostKey $WORK/private/host_key
PidFile $WORK/pid/sshd.pid
AuthorizedKeysFile $WORK/private/authorized_keys
AllowUsers $(id -un)
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
Subsystem sftp internal-sftp
EOF
if [[ ! -d /run/sshd ]]; then mkdir -p /run/sshd && MADE_RUN_SSHD=1; fi
setsid /usr/sbin/sshd -D -e -f "$WORK/sshd_config" >"$WORK/log/server.out" 2>&1 &
SERVER_PID=$!
wait_port || return 1
for m in "$MNT" "$MNT2"; do
  sshfs -p "$SSH_PORT" -o "IdentityFile=$WORK/private/user_key,BatchMode=yes,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null" \
    "$(id -un)@127.0.0.1:$SHARE_DIR" "$m" >"$WORK/log/$(basename "$m").out" 2>&1 || return 1
done
SHARED="$MNT"
SHARED2="$MNT2"
LABEL="sftp://127.0.0.1:$SSH_PORT$SHARE_DIR through sshfs"
}

wait_port() {
  for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && return 0
    sleep 0.2
  done
  echo "The $KIND server did not start:" >&2
  tail -20 "$WORK/log/server.out" >&2
  return 1
}

"start_$KIND" || exit 1
for _ in $(seq 50); do
  ls "$SHARED" >/dev/null 2>&1 && ls "$SHARED2" >/dev/null 2>&1 && break
  sleep 0.2
done
if ! ls "$SHARED" >/dev/null 2>&1; then
  echo "The share could not be mounted:" >&2
  tail -20 "$WORK"/log/*.out >&2 || true
  exit 1
fi
echo "Share $LABEL mounted at $MNT (and $MNT2)."

echo "--- What the mount does (a second mount and the server's folder stand for other workstations)"
probe=0
"$PY" "$ROOT/scripts/share-probe.py" "$SHARED" "$SHARED2" "$SHARE_DIR" || probe=$?

echo "--- test_scale --gtest_filter='$FILTER' (FOCUVIA_SOAK_OPS=${FOCUVIA_SOAK_OPS:-25}) on the share"
start=$(date +%s)
result=0
FOCUVIA_SCALE_DIR="$SHARED" FOCUVIA_TOOL="$BUILD/tools/focuvia-tool" QT_QPA_PLATFORM=offscreen \
  "$BUILD/tests/test_scale" --gtest_filter="$FILTER" || result=$?
echo "--- $(( $(date +%s) - start )) s; probe $([[ $probe == 0 ]] && echo sound || echo FAILED);" \
  "workstation tests $([[ $result == 0 ]] && echo PASSED || echo FAILED)"
exit $(( result != 0 ? result : probe ))
