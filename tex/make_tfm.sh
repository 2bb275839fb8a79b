#!/bin/sh
# Build the placeholder fonts used by molveran.tex.
#
#   tex/make_tfm.sh [-d DIR] [NAME=SIZE ...]
#
# Without NAME=SIZE arguments the standard set is built: ccfnt5 .. ccfnt25
# (see SIZES below), the fonts of the Unicode planes 0, 2 and 3 at the same
# sizes (ccu0fnt5 .. ccu3fnt25) and ccdummy.  With arguments, only the fonts named are
# built, e.g.  tex/make_tfm.sh ccfnt13=13  for a 13 pt placeholder font.
# Output goes to DIR (default: the directory of this script); for each font
# the property list NAME.pl is written and NAME.tfm is made from it with pltotf.
#
# A placeholder font ccfntNN has
#   - design size SIZE pt;
#   - checksum = the design size in units of 2^-20 pt (the TFM's own
#     design-size word), because molveran takes the glyph height from the
#     checksum and the glyph width from the scaled size of the font;
#   - characters 0x21..0x7E, each half an em wide, 0.8 em high, 0.2 em deep,
#     so that a GB 2312 code pair occupies one em.
# A font of a Unicode plane ccuPfntNN (P = 0, 2, 3) is the same with the
# characters 0x00..0xFF: a character of the plane is the pair of its code
# point's high and low byte.
# ccdummy has zero-sized characters '@', 'A'..'Z', '?' and '>': molveran drops
# them and uses them to select typefaces.
set -eu

SIZES="ccfnt5=5 ccfnt6=6 ccfnt7=7 ccfnt8=8 ccfnt9=9 ccfnt10=10 ccfnt11=10.95
ccfnt12=12 ccfnt14=14.4 ccfnt17=17.28 ccfnt20=20.74 ccfnt25=24.88"

outdir=$(dirname "$0")
if [ "${1:-}" = "-d" ]; then
    [ $# -ge 2 ] || { echo "usage: $0 [-d DIR] [NAME=SIZE ...]" >&2; exit 2; }
    outdir=$2
    shift 2
fi
mkdir -p "$outdir"
command -v pltotf >/dev/null 2>&1 || { echo "$0: pltotf not found (Debian package texlive-binaries)" >&2; exit 1; }

build_all=1
[ $# -gt 0 ] && build_all=0
if [ $# -eq 0 ]; then
    wide=
    for plane in 0 2 3; do
        for entry in $SIZES; do
            wide="$wide ccu${plane}fnt${entry#ccfnt}"
        done
    done
    set -- $SIZES $wide
fi

# Read a big-endian 32-bit word at byte OFFSET of FILE, in decimal.
tfm_word() {
    od -A n -j "$2" -N 4 -t u1 "$1" | awk '{ print (($1 * 256 + $2) * 256 + $3) * 256 + $4 }'
}

write_ccfnt_pl() { # NAME SIZE [PLANE]
    awk -v name="$1" -v size="$2" -v plane="${3:-}" 'BEGIN {
        cs = int(size * 1048576 + 0.5)
        if (plane == "") {
            printf "(COMMENT %s: GB 2312 placeholder font, %s pt)\n", name, size
            printf "(FAMILY CCFNT)\n"
            printf "(CODINGSCHEME GB 2312 ROW AND CELL BYTES)\n"
            low = 33; high = 126
        } else {
            printf "(COMMENT %s: placeholder font of Unicode plane %s, %s pt)\n", name, plane, size
            printf "(FAMILY CCU%sFNT)\n", plane
            printf "(CODINGSCHEME UNICODE PLANE %s HIGH AND LOW BYTES)\n", plane
            low = 0; high = 255
        }
        printf "(DESIGNSIZE R %s)\n", size
        printf "(COMMENT checksum = design size in units of 2^-20 pt)\n"
        printf "(CHECKSUM O %o)\n", cs
        printf "(DESIGNUNITS R 1.0)\n"
        printf "(FONTDIMEN\n   (SLANT R 0.0)\n   (SPACE R 0.5)\n   (STRETCH R 0.0)\n"
        printf "   (SHRINK R 0.0)\n   (XHEIGHT R 0.8)\n   (QUAD R 1.0)\n   )\n"
        for (c = low; c <= high; c++)
            printf "(CHARACTER H %X (CHARWD R 0.5) (CHARHT R 0.8) (CHARDP R 0.2))\n", c
    }' > "$outdir/$1.pl"
}

write_ccdummy_pl() {
    {
        echo "(COMMENT ccdummy: typeface selector characters, all of zero size)"
        echo "(FAMILY CCDUMMY)"
        echo "(DESIGNSIZE R 10.0)"
        echo "(CHECKSUM O 0)"
        echo "(DESIGNUNITS R 1.0)"
        echo "(FONTDIMEN (SLANT R 0.0) (SPACE R 0.0) (QUAD R 0.0))"
        for c in 3E 3F 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F \
                 50 51 52 53 54 55 56 57 58 59 5A; do
            echo "(CHARACTER H $c (CHARWD R 0.0) (CHARHT R 0.0) (CHARDP R 0.0))"
        done
    } > "$outdir/ccdummy.pl"
}

run_pltotf() { # NAME
    pltotf "$outdir/$1.pl" "$outdir/$1.tfm" >/dev/null
}

for entry in "$@"; do
    name=${entry%%=*}
    size=${entry#*=}
    plane=
    case $name in
        ccfnt[0-9]*) ;;
        ccu[023]fnt[0-9]*) plane=${name#ccu}; plane=${plane%%fnt*} ;;
        *) echo "$0: font name '$name' must be ccfnt or ccu0fnt, ccu2fnt, ccu3fnt followed by digits" >&2; exit 2 ;;
    esac
    case $size in
        ''|*[!0-9.]*|*.*.*|.*) echo "$0: bad size '$size' for $name" >&2; exit 2 ;;
    esac
    if [ "$entry" = "$name" ] || awk -v s="$size" 'BEGIN { exit !(s < 1 || s >= 2048) }'; then
        echo "$0: give the size as $name=SIZE with 1 <= SIZE < 2048" >&2; exit 2
    fi
    write_ccfnt_pl "$name" "$size" $plane
    run_pltotf "$name"
    # pltotf rounds the design size to 2^-20 pt; the checksum must be that same value.
    cs=$(tfm_word "$outdir/$name.tfm" 24)
    ds=$(tfm_word "$outdir/$name.tfm" 28)
    if [ "$cs" != "$ds" ]; then
        echo "$0: $name.tfm: checksum $cs differs from design size $ds" >&2; exit 1
    fi
    echo "$name.tfm  ${size}pt  checksum $cs"
done

if [ $build_all = 1 ]; then
    write_ccdummy_pl
    run_pltotf ccdummy
    echo "ccdummy.tfm"
fi
