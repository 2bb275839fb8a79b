#!/bin/sh
# make_pictures.sh: the pictures of the README's glyph weight table. Typesets
# paragraph.tex, converts it with molveran at 300 dpi and renders it with
# dvipng, once per glyph font set:
#   before.png   outlines as the fonts draw them (pzmake --inset 0)
#   after.png    the default set (tools/make_fontset.sh)
#   after-300.png  the set tuned for 300 dpi (make_fontset.sh --dpi 300)
#
#   sh docs/glyph-weight/make_pictures.sh [BUILD_DIR]   (default: build)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${1:-$repo/build}
pzmake=$build/tools/pzmake/pzmake
[ -x "$pzmake" ] && [ -x "$build/molveran" ] || { echo "$0: build molveran and pzmake in $build first" >&2; exit 1; }
# the font check that the view script runs
MOLVERAN_FONTCHECK=$build/tools/fontcheck/molveran-fontcheck
export MOLVERAN_FONTCHECK
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# pzmake without the inset, for the set as it was before.
printf '#!/bin/sh\nexec "%s" -t 0 "$@"\n' "$pzmake" >"$work/pzmake-plain"
chmod +x "$work/pzmake-plain"
PZMAKE=$work/pzmake-plain "$repo/tools/make_fontset.sh" "$work/before" >/dev/null
PZMAKE=$pzmake "$repo/tools/make_fontset.sh" "$work/after" >/dev/null
PZMAKE=$pzmake "$repo/tools/make_fontset.sh" --dpi 300 "$work/after-300" >/dev/null

cd "$work"
"$repo/tex/utf8-to-gb.sh" "$here/paragraph.tex" paragraph.tex
TEXINPUTS=".:$repo/tex:" TFMFONTS=".:$repo/tex:" tex -interaction=nonstopmode -halt-on-error paragraph.tex >/dev/null </dev/null
for set in before after after-300; do
    rm -rf pk
    CCHZPATH=$work/$set CCPKPATH="$work/pk/dpi\$d" "$build/molveran" -q -y -r300 paragraph.dvi "$set.dvi"
    "$repo/tex/molveran-view.sh" png "$set.dvi" pk 300 "$set.png" -T tight -bg White -fg Black -l =1 >/dev/null
    cp "$set.png" "$here/$set.png"
done
echo "make_pictures.sh: $here/before.png, after.png, after-300.png"
