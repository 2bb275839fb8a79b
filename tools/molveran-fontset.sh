#!/bin/sh
# molveran-fontset: builds molveran's default glyph font set (and its
# catalogue ccfonts.def) from Debian's free Chinese fonts.
#
#   molveran-fontset [--dpi N] [DIR]
#
# DIR defaults to <prefix>/share/molveran/fonts, where an installed molveran
# looks for its font set when CCHZPATH is not set. The files are made by
# make_fontset.sh (installed in <prefix>/share/molveran) with the pzmake
# installed beside this script; --dpi N tunes the outline files for text at
# N dots per inch (see make_fontset.sh --help).
set -eu
bin=$(cd "$(dirname "$0")" && pwd)
share=$(cd "$bin/.." && pwd)/share/molveran
dpi=
while [ $# -gt 0 ]; do
    case $1 in
        -h|--help)
            sed -n '2,11s/^# \{0,1\}//p' "$0"
            exit 0 ;;
        --dpi) [ $# -ge 2 ] || { echo "usage: molveran-fontset [--dpi N] [DIR]" >&2; exit 2; }
            dpi=$2; shift 2 ;;
        --dpi=*) dpi=${1#--dpi=}; shift ;;
        -*) echo "usage: molveran-fontset [--dpi N] [DIR]" >&2; exit 2 ;;
        *) break ;;
    esac
done
[ $# -le 1 ] || { echo "usage: molveran-fontset [--dpi N] [DIR]" >&2; exit 2; }
out=${1:-$share/fonts}
[ -x "$bin/pzmake" ] || { echo "molveran-fontset: $bin/pzmake not found" >&2; exit 1; }
[ -f "$share/make_fontset.sh" ] || { echo "molveran-fontset: $share/make_fontset.sh not found" >&2; exit 1; }
PZMAKE=$bin/pzmake exec sh "$share/make_fontset.sh" ${dpi:+--dpi "$dpi"} "$out"
