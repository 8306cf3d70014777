#!/usr/bin/env bash
# The signing path of scripts/build-windows.sh: a throwaway self-signed code-signing
# certificate made here with openssl signs the package (program, tool, updater and
# installer, into a folder of its own), and osslsigncode verifies every signature against
# that certificate; a signed file changed afterwards must fail. The office's real
# certificate is bought from a certification authority; this only proves the path.
# Needs scripts/build-windows.sh app first.
#
#   bash scripts/test-windows-signing.sh
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
VERSION=$(sed -n 's/^project(Focuvia VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
TMP=$(mktemp -d /tmp/focuvia-signing.XXXXXX)
failures=0
check() { # check <what> <command...>
  local what=$1; shift
  if "$@" > "$TMP/last.txt" 2>&1; then echo "   ok: $what"; else echo "   FAILED: $what"; sed 's/^/      /' "$TMP/last.txt" | tail -5; failures=$((failures + 1)); fi
}

echo "== a throwaway code-signing certificate"
openssl req -x509 -newkey rsa:3072 -sha256 -days 2 -nodes -subj "/CN=Focuvia test signing/O=Focuvia" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
  -keyout "$TMP/key.pem" -out "$TMP/cert.pem" >/dev/null 2>&1
check "made with openssl" test -s "$TMP/cert.pem" -a -s "$TMP/key.pem"

echo "== the package, signed"
FOCUVIA_SIGN_CERT=$TMP/cert.pem FOCUVIA_SIGN_KEY=$TMP/key.pem FOCUVIA_WIN_DIST=$TMP/dist \
  bash scripts/build-windows.sh package > "$TMP/package.txt" 2>&1; rc=$?
check "scripts/build-windows.sh package ended with 0 (got $rc)" test "$rc" -eq 0
check "it does not say UNSIGNED" bash -c "! grep -q UNSIGNED '$TMP/package.txt'"
portable=$TMP/dist/Focuvia-$VERSION
for f in "$portable/focuvia.exe" "$portable/focuvia-tool.exe" "$portable/focuvia-updater.exe" \
         "$TMP/dist/Focuvia-$VERSION-setup.exe"; do
  check "$(basename "$f"): signature verifies" osslsigncode verify -CAfile "$TMP/cert.pem" -in "$f"
  check "$(basename "$f"): signed by the certificate given" \
    bash -c "osslsigncode verify -CAfile '$TMP/cert.pem' -in '$f' | grep -q 'Focuvia test signing'"
done

echo "== a signed file changed afterwards does not verify"
cp "$portable/focuvia.exe" "$TMP/changed.exe"
# One byte of the program's code, inverted.
python3 -c 'import sys; f = open(sys.argv[1], "r+b"); f.seek(0x1000); b = f.read(1); f.seek(0x1000); f.write(bytes([b[0] ^ 0xFF]))' "$TMP/changed.exe"
check "changed focuvia.exe is refused" bash -c "! osslsigncode verify -CAfile '$TMP/cert.pem' -in '$TMP/changed.exe'"
echo "== an unsigned file does not verify"
check "the unsigned build's focuvia.exe is refused" \
  bash -c "! osslsigncode verify -CAfile '$TMP/cert.pem' -in '$ROOT/build-windows/focuvia.exe'"

if ((failures == 0)); then rm -rf "$TMP"; else echo "   (left for a look: $TMP)"; fi
echo "== signing checks: $failures failed"
((failures == 0))
