#!/bin/sh
# The bundled example from start to end, on a fresh Debian/Ubuntu machine:
#
#   sh examples/run_example.sh [DPI]        (DPI defaults to 300)
#
#  1. installs the Debian packages that are missing (apt-get; root or sudo),
#  2. builds molveran and pzmake with CMake into build/,
#  3. makes the glyph font set with tools/make_fontset.sh,
#  4. converts examples/example.tex to GB 2312 and typesets it with plain TeX,
#  5. converts the DVI file with molveran (PK fonts and picture specials),
#  6. renders its first page to PNG with dvipng.
# Everything it writes goes to examples/work/ (and build/):
#   work/example.dvi        the DVI file that TeX wrote (placeholder fonts)
#   work/example-pk.dvi     the converted DVI file (generated fonts tmpNNN)
#   work/pk/dpi888/         the generated PK fonts
#   work/fonts/             the glyph font set and its ccfonts.def
#   work/example-page1.png  the first page
# To look at the result yourself afterwards:
#   tex/molveran-view.sh png examples/work/example-pk.dvi examples/work/pk 300
#   tex/molveran-view.sh ps  examples/work/example-pk.dvi examples/work/pk 300
set -eu

dpi=${1:-300}
case $dpi in
    ''|*[!0-9]*|0) echo "usage: $0 [DPI]" >&2; exit 2 ;;
esac

repo=$(cd "$(dirname "$0")/.." && pwd)
work=$repo/examples/work
build=$repo/build

step() { printf '\n== %s\n' "$*" >&2; }

# -- 1. packages ------------------------------------------------------------
step "Checking the Debian packages"
if command -v dpkg-query >/dev/null 2>&1; then
    bash "$repo/tools/install_deps.sh"
else
    echo "No dpkg here: make sure that a C++17 compiler, CMake, GoogleTest," \
         "FreeType, libpng, TeX (tex, dvitype), dvipng and Chinese TrueType fonts" \
         "are installed." >&2
fi
for tool in cmake c++ tex iconv dvitype dvipng; do
    command -v $tool >/dev/null 2>&1 || { echo "$0: $tool is missing" >&2; exit 1; }
done

# -- 2. build -----------------------------------------------------------------
step "Building molveran in build/"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target molveran pzmake molveran-fontcheck
[ -x "$build/molveran" ] || { echo "$0: $build/molveran was not built" >&2; exit 1; }

# -- 3. glyph font set --------------------------------------------------------
mkdir -p "$work"
fonts=$work/fonts
step "Making the glyph font set in $fonts"
[ -f "$repo/tools/make_fontset.sh" ] || { echo "$0: tools/make_fontset.sh is missing" >&2; exit 1; }
bash "$repo/tools/make_fontset.sh" "$fonts"
[ -f "$fonts/ccfonts.def" ] || { echo "$0: no ccfonts.def in $fonts" >&2; exit 1; }

# -- 4. TeX -------------------------------------------------------------------
step "Typesetting examples/example.tex"
cd "$work"
rm -rf pics
cp -R "$repo/examples/pics" pics
"$repo/tex/utf8-to-gb.sh" "$repo/examples/example.tex" example.tex
TEXINPUTS=".:$repo/tex:"
TFMFONTS=".:$repo/tex:"
export TEXINPUTS TFMFONTS
tex -interaction=nonstopmode -halt-on-error example.tex </dev/null
dvitype example.dvi > example.dvitype
grep -Eq 'fntdef[1-4] [0-9]+: ccfnt10 *$' example.dvitype ||
    { echo "$0: example.dvi does not use the placeholder fonts" >&2; exit 1; }

# -- 5. molveran --------------------------------------------------------------
step "Converting example.dvi with molveran at $dpi dpi"
rm -rf pk
CCHZPATH=$fonts
CCPKPATH="$work/pk/dpi\$d"
export CCHZPATH CCPKPATH
# -b: the picture special becomes em:graph pics/fig.pcx, sized from its header.
"$build/molveran" -y -r"$dpi" -b example.dvi example-pk.dvi
ls pk/dpi888/*.pk >/dev/null 2>&1 || { echo "$0: no PK fonts in $work/pk/dpi888" >&2; exit 1; }
dvitype example-pk.dvi > example-pk.dvitype 2>&1 || true
if grep -Eq '(fntdef[1-4]|Font) [0-9]+: cc(fnt|dummy)' example-pk.dvitype; then
    echo "$0: example-pk.dvi still defines placeholder fonts" >&2; exit 1
fi

# -- 6. first page as PNG -----------------------------------------------------
step "Rendering the first page"
png=$work/example-page1.png
rm -f "$png"
# -l =1: up to the first physical page, whatever its page number.
"$repo/tex/molveran-view.sh" png example-pk.dvi pk "$dpi" "$png" -l =1
[ -s "$png" ] || { echo "$0: dvipng wrote no PNG" >&2; exit 1; }

printf '\nThe first page of the example: %s\n' "$png"
echo "(dvipng does not draw em:graph pictures: the figure's place stays blank.)"
