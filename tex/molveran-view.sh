#!/bin/sh
# Render or print a DVI file written by molveran, with its generated PK fonts.
#
#   tex/molveran-view.sh png FILE.dvi PKDIR DPI [OUT] [DRIVER-OPTION ...]
#   tex/molveran-view.sh ps  FILE.dvi PKDIR DPI [OUT] [DRIVER-OPTION ...]
#   tex/molveran-view.sh pdf FILE.dvi PKDIR DPI [OUT] [DRIVER-OPTION ...]
#
# PKDIR is the directory that holds dpi888/ (molveran's CCPKPATH without the
# trailing /dpi$d); a PKDIR that itself ends in /dpi888 is taken as its
# parent.  DPI is the resolution molveran converted the file with (-r<DPI>).
# OUT defaults to FILE%d.png (one PNG per page; %d is the page number),
# FILE.ps or FILE.pdf.  Further options go to dvipng, dvips or dvipdfmx as
# they are, e.g. "-l 1" to render the first page only.
#
# molveran defines its fonts so that a driver working at DPI looks them up
# at 888 dpi, and kpathsea finds <PKDIR>/dpi888/tmp000.pk when PKDIR is on
# the PK path.  So this runs, with PKFONTS=<PKDIR>:,
#   dvipng -D DPI -Q 1 -o OUT FILE.dvi   (no oversampling: the fonts exist
#                                         only at DPI, not at 4 x DPI)
#   dvips  -D DPI -o OUT FILE.dvi
#   dvipdfmx -r DPI -o OUT FILE.dvi
# and fails when the driver reports a font it could not find.  mktexpk stays
# on for the document's other fonts (such as tcrm1000), but is not run for
# the fonts that molveran generates: a name that is a prefix and three digits
# with a file of the same prefix in <PKDIR>/dpi888.
#
# The TFM files beside the PK files are on TFMFONTS.  When molveran was run
# with -t, the map file <prefix>.map in PKDIR/dpi888 names a Type 1 font for
# each generated font drawn from outline glyph fonts: ps and pdf modes then
# pass it (dvips -u +MAP, dvipdfmx -f MAP) with T1FONTS=PKDIR/dpi888, so those
# fonts become vector outlines whose text can be searched; the other
# generated fonts stay PK bitmaps.
set -eu

usage() {
    echo "usage: $0 {png|ps|pdf} FILE.dvi PKDIR DPI [OUT] [DRIVER-OPTION ...]" >&2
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
    *)   usage ;;
esac
# The map files that molveran -t wrote (one per prefix) go first.
for map in "$pkdir"/dpi888/*.map; do
    [ -f "$map" ] || continue
    case $mode in
        ps)  set -- -u "+$map" "$@" ;;
        pdf) set -- -f "$map" "$@" ;;
    esac
done
command -v $cmd >/dev/null 2>&1 || { echo "$0: $cmd not found" >&2; exit 1; }

# A trailing ':' keeps kpathsea's default PK path (for fonts such as cmr10).
PKFONTS="$pkdir:${PKFONTS:-}"
TFMFONTS="$pkdir/dpi888:${TFMFONTS:-}"
T1FONTS="$pkdir/dpi888:${T1FONTS:-}"
export PKFONTS TFMFONTS T1FONTS
# The virtual fonts of molveran -t (vf/) are for the vector routes only:
# dvipng keeps the PK glyphs.
case $mode in
    ps|pdf) VFFONTS="$pkdir/dpi888/vf:${VFFONTS:-}"; export VFFONTS ;;
esac

log=$(mktemp "${TMPDIR:-/tmp}/molveran-view.XXXXXX")
wrap=$(mktemp -d "${TMPDIR:-/tmp}/molveran-view.XXXXXX")
trap 'rm -f "$log"; rm -rf "$wrap"' EXIT
# generated NAME: true when NAME is a font that molveran generates: a prefix
# and three digits, with a PK file of that prefix in PKDIR/dpi888.
generated() {
    stem=${1%[0-9][0-9][0-9]}
    [ "$stem" != "$1" ] &&
        [ -n "$(find "$2/dpi888" -maxdepth 1 -name "$stem[0-9][0-9][0-9].pk" 2>/dev/null | head -n 1)" ]
}
# A generated font's TFM file, Type 1 font and map line each carry its
# checksum, but dvipdfmx compares none of them with the DVI file (dvips only
# the TFM file's), so files that a run of another document left under these
# names would print that document's characters.  ps and pdf check them first:
# dvitype compares the DVI file's checksums with the TFM files, and each map
# line's font name must end in its TFM file's checksum and be the Type 1
# font's /FontName, and each virtual font must carry its TFM file's checksum.
if [ "$mode" != png ]; then
    stale=
    if command -v dvitype >/dev/null 2>&1; then
        for n in $(dvitype "$dvi" 2>/dev/null |
                   sed -n -E 's/^Font [0-9]+: ([^ ]+) .*check sums do not agree.*/\1/p' | sort -u); do
            if generated "$n" "$pkdir"; then stale="$stale $n.tfm"; fi
        done
    else
        echo "$0: warning: no dvitype: the TFM files' checksums are not checked" >&2
    fi
    for map in "$pkdir"/dpi888/*.map; do
        [ -f "$map" ] || continue
        while read -r tfm name file; do
            [ -f "$pkdir/dpi888/$tfm.tfm" ] || continue
            sum=$(od -A n -t x1 -j 24 -N 4 "$pkdir/dpi888/$tfm.tfm" | tr -d ' \n' | tr a-f A-F)
            file=${file#<}
            if [ "${name##*-}" != "$sum" ]; then
                stale="$stale ${map##*/}($tfm)"
            elif ! grep -aq "/FontName /$name " "$pkdir/dpi888/$file" 2>/dev/null; then
                stale="$stale $file"
            fi
        done < "$map"
    done
    # A virtual font (vf/) carries its TFM file's checksum after its comment.
    for vf in "$pkdir"/dpi888/vf/*.vf; do
        [ -f "$vf" ] || continue
        name=${vf##*/}
        tfm="$pkdir/dpi888/${name%.vf}.tfm"
        k=$(od -A n -t u1 -j 2 -N 1 "$vf" | tr -d ' \n')
        vsum=$(od -A n -t x1 -j $((3 + k)) -N 4 "$vf" | tr -d ' \n')
        tsum=$(od -A n -t x1 -j 24 -N 4 "$tfm" 2>/dev/null | tr -d ' \n')
        [ "$vsum" = "$tsum" ] || stale="$stale vf/$name"
    done
    if [ -n "$stale" ]; then
        echo "$0: files in $pkdir/dpi888 without the checksums of the fonts of $dvi:$stale" \
            "(left by a run of another document?); convert $dvi again, with a PK directory of its own" >&2
        exit 1
    fi
fi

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
$cmd "$@" 2>"$log" || status=$?
# dvipng repeats its warnings for every character; keep the report short.
if [ "$(wc -c < "$log")" -gt 4000 ]; then
    head -c 2000 "$log" >&2
    printf '\n[... %s more bytes of driver messages]\n' "$(($(wc -c < "$log") - 2000))" >&2
else
    cat "$log" >&2
fi
missing=$(grep -oEi "font [^ ;]+( at [0-9]+( dpi)?)? not found|can't find font [^ ;]+|couldn't find font [^ ;]+|unable to find TFM file [^ ;]+|could not locate a virtual/physical font for TFM [^ ;]+" "$log" | sort -u)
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
[ $status -eq 0 ] || exit $status
echo "$0: wrote $out" >&2
