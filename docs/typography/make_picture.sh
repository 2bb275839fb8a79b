#!/bin/sh
# make_picture.sh: the README's picture of a page (page.png): page.tex, a
# LaTeX article with headings, bold, emphasis and Chinese mixed with Latin
# text, typeset with molveran.sty, converted with molveran at 200 dpi against
# the font set of tools/make_fontset.sh and rendered with dvipng.
#
#   sh docs/typography/make_picture.sh [BUILD_DIR]   (default: build)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
pzmake=$build/tools/pzmake/pzmake
[ -x "$pzmake" ] && [ -x "$build/molveran" ] && [ -f "$build/tex/molveran-gb.tex" ] ||
    { echo "$0: build molveran and pzmake in $build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

PZMAKE=$pzmake "$repo/tools/make_fontset.sh" "$work/fonts" >/dev/null
cd "$work"
cp "$here/page.tex" page.tex
for run in 1 2; do
    TEXINPUTS=".:$repo/tex:$build/tex:" TFMFONTS=".:$repo/tex:" \
        latex -interaction=nonstopmode -halt-on-error page.tex >/dev/null </dev/null
done
CCHZPATH=$work/fonts CCPKPATH="$work/pk/dpi\$d" "$build/molveran" -q -y -r200 page.dvi page-pk.dvi
"$repo/tex/molveran-view.sh" png page-pk.dvi pk 200 page.png -bg White -fg Black -l =1 >/dev/null
cp page.png "$here/page.png"
echo "make_picture.sh: $here/page.png"
