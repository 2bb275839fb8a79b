#!/bin/sh
# Convert a UTF-8 TeX source to GB 2312 (EUC-CN) for molveran.tex.
#
#   tex/utf8-to-gb.sh IN.tex OUT.tex
#
# Same as  iconv -f UTF-8 -t GB2312 IN.tex > OUT.tex,  except that a leading
# byte-order mark is dropped and a failed conversion (a character that GB 2312
# does not have) leaves no half-written OUT.tex behind.
set -eu
if [ $# -ne 2 ]; then
    echo "usage: $0 IN.tex OUT.tex" >&2
    exit 2
fi
in=$1 out=$2
if [ "$in" = "$out" ]; then
    echo "$0: input and output must differ" >&2
    exit 2
fi
tmp="$out.tmp$$"
trap 'rm -f "$tmp"' EXIT
if ! sed '1s/^\xEF\xBB\xBF//' "$in" | iconv -f UTF-8 -t GB2312 > "$tmp"; then
    echo "$0: $in: not convertible to GB 2312 (see the position above)" >&2
    exit 1
fi
mv "$tmp" "$out"
