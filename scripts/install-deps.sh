#!/usr/bin/env bash
# Installs the Debian packages Focuvia needs to build, run and test, only those missing.
# Safe to run again: it does nothing when everything is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-l10n-tools qt6-translations-l10n
  libsqlite3-dev zlib1g-dev libzip-dev libpugixml-dev libsodium-dev
  qtkeychain-qt6-dev
  openssl
  libgtest-dev libgmock-dev libbenchmark-dev libxlsxwriter-dev
  python3 python3-openpyxl python3-dbfread gdal-bin
  xvfb xauth fonts-dejavu-core
)
# Only with --test: tools the interop tests use to prove our files open elsewhere.
if [[ "${1:-}" == "--test" ]]; then
  PACKAGES+=(libreoffice-writer-nogui libreoffice-calc-nogui poppler-utils)
fi
# Only with --share: private Samba and SSH servers and their FUSE clients for the
# loopback-share soak (scripts/soak-share.sh).
if [[ "${1:-}" == "--share" ]]; then
  PACKAGES+=(samba smbnetfs fuse3 openssh-server sshfs)
fi
# Only with --soak: the CPU load beside the repeated suite (scripts/soak-suite.sh).
if [[ "${1:-}" == "--soak" ]]; then
  PACKAGES+=(stress-ng)
fi
# Only with --fuzz: clang and its libFuzzer runtime (FOCUVIA_LIBFUZZER=1 scripts/fuzz.sh).
if [[ "${1:-}" == "--fuzz" ]]; then
  PACKAGES+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
