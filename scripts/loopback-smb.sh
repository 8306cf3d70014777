# A loopback Samba share for the share scenarios: writes the server's configuration (one
# share, $SHARE_DIR, for the current user) and the client's (libsmbclient and smbnetfs, under
# $WORK/home) into $WORK, with a password of this run only (mode 600, gone with $WORK).
# Sets USER_NAME and PASSWORD. Sourced by scripts/soak-share.sh and bench/share-scenario.sh.
write_smb_configs() {
USER_NAME="$(id -un)"
PASSWORD="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
cat >"$WORK/smb.conf" <<EOF
[global]
  server role = standalone server
  workgroup = FOCUVIA
  netbios name = FOCUVIATEST
  interfaces = 127.0.0.1
  bind interfaces only = yes
  smb ports = 445
  disable netbios = yes
  server min protocol = SMB2_10
  private dir = $WORK/private
  binddns dir = $WORK/private/bind-dns
  lock directory = $WORK/lock
  state directory = $WORK/state
  cache directory = $WORK/cache
  pid directory = $WORK/pid
  ncalrpc dir = $WORK/ncalrpc
  log file = $WORK/log/smbd.log
  passdb backend = tdbsam:$WORK/private/passdb.tdb
  load printers = no
  printcap name = /dev/null
  disable spoolss = yes
[focuvia]
  path = $SHARE_DIR
  read only = no
  valid users = $USER_NAME
EOF
printf '%s\n%s\n' "$PASSWORD" "$PASSWORD" | smbpasswd -c "$WORK/smb.conf" -s -a "$USER_NAME" >/dev/null
cat >"$WORK/home/.smb/smb.conf" <<EOF
[global]
  workgroup = FOCUVIA
  client min protocol = SMB2_10
  name resolve order = host
EOF
umask 077
cat >"$WORK/home/.smb/smbnetfs.conf" <<EOF
smb_query_browsers "false"
log_file "$WORK/log/smbnetfs.log"
auth "127.0.0.1" "$USER_NAME" "$PASSWORD"
EOF
umask 022
}
