#!/usr/bin/env bash
# Renders every printed output of the fixture town hall (tests/printouts/town_hall.py)
# through LibreOffice and pdftoppm and puts the contact sheets and page counts here.
#   bash docs/printouts/make.sh [BUILD_DIR]
# Needs soffice, pdftoppm and ImageMagick's montage.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$root/tests/printouts/check_printouts.py" "$build/tools/focuvia-tool" "$work/run" \
  --render "$work/png" --pages "$here/pages.txt"
cd "$work/png"
# One tile per page, named by its output; workbooks and documents on two sheets.
label() {
  local f="${1#[0-9][0-9]_}"
  f="${f%.png}"
  for p in ajpis_ELECTRICA_AJPIS_ bacau_ELECTRICA_AJPIS_ furnizori_ELECTRICA_FURNIZORI_ eon_EON_ELECTRICA_RAPORT_ \
           trezorerie_Electrica_Trezorerie_ dispozitii_ formulare_ liste_; do f="${f#"$p"}"; done
  echo "${f:0:34}"
}
sheet() {
  local out="$1"; shift
  local args=()
  for f in "$@"; do args+=(-label "$(label "$f")" "$f"); done
  montage "${args[@]}" -tile 8x -geometry 220x160+6+6 -pointsize 9 -background white "$out"
}
mapfile -t docs < <(ls | grep -E 'Referate|dispozitii|formulare|Anexa3_Supliment' | sort)
mapfile -t books < <(ls | grep -vE 'Referate|dispozitii|formulare|Anexa3_Supliment' | sort)
sheet "$here/registre.png" "${books[@]}"
sheet "$here/documente.png" "${docs[@]}"
