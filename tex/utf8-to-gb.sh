#!/bin/sh
# Convert a UTF-8 TeX source to GB 2312 (EUC-CN), for old tools that want
# EUC-CN (molveran.tex and molveran.sty read UTF-8 themselves).
#
#   tex/utf8-to-gb.sh IN.tex OUT.tex
#
# Like  iconv -f UTF-8 -t GB2312 IN.tex > OUT.tex,  except that
#   - a leading byte-order mark is dropped;
#   - the characters that other mappings of GB 2312 (GB 18030, GBK) give other
#     code points become those of the converter: U+00B7 middle dot -> A1A4,
#     U+2014 em dash -> A1AA, U+301C wave dash -> A1AB (the same list as
#     molveran-gb.tex, the table of molveran.tex);
#   - a character that GB 2312 does not have is reported with its line and
#     its code point, and no half-written OUT.tex is left behind.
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
[ -r "$in" ] || { echo "$0: $in: cannot read the file" >&2; exit 1; }
tmp="$out.tmp$$"
trap 'rm -f "$tmp" "$tmp.line"' EXIT

# U+00B7 C2 B7 -> U+30FB E3 83 BB; U+2014 E2 80 94 -> U+2015 E2 80 95;
# U+301C E3 80 9C -> U+FF5E EF BD 9E.
to_converter() {
    LC_ALL=C sed -e '1s/^\xEF\xBB\xBF//' -e 's/\xC2\xB7/\xE3\x83\xBB/g' \
        -e 's/\xE2\x80\x94/\xE2\x80\x95/g' -e 's/\xE3\x80\x9C/\xEF\xBD\x9E/g' "$@"
}

# The code point of the UTF-8 character at the start of the input, "U+XXXX",
# or the bytes in hexadecimal when they are not UTF-8.
code_point() {
    LC_ALL=C od -A n -t u1 -N 4 | awk '{
        b1 = $1; n = b1 < 128 ? 0 : b1 >= 240 ? 3 : b1 >= 224 ? 2 : b1 >= 192 ? 1 : -1
        cp = n == 0 ? b1 : n == 1 ? b1 - 192 : n == 2 ? b1 - 224 : b1 - 240
        ok = n >= 0 && NF > n
        for (i = 2; ok && i <= n + 1; i++) {
            if ($i < 128 || $i > 191) ok = 0
            cp = cp * 64 + $i - 128
        }
        if (ok) printf "U+%04X", cp
        else printf "the byte 0x%02X, which is not UTF-8", b1
    }'
}

if to_converter "$in" | iconv -f UTF-8 -t GB2312 > "$tmp" 2>/dev/null; then
    mv "$tmp" "$out"
    exit 0
fi
# Find the first line that does not convert and the character in it.
line=0
to_converter "$in" | while IFS= read -r text || [ -n "$text" ]; do
    line=$((line + 1))
    printf '%s\n' "$text" > "$tmp.line"
    if ! err=$(iconv -f UTF-8 -t GB2312 < "$tmp.line" 2>&1 >/dev/null); then
        pos=$(printf '%s' "$err" | sed -n 's/.*position \([0-9][0-9]*\).*/\1/p' | head -n 1)
        what="a character"
        [ -n "$pos" ] && what=$(tail -c +"$((pos + 1))" "$tmp.line" | code_point)
        case $what in
            U+*) echo "$0: $in:$line: $what is not in GB 2312" >&2 ;;
            *) echo "$0: $in:$line: $what" >&2 ;;
        esac
        exit 3
    fi
done && echo "$0: $in: not convertible to GB 2312" >&2
exit 1
