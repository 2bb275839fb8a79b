#!/bin/sh
# measure.sh: how fast pzmake builds glyph font files and how close the driver's
# glyphs come to FreeType's, on the fonts that make_fontset.sh uses.
#
#   tools/pzmake/measure.sh [BUILD_DIR]      (default: build-pzmake, else build)
#
# Prints the wall time of one full level-1 file (3760 characters) per font and
# version, of the whole font set, and pzquality's agreement figures for the
# level-1 files of typefaces A, B and C at 42, 83 and 166 pixels (the default
# set), and at 42 pixels for the set tuned for 300 dpi (make_fontset.sh --dpi 300);
# the bold files of the set against the regular ones and FreeType's emboldening.
set -eu

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-}
if [ -z "$build" ]; then
    for dir in "$repo/build-pzmake" "$repo/build"; do
        [ -x "$dir/tools/pzmake/pzmake" ] && { build=$dir; break; }
    done
fi
pzmake=$build/tools/pzmake/pzmake
pzquality=$build/tools/pzmake/pzquality
[ -x "$pzmake" ] && [ -x "$pzquality" ] || { echo "measure.sh: build pzmake and pzquality first" >&2; exit 1; }

MING=/usr/share/fonts/truetype/arphic/uming.ttc
KAI=/usr/share/fonts/truetype/arphic/ukai.ttc
HEI=/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

echo "== one level-1 file (3760 characters), wall seconds"
for font in "$MING" "$KAI" "$HEI"; do
    line="$(basename "$font"):"
    for version in 0 1 2 3; do
        start=$(now)
        "$pzmake" -q -v "$version" -r level1 "$font" "$work/l1.pz"
        line="$line  v$version $(seconds "$start" "$(now)")"
    done
    echo "$line"
done

echo "== the whole font set (make_fontset.sh), wall seconds"
start=$(now)
PZMAKE=$pzmake "$repo/tools/make_fontset.sh" "$work/set" >/dev/null
echo "$(seconds "$start" "$(now)")"

echo "== driver against FreeType (unhinted, monochrome), level 1, the default set"
"$pzquality" -w 3 "$work/set/ming_l1.pz" "$MING"
"$pzquality" -w 3 "$work/set/kai_l1.pz" "$KAI"
"$pzquality" -w 3 "$work/set/hei_l1.pz" "$HEI"

echo "== the same at 42 pixels, the set tuned for 300 dpi"
PZMAKE=$pzmake "$repo/tools/make_fontset.sh" --dpi 300 "$work/set300" >/dev/null
"$pzquality" -w 3 -s 42 "$work/set300/ming_l1.pz" "$MING"
"$pzquality" -w 3 -s 42 "$work/set300/kai_l1.pz" "$KAI"
"$pzquality" -w 3 -s 42 "$work/set300/hei_l1.pz" "$HEI"

echo "== bold forms (typefaces E, F, G): ink and closed counters against the regular files, and FreeType's emboldening"
for face in "ming $MING 3" "kai $KAI 2.5" "hei $HEI 3"; do
    set -- $face
    for level in 1 2; do
        "$pzquality" -w 3 -b "$3" -c "$work/set/${1}_l$level.pz" "$work/set/${1}_b$level.pz" "$2"
    done
done
