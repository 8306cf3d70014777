#!/usr/bin/env bash
# Cross-builds Focuvia for 64-bit Windows on Debian 12 and packs a portable folder and an
# NSIS installer into dist/windows.
#
# Everything it needs besides Debian packages (Qt, SQLite, libzip, pugixml, libsodium,
# QtKeychain, GoogleTest for the test programs) is built once from Debian's own source
# packages into ~/.cache/focuvia-windows and reused afterwards.
#
#   bash scripts/build-windows.sh            everything (first run: Qt takes a while)
#   bash scripts/build-windows.sh deps       only the cross-built dependencies
#   bash scripts/build-windows.sh app        the program (and its tests) against them
#   bash scripts/build-windows.sh package    portable folder, installer, signatures
#
# FOCUVIA_WIN_JOBS     parallel jobs (default: half the cores)
# FOCUVIA_SIGN_CERT    Authenticode certificate (PEM or DER) and
# FOCUVIA_SIGN_KEY     its private key: when both are given, the program, the updater and
#                      the installer are signed with osslsigncode.
# FOCUVIA_WIN_DIST     where the package goes (default dist/windows)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
CACHE=${FOCUVIA_WIN_CACHE:-$HOME/.cache/focuvia-windows}
PREFIX=$CACHE/prefix             # the cross-built dependencies (and Qt)
SRC=$CACHE/src                   # unpacked Debian source packages
WORK=$CACHE/build                # their build folders
APPBUILD=${FOCUVIA_WIN_BUILD:-$ROOT/build-windows}
DIST=${FOCUVIA_WIN_DIST:-$ROOT/dist/windows}
JOBS=${FOCUVIA_WIN_JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
TRIPLE=x86_64-w64-mingw32
TOOLCHAIN=$ROOT/cmake/windows/mingw-w64-x86_64.cmake
export FOCUVIA_WIN_PREFIX=$PREFIX
mkdir -p "$CACHE" "$PREFIX" "$SRC" "$WORK"

log() { printf '== %s\n' "$*"; }
stamp() { [[ -f "$WORK/.done-$1" ]]; }
mark() { touch "$WORK/.done-$1"; }

# --- Debian packages ------------------------------------------------------------------
install_packages() {
  local want=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
              mingw-w64-tools libz-mingw-w64-dev wine wine64 fonts-wine nsis osslsigncode dpkg-dev
              cmake ninja-build pkg-config xz-utils autoconf automake libtool
              qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-tools-dev-tools
              xvfb xauth x11-apps imagemagick librsvg2-bin)
  local missing=()
  for p in "${want[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  local sudo=""; [[ $(id -u) -ne 0 ]] && sudo=sudo
  # Debian's NSIS makes 32-bit installers; running one under Wine (scripts/test-windows-installer.sh)
  # needs wine32 from the i386 architecture.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
    missing+=(wine32:i386)
  elif ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"; then
    missing+=(wine32:i386)
  fi
  if ((${#missing[@]})); then
    log "apt: ${missing[*]}"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# --- Debian source packages through a private apt configuration -------------------------
# The machine's own apt configuration has no deb-src lines; this one has them (for the same
# Debian release) and keeps its lists in the cache folder, so nothing system-wide changes.
APTDIR=$CACHE/apt
apt_private() {
  mkdir -p "$APTDIR"/{lists/partial,cache/archives/partial,etc/sources.list.d,etc/preferences.d}
  local mirror=${FOCUVIA_DEBIAN_MIRROR:-http://deb.debian.org/debian}
  local security=${FOCUVIA_DEBIAN_SECURITY:-http://deb.debian.org/debian-security}
  cat > "$APTDIR/etc/sources.list" <<EOF
deb-src $mirror bookworm main
deb-src $mirror bookworm-updates main
deb-src $security bookworm-security main
EOF
  cat > "$APTDIR/apt.conf" <<EOF
Dir::Etc::SourceList "$APTDIR/etc/sources.list";
Dir::Etc::SourceParts "$APTDIR/etc/sources.list.d";
Dir::Etc::Preferences "$APTDIR/etc/preferences";
Dir::Etc::PreferencesParts "$APTDIR/etc/preferences.d";
Dir::State::Lists "$APTDIR/lists";
Dir::Cache "$APTDIR/cache";
APT::Sandbox::User "root";
EOF
  if [[ ! -f "$APTDIR/.updated" ]]; then
    APT_CONFIG=$APTDIR/apt.conf apt-get update -q
    touch "$APTDIR/.updated"
  fi
}

# fetch <source package> <folder glob>: unpacks it once into $SRC and prints its folder.
fetch() {
  local pkg=$1 glob=$2 dir
  dir=$(ls -d "$SRC"/$glob 2>/dev/null | head -1 || true)
  if [[ -z "$dir" ]]; then
    (cd "$SRC" && APT_CONFIG=$APTDIR/apt.conf apt-get source -q "$pkg" >&2) || {
      echo "apt-get source $pkg failed: the mirror did not serve its source files" >&2
      return 1
    }
    dir=$(ls -d "$SRC"/$glob | head -1)
  fi
  printf '%s\n' "$dir"
}

cmake_cross() { # cmake_cross <source> <build> [args...]
  local s=$1 b=$2; shift 2
  cmake -S "$s" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" "$@"
  nice -n 15 cmake --build "$b" -j "$JOBS"
  cmake --install "$b"
}

# --- Qt 6.4.2 (qtbase, qtsvg) ------------------------------------------------------------
build_qtbase() {
  stamp qtbase && return 0
  local s; s=$(fetch qt6-base 'qt6-base-6.4.2*')
  log "qtbase: configure (this is the long part of the first run)"
  rm -rf "$WORK/qtbase"; mkdir -p "$WORK/qtbase"
  (cd "$WORK/qtbase" && "$s/configure" -prefix "$PREFIX" -release -shared \
      -xplatform win32-g++ -qt-host-path /usr \
      -nomake examples -nomake tests -no-dbus -no-feature-sql \
      -no-feature-tabletevent -schannel -no-openssl \
      -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-harfbuzz -qt-freetype \
      -- -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
         -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
         -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF)
  log "qtbase: build with $JOBS jobs"
  nice -n 15 cmake --build "$WORK/qtbase" --parallel "$JOBS"
  cmake --install "$WORK/qtbase"
  mark qtbase
}

build_qtsvg() {
  stamp qtsvg && return 0
  local s; s=$(fetch qt6-svg 'qt6-svg-6.4.2*') || return 1
  rm -rf "$WORK/qtsvg"
  "$PREFIX/bin/qt-cmake" -S "$s" -B "$WORK/qtsvg" -G Ninja \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX"
  nice -n 15 cmake --build "$WORK/qtsvg" -j "$JOBS"
  cmake --install "$WORK/qtsvg"
  mark qtsvg
}

# --- the other libraries -----------------------------------------------------------------
build_sqlite() {
  stamp sqlite && return 0
  local s; s=$(fetch sqlite3 'sqlite3-3.*')
  rm -rf "$WORK/sqlite"; mkdir -p "$WORK/sqlite"
  # The amalgamation is made on the host, then compiled for Windows as one DLL.
  (cd "$WORK/sqlite" && "$s/configure" >/dev/null && make -s sqlite3.c sqlite3.h)
  local cc=$TRIPLE-gcc-posix flags=(-O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS5
        -DSQLITE_ENABLE_JSON1 -DSQLITE_WIN64 -DSQLITE_API=__declspec\(dllexport\))
  (cd "$WORK/sqlite" && $cc "${flags[@]}" -shared -o libsqlite3-0.dll sqlite3.c \
      -Wl,--out-implib,libsqlite3.dll.a)
  mkdir -p "$PREFIX"/{bin,lib/pkgconfig,include}
  cp "$WORK/sqlite/libsqlite3-0.dll" "$PREFIX/bin/"
  cp "$WORK/sqlite/libsqlite3.dll.a" "$PREFIX/lib/"
  cp "$WORK/sqlite/sqlite3.h" "$s/src/sqlite3ext.h" "$PREFIX/include/" 2>/dev/null \
    || cp "$WORK/sqlite/sqlite3.h" "$PREFIX/include/"
  write_pc sqlite3 "SQLite" 3.40.1 "-lsqlite3"
  mark sqlite
}

write_pc() { # write_pc <name> <description> <version> <libs>
  cat > "$PREFIX/lib/pkgconfig/$1.pc" <<EOF
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: $1
Description: $2
Version: $3
Libs: -L\${libdir} $4
Cflags: -I\${includedir}
EOF
}

build_libsodium() {
  stamp libsodium && return 0
  local s; s=$(fetch libsodium 'libsodium-1.*')
  rm -rf "$WORK/libsodium"; mkdir -p "$WORK/libsodium"
  # Debian's source of libsodium carries no generated configure script.
  [[ -x "$s/configure" ]] || (cd "$s" && autoreconf -fi >/dev/null 2>&1)
  (cd "$WORK/libsodium" && "$s/configure" --host=$TRIPLE --prefix="$PREFIX" \
      --disable-static --enable-shared CC=$TRIPLE-gcc-posix >/dev/null \
   && nice -n 15 make -s -j "$JOBS" && make -s install)
  mark libsodium
}

build_pugixml() {
  stamp pugixml && return 0
  local s; s=$(fetch pugixml 'pugixml-1.*')
  cmake_cross "$s" "$WORK/pugixml" -DBUILD_SHARED_LIBS=ON -DPUGIXML_BUILD_TESTS=OFF
  mark pugixml
}

build_libzip() {
  stamp libzip && return 0
  local s; s=$(fetch libzip 'libzip-1.*')
  cmake_cross "$s" "$WORK/libzip" -DBUILD_SHARED_LIBS=ON -DBUILD_TOOLS=OFF \
    -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF
  mark libzip
}

build_qtkeychain() {
  stamp qtkeychain && return 0
  local s; s=$(fetch qtkeychain 'qtkeychain-0.*') || return 1
  cmake_cross "$s" "$WORK/qtkeychain" -DBUILD_WITH_QT6=ON -DBUILD_TRANSLATIONS=OFF \
    -DBUILD_TEST_APPLICATION=OFF -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DCMAKE_PREFIX_PATH="$PREFIX"
  mark qtkeychain
}

build_googletest() {
  stamp googletest && return 0
  local s; s=$(fetch googletest 'googletest-1.*')
  cmake_cross "$s" "$WORK/googletest" -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=OFF
  mark googletest
}

# A dependency that cannot be fetched or built is reported, and the rest goes on; the
# program's CMake then says which feature is missing.
FAILED=()
# Each step runs as a background job so that errexit holds inside it (bash ignores it in
# a function called as an if condition).
try() {
  local n=$1; shift
  ( "$@" ) &
  if ! wait $!; then FAILED+=("$n"); log "FAILED: $n"; fi
}

deps() {
  install_packages
  apt_private
  build_qtbase
  try qtsvg build_qtsvg
  try sqlite build_sqlite
  try libsodium build_libsodium
  try pugixml build_pugixml
  try libzip build_libzip
  try qtkeychain build_qtkeychain
  try googletest build_googletest
  if ((${#FAILED[@]})); then log "dependencies not built: ${FAILED[*]}"; fi
}

# --- the program ---------------------------------------------------------------------------
VERSION=$(sed -n 's/^project(Focuvia VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
HOSTBUILD=$ROOT/build-windows-host

# pdfgen renders the embedded PDFs during the build and must run here: a host build of it.
# The same host build gives the Linux focuvia-tool that the byte-identity check compares.
host_tools() {
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  cmake -S "$ROOT" -B "$HOSTBUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFOCUVIA_TESTS=OFF -DFOCUVIA_BENCH=OFF "${launcher[@]}" >/dev/null
  nice -n 15 cmake --build "$HOSTBUILD" -j "$JOBS" --target pdfgen focuvia-tool
}

icon() {
  mkdir -p "$APPBUILD/windows"
  local ico=$APPBUILD/windows/focuvia.ico
  if [[ ! -s "$ico" ]]; then
    local sizes=(256 64 48 32 16) pngs=() n
    for n in "${sizes[@]}"; do
      rsvg-convert -w "$n" -h "$n" "$ROOT/resources/files/icons/focuvia.svg" -o "$APPBUILD/windows/focuvia-$n.png"
      pngs+=("$APPBUILD/windows/focuvia-$n.png")
    done
    convert "${pngs[@]}" "$ico"
  fi
  printf '%s\n' "$ico"
}

app() {
  host_tools
  local ico; ico=$(icon)
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  # Only our prefix for pkg-config: the host's .pc files describe Linux libraries.
  PKG_CONFIG_LIBDIR=$PREFIX/lib/pkgconfig PKG_CONFIG_PATH= \
  cmake -S "$ROOT" -B "$APPBUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$PREFIX" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DFOCUVIA_HOST_PDFGEN="$HOSTBUILD/tools/pdfgen/pdfgen" -DFOCUVIA_WINDOWS_ICON="$ico" \
    -DFOCUVIA_BENCH=OFF -DFOCUVIA_TESTS="${FOCUVIA_WIN_TESTS:-ON}" "${launcher[@]}"
  nice -n 15 cmake --build "$APPBUILD" -j "$JOBS"
}

# --- portable folder ---------------------------------------------------------------------
# No windeployqt for this cross build: the DLLs each program needs are found by walking
# their import tables, and the Qt plugins are copied by name.
DLL_DIRS=("$PREFIX/bin" "$PREFIX/lib" /usr/$TRIPLE/lib /usr/lib/gcc/$TRIPLE/12-posix)
find_dll() {
  local d
  for d in "${DLL_DIRS[@]}"; do
    [[ -f "$d/$1" ]] && { printf '%s\n' "$d/$1"; return 0; }
  done
  return 1
}
copy_dlls() { # copy_dlls <folder> <exe-or-dll>...: copies what they import, recursively
  local dest=$1; shift
  local queue=("$@") f name path
  while ((${#queue[@]})); do
    f=${queue[0]}; queue=("${queue[@]:1}")
    while read -r name; do
      [[ -f "$dest/$name" ]] && continue
      if path=$(find_dll "$name"); then
        cp "$path" "$dest/"
        queue+=("$dest/$name")
      fi  # else a system DLL (KERNEL32, USER32, msvcrt...)
    done < <($TRIPLE-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p')
  done
}

portable_into() { # portable_into <folder> <programs...>
  local dest=$1; shift
  mkdir -p "$dest"/{platforms,styles,tls,imageformats}
  cp "$@" "$dest/"
  cp "$PREFIX/plugins/platforms/qwindows.dll" "$PREFIX/plugins/platforms/qoffscreen.dll" "$dest/platforms/"
  cp "$PREFIX"/plugins/styles/*.dll "$dest/styles/"
  cp "$PREFIX"/plugins/tls/qschannelbackend.dll "$PREFIX"/plugins/tls/qcertonlybackend.dll "$dest/tls/" 2>/dev/null \
    || cp "$PREFIX"/plugins/tls/*.dll "$dest/tls/"
  cp "$PREFIX"/plugins/imageformats/*.dll "$dest/imageformats/" 2>/dev/null || true
  local binaries=("$dest"/*.exe "$dest"/platforms/*.dll "$dest"/styles/*.dll "$dest"/tls/*.dll)
  compgen -G "$dest/imageformats/*.dll" >/dev/null && binaries+=("$dest"/imageformats/*.dll)
  copy_dlls "$dest" "${binaries[@]}"
}

sign() { # sign <file>: Authenticode, when a certificate is given
  if [[ -n "${FOCUVIA_SIGN_CERT:-}" && -n "${FOCUVIA_SIGN_KEY:-}" ]]; then
    osslsigncode sign -certs "$FOCUVIA_SIGN_CERT" -key "$FOCUVIA_SIGN_KEY" -h sha256 \
      -n "Focuvia" -t http://timestamp.digicert.com -in "$1" -out "$1.signed" \
      || osslsigncode sign -certs "$FOCUVIA_SIGN_CERT" -key "$FOCUVIA_SIGN_KEY" -h sha256 \
           -n "Focuvia" -in "$1" -out "$1.signed"
    mv "$1.signed" "$1"
  fi
}

package() {
  local portable=$DIST/Focuvia-$VERSION
  rm -rf "$portable"; mkdir -p "$DIST"
  local programs=("$APPBUILD/focuvia.exe")
  [[ -f "$APPBUILD/focuvia-updater.exe" ]] && programs+=("$APPBUILD/focuvia-updater.exe")
  [[ -f "$APPBUILD/tools/focuvia-tool.exe" ]] && programs+=("$APPBUILD/tools/focuvia-tool.exe")
  local u; u=$(find "$APPBUILD/tools/updater" -maxdepth 1 -name '*.exe' 2>/dev/null | head -1)
  [[ -n "$u" ]] && programs+=("$u")
  portable_into "$portable" "${programs[@]}"
  for f in "$portable"/*.exe; do sign "$f"; done
  log "portable folder: $portable ($(du -sh "$portable" | cut -f1))"
  if command -v makensis >/dev/null; then
    local setup=$DIST/Focuvia-$VERSION-setup.exe
    makensis -V2 -DVERSION="$VERSION" -DPORTABLE="$portable" -DOUTFILE="$setup" \
      -DICON="$(icon)" "$ROOT/installer/windows/focuvia.nsi"
    sign "$setup"
    log "installer: $setup"
  fi
  if [[ -z "${FOCUVIA_SIGN_CERT:-}" || -z "${FOCUVIA_SIGN_KEY:-}" ]]; then
    log "UNSIGNED: no FOCUVIA_SIGN_CERT / FOCUVIA_SIGN_KEY given; SmartScreen will warn before the first start"
  fi
}

stage=${1:-all}
case $stage in
  deps) deps ;;
  qtbase) install_packages; apt_private; build_qtbase ;;
  libs) install_packages; apt_private; for n in sqlite libsodium pugixml libzip googletest; do try $n build_$n; done
        ((${#FAILED[@]} == 0)) || { log "not built: ${FAILED[*]}"; exit 1; } ;;
  app) app ;;
  package) package ;;
  all) deps; app; package ;;
  *) echo "unknown stage: $stage (deps, app, package, all)" >&2; exit 2 ;;
esac
