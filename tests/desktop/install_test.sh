#!/usr/bin/env bash
# cmake --install into a fresh prefix, then: the programs run from there, the desktop entry and the
# AppStream file validate, every icon size is there with its size, and the installed MIME database
# maps .kvf files to our type and lists the picture types the entry opens; the help files are there.
set -euo pipefail
build=$1
cmake=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/kv-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FEHLER: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
id=de.kelvano.Kelvano
share=$prefix/share

for program in kelvano kelvano-cli; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program fehlt"
done
"$prefix/bin/kelvano-cli" --help >/dev/null || fail "installiertes kelvano-cli startet nicht"

desktop=$share/applications/$id.desktop
[ -f "$desktop" ] || fail "Desktop-Eintrag fehlt"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx 'Exec=kelvano %F' "$desktop" || fail "Exec ohne %F"
for category in Graphics Photography; do
  grep -q "^Categories=.*$category;" "$desktop" || fail "Kategorie $category fehlt"
done
for type in image/jpeg image/png image/bmp application/x-kelvano-filter; do
  grep -q "^MimeType=.*$type;" "$desktop" || fail "MimeType $type fehlt"
done

metainfo=$share/metainfo/$id.metainfo.xml
[ -f "$metainfo" ] || fail "AppStream-Datei fehlt"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
grep -q '@PROJECT_VERSION@' "$metainfo" && fail "Version nicht eingesetzt"

[ -f "$share/icons/hicolor/scalable/apps/$id.svg" ] || fail "SVG-Symbol fehlt"
for size in 16 24 32 48 64 128 256 512; do
  png=$share/icons/hicolor/${size}x${size}/apps/$id.png
  [ -f "$png" ] || fail "Symbol ${size}x${size} fehlt"
  [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "Symbol $png hat falsche Größe"
done

[ -f "$share/mime/packages/$id.xml" ] || fail "MIME-Paket fehlt"
# The install step built the prefix's MIME cache; a desktop resolves *.kvf through it.
grep -qx 'application/x-kelvano-filter:\*.kvf' <(cut -d: -f2- "$share/mime/globs2") ||
  fail "*.kvf nicht im MIME-Verzeichnis"
# The help menu's files: the readme as written, the manual as a PDF with its text.
[ -f "$share/kelvano/readme.rtf" ] || fail "readme.rtf fehlt"
handbook=$share/kelvano/Handbuch.pdf
[ -f "$handbook" ] || fail "Handbuch.pdf fehlt"
pages=$(pdfinfo "$handbook" | awk '/^Pages:/ {print $2}')
[ "${pages:-0}" -ge 2 ] || fail "Handbuch.pdf hat ${pages:-keine} Seiten"
text=$(pdftotext "$handbook" -)
grep -q "Speichern / nächste Datei" <<<"$text" || fail "Handbuch.pdf ohne Text"
echo "Installation in $prefix geprüft"
