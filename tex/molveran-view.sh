#!/bin/sh
# Render or print a DVI file written by molveran, with its generated PK fonts.
#
#   tex/molveran-view.sh png FILE.dvi PKDIR DPI [OUT] [DRIVER-OPTION ...]
#   tex/molveran-view.sh ps  FILE.dvi PKDIR DPI [OUT] [DRIVER-OPTION ...]
#   tex/molveran-view.sh pdf FILE.dvi PKDIR DPI [OUT] [DRIVER-OPTION ...]
#   tex/molveran-view.sh svg FILE.dvi PKDIR DPI [OUT] [DRIVER-OPTION ...]
#
# PKDIR is the directory that holds dpi888/ (molveran's CCPKPATH without the
# trailing /dpi$d); a PKDIR that itself ends in /dpi888 is taken as its
# parent.  DPI is the resolution molveran converted the file with (-r<DPI>).
# OUT defaults to FILE%d.png (one PNG per page; %d is the page's number in
# the file, 1, 2, ...), FILE.ps, FILE.pdf or FILE-%p.svg (dvisvgm's %p, one
# SVG per page).  Further options go to dvipng, dvips, dvipdfmx or dvisvgm
# as they are, e.g. "-l 1" to render the first page only.
#
# Before any driver runs, molveran-fontcheck compares the checksum of every
# generated font that FILE.dvi defines with its files in PKDIR/dpi888 (PK
# preamble, TFM header, virtual font preamble, Type 1 font name, map line),
# and that of every font a virtual font sets with its TFM header, Type 1
# font name and map line.  When one differs, the
# fonts there were written by another run (another document converted into
# the same directory with the same prefix, or this one converted again):
# the script names the fonts and stops with status 1 instead of printing
# the wrong characters.
#
# molveran defines its fonts so that a driver working at DPI looks them up
# at 888 dpi, and kpathsea finds <PKDIR>/dpi888/tmp000.pk when PKDIR is on
# the PK path.  So this runs, with PKFONTS=<PKDIR>:,
#   dvipng -D DPI -Q 1 -o OUT FILE.dvi   (no oversampling: the fonts exist
#                                         only at DPI, not at 4 x DPI)
#   dvips  -D DPI -o OUT FILE.dvi
#   dvipdfmx -r DPI -o OUT FILE.dvi
#   dvisvgm -p 1- -o OUT FILE.dvi
# and fails when the driver reports a font it could not find.  mktexpk stays
# on for the document's other fonts (such as tcrm1000), but is not run for
# the fonts that molveran generates: a name that is a prefix and three digits
# with a file of the same prefix in <PKDIR>/dpi888.
#
# The TFM files beside the PK files are on TFMFONTS.  When molveran was run
# with -t, PKDIR/dpi888 holds the fonts of the vector routes: virtual fonts
# (vf/tmp000.vf) over parts of the typefaces' own Type 1 fonts where the
# glyph font files have them, else a Type 1 font per generated font drawn
# from outline glyph fonts, and the map file <prefix>.map that names the
# Type 1 fonts.  ps, pdf and svg modes pass it (dvips -u +MAP, dvipdfmx
# -f MAP, dvisvgm --fontmap=MAP) with T1FONTS=PKDIR/dpi888 and
# VFFONTS=PKDIR/dpi888/vf, so those fonts become vector outlines whose text
# can be searched; the other generated fonts stay PK bitmaps (dvisvgm cannot
# use those: svg mode fails on them).  png mode keeps the PK glyphs.
#
# MOLVERAN_FONTCHECK names the font check program; by default it is the one
# installed with this script (<prefix>/libexec/molveran/molveran-fontcheck),
# or in the source tree build/tools/fontcheck/molveran-fontcheck.
set -eu

usage() {
    echo "usage: $0 {png|ps|pdf|svg} FILE.dvi PKDIR DPI [OUT] [DRIVER-OPTION ...]" >&2
    exit 2
}
[ $# -ge 4 ] || usage
mode=$1 dvi=$2 pkdir=$3 dpi=$4
shift 4
out=
if [ $# -gt 0 ]; then
    case $1 in
        -*) ;;
        *) out=$1; shift ;;
    esac
fi
case $dpi in
    ''|*[!0-9]*|0) echo "$0: DPI must be a positive whole number, not '$dpi'" >&2; exit 2 ;;
esac
[ -f "$dvi" ] || { echo "$0: $dvi: no such file" >&2; exit 1; }

pkdir=${pkdir%/}
case ${pkdir##*/} in
    dpi888) pkdir=$(dirname "$pkdir") ;;
esac
[ -d "$pkdir" ] || { echo "$0: $pkdir: no such directory" >&2; exit 1; }
[ -d "$pkdir/dpi888" ] || echo "$0: warning: $pkdir/dpi888 does not exist" >&2

base=${dvi%.dvi}
case $mode in
    png) cmd=dvipng; [ -n "$out" ] || out="$base%d.png"
         set -- -D "$dpi" -Q 1 -o "$out" "$@" "$dvi" ;;
    ps)  cmd=dvips;  [ -n "$out" ] || out="$base.ps"
         set -- -D "$dpi" -o "$out" "$@" "$dvi" ;;
    pdf) cmd=dvipdfmx; [ -n "$out" ] || out="$base.pdf"
         set -- -r "$dpi" -o "$out" "$@" "$dvi" ;;
    svg) cmd=dvisvgm; [ -n "$out" ] || out="$base-%p.svg"
         set -- -p 1- -o "$out" "$@" "$dvi" ;;
    *)   usage ;;
esac
# The map files that molveran -t wrote (one per prefix) go first.
for map in "$pkdir"/dpi888/*.map; do
    [ -f "$map" ] || continue
    case $mode in
        ps)  set -- -u "+$map" "$@" ;;
        pdf) set -- -f "$map" "$@" ;;
        svg) set -- "--fontmap=$map" "$@" ;;
    esac
done
command -v $cmd >/dev/null 2>&1 || { echo "$0: $cmd not found" >&2; exit 1; }

# The generated fonts must be this file's: see above.
case $0 in */*) here=${0%/*} ;; *) here=. ;; esac
check=${MOLVERAN_FONTCHECK:-}
for c in "$here/../libexec/molveran/molveran-fontcheck" "$here/../build/tools/fontcheck/molveran-fontcheck"; do
    [ -n "$check" ] || [ ! -x "$c" ] || check=$c
done
[ -n "$check" ] || check=$(command -v molveran-fontcheck 2>/dev/null) ||
    { echo "$0: molveran-fontcheck not found (set MOLVERAN_FONTCHECK, or build tools/fontcheck);" \
           "the fonts of $dvi cannot be checked" >&2; exit 1; }
if [ -d "$pkdir/dpi888" ]; then
    cstatus=0
    "$check" "$dvi" "$pkdir/dpi888" || cstatus=$?
    if [ $cstatus -eq 1 ]; then
        echo "$0: $dvi was converted with other fonts than those now in $pkdir/dpi888" \
             "(another document converted into the same directory with the same prefix?);" \
             "convert it again with molveran -r$dpi into that directory, or give each document" \
             "its own directory (CCPKPATH) or prefix (-p); $cmd not run" >&2
        exit 1
    fi
    [ $cstatus -eq 0 ] || { echo "$0: $dvi: the fonts could not be checked; $cmd not run" >&2; exit 1; }
fi

# A trailing ':' keeps kpathsea's default PK path (for fonts such as cmr10).
PKFONTS="$pkdir:${PKFONTS:-}"
TFMFONTS="$pkdir/dpi888:${TFMFONTS:-}"
T1FONTS="$pkdir/dpi888:${T1FONTS:-}"
export PKFONTS TFMFONTS T1FONTS
# The virtual fonts of molveran -t (vf/) are for the vector routes only:
# dvipng keeps the PK glyphs.
case $mode in
    ps|pdf|svg) VFFONTS="$pkdir/dpi888/vf:${VFFONTS:-}"; export VFFONTS ;;
esac

wrap=$(mktemp -d "${TMPDIR:-/tmp}/molveran-view.XXXXXX")
trap 'rm -rf "$wrap"' EXIT
log=$wrap/driver.log
# generated NAME: true when NAME is a font that molveran generates: a prefix
# and three digits, with a PK file of that prefix in PKDIR/dpi888.
generated() {
    stem=${1%[0-9][0-9][0-9]}
    [ "$stem" != "$1" ] &&
        [ -n "$(find "$2/dpi888" -maxdepth 1 -name "$stem[0-9][0-9][0-9].pk" 2>/dev/null | head -n 1)" ]
}
# kpathsea runs the mktexpk that it finds first on the PATH: this one keeps
# the generated fonts from it and hands every other font to the real one.
pkdir_abs=$(cd "$pkdir" && pwd)
{
    echo '#!/bin/sh'
    echo 'for name do :; done'
    echo 'stem=${name%[0-9][0-9][0-9]}'
    printf '[ "$stem" != "$name" ] && [ -n "$(find %s -maxdepth 1 -name "$stem[0-9][0-9][0-9].pk" | head -n 1)" ] && exit 1\n' \
        "'$pkdir_abs/dpi888'"
    printf 'PATH=%s exec mktexpk "$@"\n' "'$PATH'"
} > "$wrap/mktexpk"
chmod +x "$wrap/mktexpk"
PATH="$wrap:$PATH"
status=0
: > "$wrap/started"
$cmd "$@" 2>"$log" || status=$?
# dvipng repeats its warnings for every character; keep the report short.
if [ "$(wc -c < "$log")" -gt 4000 ]; then
    head -c 2000 "$log" >&2
    printf '\n[... %s more bytes of driver messages]\n' "$(($(wc -c < "$log") - 2000))" >&2
else
    cat "$log" >&2
fi
# (the patterns below, in one look first)
grep -qiE "not found|can't find|couldn't find|unable to find|could not locate|can't embed" "$log" ||
    { [ $status -eq 0 ] || exit $status; log=; }
missing=
[ -z "$log" ] || missing=$(grep -oEi "font [^ ;]+( at [0-9]+( dpi)?)? not found|can't find font [^ ;]+|couldn't find font [^ ;]+|unable to find TFM file [^ ;]+|could not locate a virtual/physical font for TFM [^ ;]+" "$log" | sort -u)
if [ -n "$missing" ]; then
    echo "$missing" >&2
    ours= others=
    for n in $(printf '%s\n' "$missing" | sed -E 's/.*([Ff]ont|TFM file|TFM) "?([^ ;"]+)"?.*/\2/; s/[.][0-9]+pk$//' | sort -u); do
        if generated "$n" "$pkdir"; then ours="$ours $n"; else others="$others $n"; fi
    done
    [ -z "$ours" ] || echo "$0: $cmd could not find the generated fonts$ours in $pkdir/dpi888;" \
        "was $dvi converted with molveran -r$dpi?" >&2
    [ -z "$others" ] || echo "$0: $cmd could not find or make the fonts$others (PKFONTS=$PKFONTS;" \
        "mktexpk makes a font from its METAFONT source or Type 1 file, if installed)" >&2
    exit 1
fi
# The files that this run wrote: OUT, or with a page pattern in OUT (%d,
# %0Nd for png, %p for svg) one file a page; in written, one a line.
written=
case $mode:$out in
    png:*%*d*|svg:*%p*)
        # OUT is PRE, the number (at least WIDTH digits), POST
        case $mode in
            png) pre=${out%%%*} rest=${out#*%}
                 case $rest in
                     0[0-9]d*) width=${rest#0}; width=${width%%d*}; post=${rest#0?d} ;;
                     *) width=0; post=${rest#d} ;;
                 esac ;;
            svg) pre=${out%%%p*} post=${out#*%p} width=0 ;;
        esac
        first= last= n=0
        while :; do
            num=$((n + 1))
            while [ ${#num} -lt "$width" ]; do num=0$num; done
            f=$pre$num$post
            [ -f "$f" ] && [ "$f" -nt "$wrap/started" ] || break
            n=$((n + 1)) last=$f written="$written$f
"
            [ -n "$first" ] || first=$f
        done ;;
    *)  n=1 first=$out
        [ ! -f "$out" ] || [ ! "$out" -nt "$wrap/started" ] || written="$out
" ;;
esac
# dvisvgm takes no PK fonts: the generated fonts that have no Type 1 font.
unembedded=
[ -z "$log" ] || unembedded=$(grep -o "can't embed font '[^']*'" "$log" | sed "s/.*'\(.*\)'/\1/" | sort -u | paste -sd' ' -)
if [ -n "$unembedded" ]; then
    echo "$0: $cmd could not embed the fonts $unembedded: it takes the generated fonts only as" \
         "Type 1 fonts (molveran -t), which fonts drawn from bitmap glyph fonts alone do not have;" \
         "use png, ps or pdf for this file" >&2
    # (the pages without those characters go)
    printf '%s' "$written" | while IFS= read -r f; do rm -f -- "$f"; done
    exit 1
fi
[ $status -eq 0 ] || exit $status
case $n in
    0) echo "$0: $cmd wrote no page" >&2; exit 1 ;;
    1) echo "$0: wrote $first" >&2 ;;
    *) echo "$0: wrote $first ... $last ($n pages)" >&2 ;;
esac
