#!/bin/sh
# make_fontset.sh: builds a complete glyph font directory for molveran, with its
# catalogue ccfonts.def, from Debian's free Chinese fonts.
#
#   typeface A (1)  Ming   fonts-arphic-uming   version 1 files
#   typeface B (2)  Kai    fonts-arphic-ukai    version 3 files
#   typeface C (3)  Hei    fonts-wqy-zenhei     version 2 files
#   typeface D (4)  Ming as 40 x 40 bitmaps     version 0 files
#   typeface @ (0)  Ming; its symbols and level-2 characters (kind 1) in one
#                   version-2 file of rows 1-87, since kind 1 uses full indices
#   typeface E (5)  bold Ming         \
#   typeface F (6)  bold Kai           | the files of A, B, C and D made bold
#   typeface G (7)  bold Hei           | by pzmake --embolden
#   typeface H (8)  bold Ming bitmaps /
# Every other kind points at the Ming files (molveran.tex refuses those letters).
# Besides, for typefaces A, B, C and D, files of Unicode code points for every
# other Chinese character that the source fonts have (the CJK blocks, their
# extensions in planes 2 and 3, the CJK symbols, punctuation and full-width
# forms), listed in the second catalogue unifonts.def, where the bold
# typefaces E, F, G and H name the same (regular) files; a block of which the
# font has nothing gets no file. --gb2312-only leaves them out.
# The outline files thin their strokes by pzmake's default inset, which suits
# every size; --dpi N picks the inset that suits text (10 pt) at N dots per inch,
# and has pzmake match each character's pieces with FreeType's at that size.
set -eu

usage() {
    cat <<'EOF'
Usage: make_fontset.sh [-b BUILD_DIR] [--dpi N] [--gb2312-only] [-j N] OUTDIR
Builds the glyph font files, ccfonts.def and unifonts.def for molveran into
OUTDIR: GB 2312 in every typeface, and for typefaces A to D every other
Chinese character that the source fonts have (--gb2312-only: GB 2312 alone,
no unifonts.def). -j N runs N pzmake at a time (default: $MOLVERAN_FONTSET_JOBS,
else the processors as far as the memory lasts).
The outline files thin their strokes by pzmake's default inset (1 grid unit),
which gives back most of the weight that molveran's driver adds at every
size. --dpi N tunes them for one resolution instead: the inset becomes half a
pixel of 10-point text at N dpi (128 / (N * 10 / 72.27) grid units, at most
4), best for text at that resolution and thinner than the font at larger sizes;
pzmake's piece check then runs at that text size (10 pt at N dpi) too.
pzmake is taken from $PZMAKE if set, else BUILD_DIR/tools/pzmake/pzmake, where
BUILD_DIR comes from -b or $MOLVERAN_BUILD_DIR, else from the build directories
of this source tree (build, build-pzmake), else from the PATH.
Needs fonts-arphic-uming, fonts-arphic-ukai and fonts-wqy-zenhei.
EOF
}

fail() {
    echo "make_fontset.sh: $*" >&2
    exit 1
}

build_dir=${MOLVERAN_BUILD_DIR:-}
dpi=
gb_only=0
# pzmake at a time: $MOLVERAN_FONTSET_JOBS, else one per processor as far as
# the memory lasts (a pzmake takes up to about 600 MB with the sanitizers).
parallel=$(nproc 2>/dev/null || echo 4)
room=$(awk '/^MemAvailable:/ { print int($2 / 600000) }' /proc/meminfo 2>/dev/null || true)
if [ -n "$room" ] && [ "$room" -lt "$parallel" ]; then parallel=$((room > 0 ? room : 1)); fi
case ${MOLVERAN_FONTSET_JOBS:-} in
    ''|*[!0-9]*|0) ;;
    *) parallel=$MOLVERAN_FONTSET_JOBS ;;
esac
while [ $# -gt 0 ]; do
    case $1 in
    --gb2312-only) gb_only=1; shift ;;
    -j) [ $# -ge 2 ] || fail "-j needs a number"; parallel=$2; shift 2 ;;
    -b) [ $# -ge 2 ] || fail "-b needs a build directory"; build_dir=$2; shift 2 ;;
    --dpi) [ $# -ge 2 ] || fail "--dpi needs a resolution"; dpi=$2; shift 2 ;;
    --dpi=*) dpi=${1#--dpi=}; shift ;;
    -h|--help) usage; exit 0 ;;
    -*) fail "unknown option $1 (see --help)" ;;
    *) break ;;
    esac
done
[ $# -eq 1 ] || { usage >&2; exit 1; }
out=$1

# The outline files' inset and piece-check options: none (pzmake's defaults) or
# those for --dpi.
inset=
if [ -n "$dpi" ]; then
    case $dpi in
    ''|*[!0-9]*) fail "bad resolution \"$dpi\": give dots per inch, 50 to 10000" ;;
    esac
    [ "$dpi" -ge 50 ] && [ "$dpi" -le 10000 ] || fail "bad resolution \"$dpi\": give dots per inch, 50 to 10000"
    units=$(awk -v dpi="$dpi" 'BEGIN { g = 128 / (dpi * 10 / 72.27); if (g > 4) g = 4; printf "%.2f", g }')
    pixels=$(awk -v dpi="$dpi" 'BEGIN { p = int(dpi * 10 / 72.27 + 0.5); if (p > 1000) p = 1000; print p }')
    inset="-t $units -p $pixels"
fi

MING=/usr/share/fonts/truetype/arphic/uming.ttc
KAI=/usr/share/fonts/truetype/arphic/ukai.ttc
HEI=/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc
[ -r "$MING" ] || fail "missing $MING (install fonts-arphic-uming)"
[ -r "$KAI" ] || fail "missing $KAI (install fonts-arphic-ukai)"
[ -r "$HEI" ] || fail "missing $HEI (install fonts-wqy-zenhei)"

find_pzmake() {
    if [ -n "${PZMAKE:-}" ]; then
        echo "$PZMAKE"
    elif [ -n "$build_dir" ]; then
        echo "$build_dir/tools/pzmake/pzmake"
    else
        here=$(cd "$(dirname "$0")/.." && pwd)
        for dir in "$here/build" "$here/build-pzmake"; do
            if [ -x "$dir/tools/pzmake/pzmake" ]; then
                echo "$dir/tools/pzmake/pzmake"
                return
            fi
        done
        command -v pzmake || true
    fi
}
pzmake=$(find_pzmake)
[ -n "$pzmake" ] && [ -x "$pzmake" ] ||
    fail "cannot find pzmake${pzmake:+ at $pzmake}: build it, or give -b BUILD_DIR or PZMAKE"

# The bold forms: every edge this many grid units outwards (strokes 2 x as
# much thicker), with the inset of the regular files; pzmake leaves out the
# piece check for them. Kai's brush strokes leave narrower counters: half a
# unit less keeps as many of them open as FreeType's emboldening of the same
# strength does, and still gives 1.25 times the ink.
bold="-b 3 -T${dpi:+ -t $units}"
bold_kai="-b 2.5 -T${dpi:+ -t $units}"

mkdir -p "$out" || fail "cannot create $out"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# name: file (at most 12 characters), then pzmake's arguments. The outline
# files get their Type 1 font beside them (-T: name.pfb, the source outlines
# without the inset), from which molveran -t draws the PDF glyphs.
jobs="
ming_l1.pz   -v 1 -T $inset -r level1 $MING
ming_l2.pz   -v 1 -T $inset -r level2 $MING
ming_all.pz  -v 2 -T $inset -r all $MING
kai_l1.pz    -v 3 -T $inset -r level1 $KAI
kai_l2.pz    -v 3 -T $inset -r level2 $KAI
hei_l1.pz    -v 2 -T $inset -r level1 $HEI
hei_l2.pz    -v 2 -T $inset -r level2 $HEI
mingbm_l1.pz -v 0 -s 40x40 -r level1 $MING
mingbm_l2.pz -v 0 -s 40x40 -r level2 $MING
ming_b1.pz   -v 1 $bold -r level1 $MING
ming_b2.pz   -v 1 $bold -r level2 $MING
kai_b1.pz    -v 3 $bold_kai -r level1 $KAI
kai_b2.pz    -v 3 $bold_kai -r level2 $KAI
hei_b1.pz    -v 2 $bold -r level1 $HEI
hei_b2.pz    -v 2 $bold -r level2 $HEI
mingbm_b1.pz -v 0 -s 40x40 -b 3 -r level1 $MING
mingbm_b2.pz -v 0 -s 40x40 -b 3 -r level2 $MING
"

# The files of code points: per typeface, its letter, file prefix, version and
# source; the blocks as first and last code point (a file holds at most 32768).
ranges="2E80-33FF 3400-3FFF 4000-4DBF 4E00-5FFF 6000-6FFF 7000-7FFF 8000-8FFF 9000-9FFF F900-FFFF
20000-21FFF 22000-23FFF 24000-25FFF 26000-27FFF 28000-29FFF 2A000-2BFFF 2C000-2DFFF 2E000-2FFFF
30000-31FFF 32000-323AF"
faces="A mg -v_1 $MING
B kt -v_3 $KAI
C hi -v_2 $HEI
D mb -v_0_-s_40x40 $MING"
wide_jobs=
if [ $gb_only = 0 ]; then
    wide_jobs=$(printf '%s\n' "$faces" | while read -r face prefix version source; do
        for r in $ranges; do
            first=${r%-*}
            name=$(printf '%s_%s.pz' "$prefix" "$(echo "$first" | tr 'A-F' 'a-f')")
            opts=$(echo "$version" | tr '_' ' ')
            [ "$face" = D ] || opts="$opts $inset"
            echo "$name $face $r $opts -x --skip-empty -r U+$r $source"
        done
    done)
fi

# Every file in its own pzmake, $parallel at a time; each job leaves its
# output, errors and status in $logs.
{
    printf '%s\n' "$jobs" | while read -r name args; do
        [ -n "$name" ] && echo "$name $args"
    done
    printf '%s\n' "$wide_jobs" | while read -r name face r args; do
        [ -n "$name" ] && echo "$name $args"
    done
} | xargs -P "$parallel" -L 1 sh -c 'name=$1; shift; "$0" "$@" "'"$out"'/$name" >"'"$logs"'/$name.out" 2>"'"$logs"'/$name.err"; echo $? >"'"$logs"'/$name.rc"' "$pzmake" || true

status=0
for rc in "$logs"/*.rc; do
    name=$(basename "$rc" .rc)
    cat "$logs/$name.out"
    if [ "$(cat "$rc")" != 0 ]; then
        echo "make_fontset.sh: building $name failed:" >&2
        status=1
    fi
    cat "$logs/$name.err" >&2
done
[ $status -eq 0 ] || exit 1

# ccfonts.def: one "name factor" line per kind 0..53. Kind 0 is level 1 of
# typeface @, kind 1 its symbols and level 2; kind 2t is level 1 and 2t + 1
# level 2 of typeface t.
{
    echo "ming_l1.pz 1.0"
    echo "ming_all.pz 1.0"
    kind=2
    while [ $kind -le 53 ]; do
        case $kind in
        2) name=ming_l1.pz ;;  3) name=ming_l2.pz ;;
        4) name=kai_l1.pz ;;   5) name=kai_l2.pz ;;
        6) name=hei_l1.pz ;;   7) name=hei_l2.pz ;;
        8) name=mingbm_l1.pz ;; 9) name=mingbm_l2.pz ;;
        10) name=ming_b1.pz ;;  11) name=ming_b2.pz ;;
        12) name=kai_b1.pz ;;   13) name=kai_b2.pz ;;
        14) name=hei_b1.pz ;;   15) name=hei_b2.pz ;;
        16) name=mingbm_b1.pz ;; 17) name=mingbm_b2.pz ;;
        *) if [ $((kind % 2)) -eq 0 ]; then name=ming_l1.pz; else name=ming_l2.pz; fi ;;
        esac
        echo "$name 1.0"
        kind=$((kind + 1))
    done
} >"$out/ccfonts.def"

# unifonts.def: one line per file of code points that was written (a block
# of which the font has nothing has none).
rm -f "$out/unifonts.def"
if [ $gb_only = 0 ]; then
    {
        echo "# typeface first last file factor: character i of the file is code point first + i"
        printf '%s\n' "$wide_jobs" | while read -r name face r args; do
            if [ -n "$name" ] && [ -f "$out/$name" ]; then
                echo "$face ${r%-*} ${r#*-} $name 1.0"
                # the bold typeface of the same source: its regular files
                bold_face=$(echo "$face" | tr 'ABCD' 'EFGH')
                echo "$bold_face ${r%-*} ${r#*-} $name 1.0"
            fi
        done
    } >"$out/unifonts.def"
fi

echo "make_fontset.sh: $out: $(ls "$out"/*.pz | wc -l) glyph font files, $(ls "$out"/*.pfb 2>/dev/null | wc -l) Type 1 fonts and ccfonts.def (54 kinds)${wide_jobs:+ and unifonts.def ($(grep -v '^#' "$out/unifonts.def" | awk '{ print $4 }' | sort -u | wc -l | tr -d ' ') files of code points)}${dpi:+, tuned for $dpi dpi ($units grid units of inset, pieces matched at $pixels px)}"
