#!/bin/sh
# Tests of the TeX side: the placeholder TFM fonts, molveran.tex and the
# helper scripts in tex/.
#
#   sh tests/tex/test_tex.sh [REPO [TABLE_DIR]]
#
# TABLE_DIR holds molveran-gb.tex, made by the build (default REPO/build/tex).
# Exit status 0 when every check passes, 1 on a failure, 77 when TeX Live's
# tex, pltotf, tftopl or dvitype is missing.
set -u

repo=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
table_dir=${2:-$repo/build/tex}
[ -f "$table_dir/molveran-gb.tex" ] || { echo "FAIL: $table_dir/molveran-gb.tex missing (build first)"; exit 1; }
here=$repo/tests/tex
for tool in tex pltotf tftopl dvitype iconv; do
    command -v $tool >/dev/null 2>&1 || { echo "SKIP: $tool not found"; exit 77; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tex-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect NAME EXPECTED ACTUAL
expect() {
    if [ "$2" != "$3" ]; then
        fail "$1"
        echo "   expected: $2"
        echo "   actual:   $3"
    fi
}

tfm_word() { od -A n -j "$2" -N 4 -t u1 "$1" | awk '{ print (($1 * 256 + $2) * 256 + $3) * 256 + $4 }'; }

TEXINPUTS=".:$repo/tex:$table_dir:"
TFMFONTS=".:$repo/tex:"
export TEXINPUTS TFMFONTS

# --- placeholder fonts --------------------------------------------------------
test_fonts() {
    # The committed fonts are what the script builds.
    "$repo/tex/make_tfm.sh" -d "$tmp/tfm" >/dev/null || fail "make_tfm.sh failed"
    for f in "$tmp"/tfm/*.tfm; do
        cmp -s "$f" "$repo/tex/${f##*/}" || fail "tex/${f##*/} differs from what make_tfm.sh builds"
    done

    for entry in 5:5 6:6 7:7 8:8 9:9 10:10 11:10.95 12:12 14:14.4 17:17.28 20:20.74 25:24.88; do
        n=${entry%%:*} size=${entry#*:}
        tfm=$repo/tex/ccfnt$n.tfm
        [ -f "$tfm" ] || { fail "ccfnt$n.tfm missing"; continue; }
        want=$(awk -v s="$size" 'BEGIN { printf "%d", int(s * 1048576 + 0.5) }')
        expect "ccfnt$n design size" "$want" "$(tfm_word "$tfm" 28)"
        expect "ccfnt$n checksum" "$want" "$(tfm_word "$tfm" 24)"
        # Characters 0x21..0x7E, each 0.5 x (0.8 + 0.2) em; nothing else.
        tftopl "$tfm" > "$tmp/f.pl"
        expect "ccfnt$n character count" 94 "$(grep -c '^(CHARACTER' "$tmp/f.pl")"
        expect "ccfnt$n first and last" "(CHARACTER O 41|(CHARACTER O 176" \
            "$(grep '^(CHARACTER' "$tmp/f.pl" | sed -n '1p;$p' | paste -sd'|' -)"
        expect "ccfnt$n dimensions" "94 (CHARDP R 0.2)|94 (CHARHT R 0.8)|94 (CHARWD R 0.5)" \
            "$(grep -o '(CHAR[WHD][DTP] R [0-9.]*)' "$tmp/f.pl" | sort | uniq -c | sed 's/^ *//' | paste -sd'|' -)"
        grep -q '(QUAD R 1.0)' "$tmp/f.pl" || fail "ccfnt$n: quad is not one em"
    done

    tftopl "$repo/tex/ccdummy.tfm" > "$tmp/d.pl"
    expect "ccdummy characters" "> ? @ A B C D E F G H I J K L M N O P Q R S T U V W X Y Z" \
        "$(grep '^(CHARACTER' "$tmp/d.pl" | sed 's/(CHARACTER C //; s/(CHARACTER O 76/>/; s/(CHARACTER O 77/?/; s/(CHARACTER O 100/@/' | paste -sd' ')"
    if grep -Eq 'CHAR(WD|HT|DP) R [^0]|CHAR(WD|HT|DP) R 0\.[0-9]*[1-9]' "$tmp/d.pl"; then
        fail "ccdummy has a character of nonzero size"
    fi

    # Extra sizes on request; bad requests are refused.
    "$repo/tex/make_tfm.sh" -d "$tmp/x" ccfnt13=13 >/dev/null || fail "make_tfm.sh ccfnt13=13"
    expect "ccfnt13 checksum" 13631488 "$(tfm_word "$tmp/x/ccfnt13.tfm" 24)"
    [ ! -e "$tmp/x/ccdummy.tfm" ] || fail "make_tfm.sh with a size list also built ccdummy"
    for bad in ccfnt13 foo=13 ccfnt13=x ccfnt13=0.5; do
        if "$repo/tex/make_tfm.sh" -d "$tmp/x" "$bad" >/dev/null 2>&1; then
            fail "make_tfm.sh accepted '$bad'"
        fi
    done
}

# --- macros -------------------------------------------------------------------
# Run tex on a UTF-8 source $tmp/NAME.utf8 twice: converted with
# utf8-to-gb.sh (NAME.tex, EUC-CN) and as it is (NAME-u.tex). Leaves the page
# tokens in $tmp/NAME.tok; the two routes must give the same pages.
tex_tokens() { # NAME
    (cd "$tmp" && tex -interaction=nonstopmode -halt-on-error "$1.tex" >/dev/null 2>&1) ||
        { fail "$1: tex failed"; grep -A2 '^!' "$tmp/$1.log"; return 1; }
    (cd "$tmp" && dvitype "$1.dvi") > "$tmp/$1.dvitype" 2>&1
    awk -f "$here/dvi_tokens.awk" "$tmp/$1.dvitype" > "$tmp/$1.tok"
}
run_tex() { # NAME
    "$repo/tex/utf8-to-gb.sh" "$tmp/$1.utf8" "$tmp/$1.tex" || { fail "$1: conversion"; return 1; }
    tex_tokens "$1" || return 1
    grep -q 'molveran-gb' "$tmp/$1.log" && fail "$1: the EUC-CN file was not recognised as such"
    cp "$tmp/$1.utf8" "$tmp/$1-u.tex"
    tex_tokens "$1-u" || return 1
    cmp -s "$tmp/$1.tok" "$tmp/$1-u.tok" || { fail "$1: UTF-8 and EUC-CN routes differ"; diff "$tmp/$1.tok" "$tmp/$1-u.tok" | head -5; }
}
page() { sed -n "s/^page $2: //p" "$tmp/$1.tok"; }

test_macros() {
    cat > "$tmp/m.utf8" <<'TEX'
\input molveran
\def\ccheadface{C}
\def\case#1#2{\count0=#1 \shipout\hbox{{#2}}}
\case1{a啊b}
\case2{啊阿齄}
\case3{\ccsize{12}啊{\ccsize{25}啊}啊\cctiny 啊\ccscriptsize 啊\ccfootnotesize 啊%
  \ccsmall 啊\ccnormalsize 啊\cclarge 啊\ccLarge 啊\ccLARGE 啊\cchuge 啊\ccHuge 啊%
  \ccsize{11}啊}
\case4{啊{\kai 啊}啊\ziti{C}啊\zitipush\hei\ming 啊\zitipop 啊\dotmatrix 啊}
\case5{\zitichar{D}啊\zitichar ?\zitichar >}
\case6{啊 啊
啊 a 啊
a 啊}
\case7{$x啊$}
\case8{“啊”，《啊》}
\case9{①αЯāㄅあア┌}
\case{10}{a\ziti{B} 啊\zitichar{C} 啊}
\count0=99
啊
\bye
TEX
    run_tex m || return
    # Each pair is the two codes (byte - 0x80) in the placeholder font; the
    # font around it is untouched.
    expect "pair in ccfnt10" "cmr10:97 ccfnt10:48 ccfnt10:33 cmr10:98" "$(page m 1)"
    expect "first and last codes" "ccfnt10:48 ccfnt10:33 ccfnt10:48 ccfnt10:34 ccfnt10:119 ccfnt10:126" "$(page m 2)"
    expect "sizes" "ccfnt12:48 ccfnt12:33 ccfnt25:48 ccfnt25:33 ccfnt12:48 ccfnt12:33 ccfnt5:48 ccfnt5:33 ccfnt7:48 ccfnt7:33 ccfnt8:48 ccfnt8:33 ccfnt9:48 ccfnt9:33 ccfnt10:48 ccfnt10:33 ccfnt12:48 ccfnt12:33 ccfnt14:48 ccfnt14:33 ccfnt17:48 ccfnt17:33 ccfnt20:48 ccfnt20:33 ccfnt25:48 ccfnt25:33 ccfnt11:48 ccfnt11:33" \
        "$(page m 3)"
    # Placeholder fonts are used at their design size (molveran takes the
    # glyph height from the checksum, the width from the scaled size).
    if grep -E '^Font [0-9]+: ccfnt' "$tmp/m.dvitype" | grep -q scaled; then
        fail "a placeholder font is loaded at a size other than its design size"
    fi
    expect "typefaces" "ccfnt10:48 ccfnt10:33 xxx:ZiTi=B ccfnt10:48 ccfnt10:33 xxx:ZiTi=A ccfnt10:48 ccfnt10:33 xxx:ZiTi=C ccfnt10:48 ccfnt10:33 xxx:ZiTi=? xxx:ZiTi=C xxx:ZiTi=A ccfnt10:48 ccfnt10:33 xxx:ZiTi=> ccfnt10:48 ccfnt10:33 xxx:ZiTi=D ccfnt10:48 ccfnt10:33 xxx:ZiTi=A xxx:ZiTi=A xxx:ZiTi=A xxx:ZiTi=A" \
        "$(page m 4)"
    expect "ccdummy typefaces" "ccdummy:68 ccfnt10:48 ccfnt10:33 ccdummy:63 ccdummy:62" "$(page m 5)"
    # A space or line end between Chinese characters vanishes; next to other
    # text it is an interword space (cmr10: 218453 sp).
    expect "spaces" "ccfnt10:48 ccfnt10:33 ccfnt10:48 ccfnt10:33 ccfnt10:48 ccfnt10:33 mv:218453 cmr10:97 mv:218453 ccfnt10:48 ccfnt10:33 mv:218453 cmr10:97 mv:218453 ccfnt10:48 ccfnt10:33" \
        "$(page m 6)"
    expect "math mode" "cmmi10:120 [ ccfnt10:48 ccfnt10:33 ]" "$(page m 7)"
    expect "punctuation codes" "ccfnt10:33 ccfnt10:48 ccfnt10:48 ccfnt10:33 ccfnt10:33 ccfnt10:49 ccfnt10:35 ccfnt10:44 ccfnt10:33 ccfnt10:54 ccfnt10:48 ccfnt10:33 ccfnt10:33 ccfnt10:55" \
        "$(page m 8)"
    expect "symbol rows 2..9" "ccfnt10:34 ccfnt10:89 ccfnt10:38 ccfnt10:65 ccfnt10:39 ccfnt10:65 ccfnt10:40 ccfnt10:33 ccfnt10:40 ccfnt10:69 ccfnt10:36 ccfnt10:34 ccfnt10:37 ccfnt10:34 ccfnt10:41 ccfnt10:48" \
        "$(page m 9)"
    expect "no space after typeface commands" "cmr10:97 xxx:ZiTi=B ccfnt10:48 ccfnt10:33 ccdummy:67 ccfnt10:48 ccfnt10:33 xxx:ZiTi=A" \
        "$(page m 10)"
    # The page built by plain TeX's output routine: headline and footline in
    # \ccheadface between a push and a pop; the typeface set at load time.
    last=$(tail -n 1 "$tmp/m.tok" | sed 's/^page [0-9]*: //' | tr ' ' '\n' | grep -E '^xxx:|ccfnt' | paste -sd' ')
    expect "headline, body and footline" "xxx:ZiTi=? xxx:ZiTi=C xxx:ZiTi=> xxx:ZiTi=A ccfnt10:48 ccfnt10:33 xxx:ZiTi=? xxx:ZiTi=C xxx:ZiTi=>" "$last"
}

# Chinese characters per line of a paragraph: one "[...]" per line.
lines() { page "$1" "$2" | sed 's/ mv:[0-9-]*//g; s/ccfnt10://g' | sed 's/^ *\[ *//; s/ *\] *$//; s/ *\] *\[ */|/g'; }

test_breaking() {
    # Ten em wide at 10pt: exactly ten characters fit on a line.
    cat > "$tmp/b.utf8" <<'TEX'
\input molveran
\hsize=100pt \parindent=0pt \parfillskip=0pt plus 1fil \tolerance=10000
\hbadness=10000 \hfuzz=0pt
\def\case#1#2{\count0=#1 \shipout\vbox{#2\par}}
\case1{一二三四五六七八九十一二三四五六七八九十一二三}
\case2{一二三四五六七八九十。二三}
\case3{一二三四五六七八九《十二三》}
\case4{一二三四五六七八九十
一二三四五六七八九十一}
\count0=99
\bye
TEX
    run_tex b || return
    grep -q 'Overfull' "$tmp/b.log" && fail "breaking: overfull line"
    expect "full lines" 3 "$(lines b 1 | tr '|' '\n' | wc -l | tr -d ' ')"
    expect "ten characters a line" "20 20 6" "$(lines b 1 | tr '|' '\n' | awk '{ printf "%s%d", (NR > 1 ? " " : ""), NF }')"
    # 。 (codes 33 35) may not begin a line: 十 goes down with it.
    expect "no break before closing punctuation" "18|8" \
        "$(lines b 2 | tr '|' '\n' | awk '{ printf "%s%d", (NR > 1 ? "|" : ""), NF }')"
    expect "closing punctuation follows 十" "33 35" "$(lines b 2 | cut -d'|' -f2 | cut -d' ' -f3-4)"
    # 《 (codes 33 54) may not end a line.
    expect "no break after opening punctuation" "18|10" \
        "$(lines b 3 | tr '|' '\n' | awk '{ printf "%s%d", (NR > 1 ? "|" : ""), NF }')"
    expect "opening punctuation begins line 2" "33 54" "$(lines b 3 | cut -d'|' -f2 | cut -d' ' -f1-2)"
    # A line end between Chinese characters joins them.
    expect "line end joins" "20|20|2" \
        "$(lines b 4 | tr '|' '\n' | awk '{ printf "%s%d", (NR > 1 ? "|" : ""), NF }')"
}

# A run that must stop with MESSAGE in the log.
expect_tex_error() { # NAME MESSAGE BODY
    printf '\\input molveran\n%s\n\\bye\n' "$3" > "$tmp/$1.utf8"
    "$repo/tex/utf8-to-gb.sh" "$tmp/$1.utf8" "$tmp/$1.tex" || { fail "$1: conversion"; return; }
    if (cd "$tmp" && tex -interaction=nonstopmode -halt-on-error "$1.tex" >/dev/null 2>&1); then
        fail "$1: tex accepted it"
    elif ! grep -q "^! $2" "$tmp/$1.log"; then
        fail "$1: expected '! $2'"; grep '^!' "$tmp/$1.log"
    fi
}

test_errors() {
    expect_tex_error pop '\\zitipop without \\zitipush' '\zitipop'
    pushes='\zitipush\zitipush\zitipush\zitipush\zitipush\zitipush\zitipush\zitipush'
    expect_tex_error push16 'Too many \\zitipush' "$pushes$pushes"
    # Fifteen are fine (the sixteenth level is kept for headlines).
    printf '\\input molveran\n%s\\zitipush\\zitipush\\zitipush\\zitipush\\zitipush\\zitipush\\zitipush 啊\n\\bye\n' \
        "\\zitipush\\zitipush\\zitipush\\zitipush\\zitipush\\zitipush\\zitipush\\zitipush" > "$tmp/p15.utf8"
    # 15 of the document and one each for headline and footline.
    run_tex p15 && expect "fifteen pushes" 17 "$(tr ' ' '\n' < "$tmp/p15.tok" | grep -c 'xxx:ZiTi=?$')"
    # A lead byte followed by an ASCII character.
    printf '\\input molveran\n\\message{x}' > "$tmp/bad.tex"
    printf '\260x\n\\bye\n' >> "$tmp/bad.tex"
    if (cd "$tmp" && tex -interaction=nonstopmode -halt-on-error bad.tex >/dev/null 2>&1); then
        fail "invalid byte pair accepted"
    else
        grep -q '^! Invalid GB 2312 byte pair' "$tmp/bad.log" || fail "invalid byte pair: wrong message"
    fi
}

# A file written with printf FORMAT that tex must stop on with MESSAGE.
expect_raw_error() { # NAME MESSAGE FORMAT
    printf "$3" > "$tmp/$1.tex"
    if (cd "$tmp" && tex -interaction=nonstopmode -halt-on-error "$1.tex" >/dev/null 2>&1); then
        fail "$1: tex accepted it"
    elif ! grep -q "^! $2" "$tmp/$1.log"; then
        fail "$1: expected '! $2'"; grep '^!' "$tmp/$1.log"
    fi
}

test_encodings() {
    # UTF-8 input: what GB 2312 lacks is named; bytes that are not UTF-8 stop.
    expect_raw_error latin 'Character U+00E4 is not in GB 2312' '\\input molveran\n\344\270\255\303\244\n\\bye\n'
    expect_raw_error emoji 'Character U+1F600 is not in GB 2312' '\\input molveran\n\344\270\255\360\237\230\200\n\\bye\n'
    expect_raw_error euc_as_utf8 'Invalid UTF-8 byte "B0' '\\def\\molveranencoding{utf8}\\input molveran\n\260\241\n\\bye\n'
    expect_raw_error cut_utf8 'Invalid UTF-8 byte sequence' '\\def\\molveranencoding{utf8}\\input molveran\n\344xy\n\\bye\n'
    expect_raw_error unknown 'Unknown input encoding "latin1"' '\\input molveran\n\\ccinputencoding{latin1}\n\\bye\n'
    # The same pair from the encodings, the aliases of the GB 18030 mapping,
    # the encoding chosen by hand, detected, and switched in the middle.
    want="ccfnt10:48 ccfnt10:33 ccfnt10:33 ccfnt10:42 ccfnt10:33 ccfnt10:42 ccfnt10:33 ccfnt10:36 ccfnt10:33 ccfnt10:36 ccfnt10:33 ccfnt10:43 ccfnt10:33 ccfnt10:43"
    for c in "utf8:\\input molveran\n啊\342\200\224\342\200\225\302\267\343\203\273\343\200\234\357\275\236" \
             "euc:\\input molveran\n\260\241\241\252\241\252\241\244\241\244\241\253\241\253" \
             "euc_by_hand:\\def\\molveranencoding{euc}\\input molveran\n\260\241\241\252\241\252\241\244\241\244\241\253\241\253" \
             "euc_first_pair_is_utf8:\\input molveran\n\304\241\260\241\241\252\241\252\241\244\241\244\241\253\241\253" \
             "switched:\\input molveran\n\\ccinputencoding{euc}\260\241\241\252\241\252\\ccinputencoding{utf8}\302\267\343\203\273\343\200\234\357\275\236"; do
        name=${c%%:*}
        printf '\\count0=7 '"${c#*:}"'\n\\bye\n' > "$tmp/$name.tex"
        w=$want
        [ "$name" = euc_first_pair_is_utf8 ] && w="ccfnt10:68 ccfnt10:33 $want"  # C4 A1, then the rest
        tex_tokens "$name" && expect "encoding $name" "$w" "$(page "$name" 7 | tr ' ' '\n' | grep ccfnt | paste -sd' ' -)"
    done
}

test_convert() {
    printf '\357\273\277\344\270\255x\n' > "$tmp/c.utf8"      # BOM, 中, x
    "$repo/tex/utf8-to-gb.sh" "$tmp/c.utf8" "$tmp/c.gb" || fail "utf8-to-gb.sh failed"
    expect "utf8-to-gb.sh output" "d6d0780a" "$(od -A n -t x1 "$tmp/c.gb" | tr -d ' \n')"
    printf '\360\237\230\200\n' > "$tmp/e.utf8"               # an emoji: not in GB 2312
    if "$repo/tex/utf8-to-gb.sh" "$tmp/e.utf8" "$tmp/e.gb" 2>/dev/null; then
        fail "utf8-to-gb.sh accepted a character outside GB 2312"
    fi
    [ ! -e "$tmp/e.gb" ] || fail "utf8-to-gb.sh left a partial output behind"
    # The aliases convert; what does not is named with its line.
    printf 'a\n\342\200\224\302\267\343\200\234\n' > "$tmp/a.utf8"
    "$repo/tex/utf8-to-gb.sh" "$tmp/a.utf8" "$tmp/a.gb" || fail "utf8-to-gb.sh refused the aliases"
    expect "aliases" "610aa1aaa1a4a1ab0a" "$(od -A n -t x1 "$tmp/a.gb" | tr -d ' \n')"
    for c in "x\n\344\270\255\342\200\223\n:2: U+2013 is not in GB 2312" \
             "\344\270\255\360\237\230\200:1: U+1F600 is not in GB 2312" \
             "x\ny\n\260\241\n:3: the byte 0xB0, which is not UTF-8"; do
        printf "${c%%:*}" > "$tmp/r.utf8"
        msg=$("$repo/tex/utf8-to-gb.sh" "$tmp/r.utf8" "$tmp/r.gb" 2>&1) && fail "utf8-to-gb.sh accepted ${c%%:*}"
        expect "utf8-to-gb.sh report" "$repo/tex/utf8-to-gb.sh: $tmp/r.utf8:${c#*:}" "$msg"
    done
}

test_view() {
    # Arguments are checked before any driver runs.
    v=$repo/tex/molveran-view.sh
    # (a page without fonts: the font check has nothing to refuse)
    (cd "$tmp" && tex -interaction=batchmode '\shipout\hbox{}\end' && mv texput.dvi x.dvi) >/dev/null 2>&1 ||
        fail "tex could not make an empty page"
    MOLVERAN_FONTCHECK=$table_dir/../tools/fontcheck/molveran-fontcheck
    export MOLVERAN_FONTCHECK
    mkdir -p "$tmp/pk/dpi888"
    for args in "gif $tmp/x.dvi $tmp/pk 300" "png $tmp/x.dvi $tmp/pk 0" "png $tmp/x.dvi $tmp/pk 3x" \
                "png $tmp/none.dvi $tmp/pk 300" "png $tmp/x.dvi $tmp/nopk 300" "png $tmp/x.dvi"; do
        # shellcheck disable=SC2086
        if sh "$v" $args >/dev/null 2>&1; then fail "molveran-view.sh accepted: $args"; fi
    done
    # The driver sees PKFONTS=<PKDIR>: and the right options; a PKDIR that
    # ends in dpi888 stands for its parent. mktexpk stays on, except for the
    # generated fonts (a prefix and three digits, with a file of the prefix
    # in PKDIR/dpi888).
    mkdir -p "$tmp/bin"
    : > "$tmp/pk/dpi888/tmp000.pk"
    cat > "$tmp/bin/dvipng" <<'SH'
#!/bin/sh
echo "PKFONTS=$PKFONTS MKTEXPK=${MKTEXPK-unset} ARGS=$*"
mktexpk --dpi 300 tmp001 || echo "not made: tmp001"
mktexpk --dpi 300 tcrm1000
SH
    cat > "$tmp/bin/mktexpk" <<'SH'
#!/bin/sh
echo "mktexpk $*"
SH
    cat > "$tmp/bin/dvips" <<'SH'
#!/bin/sh
echo "dvips: Font tmp000 not found; characters will be left blank." >&2
echo "dvips: Font tcrm1000 at 300 not found" >&2
SH
    chmod +x "$tmp/bin/dvipng" "$tmp/bin/dvips" "$tmp/bin/mktexpk"
    got=$(cd "$tmp" && PATH="$tmp/bin:$PATH" PKFONTS= sh "$v" png x.dvi pk/dpi888/ 300 out.png -l 1 2>/dev/null | paste -sd'|' -)
    expect "dvipng call" "PKFONTS=pk: MKTEXPK=unset ARGS=-D 300 -Q 1 -o out.png -l 1 x.dvi|not made: tmp001|mktexpk --dpi 300 tcrm1000" "$got"
    got=$(cd "$tmp" && PATH="$tmp/bin:$PATH" PKFONTS= sh "$v" png x.dvi pk 600 2>/dev/null | head -n 1)
    expect "dvipng default output" "PKFONTS=pk: MKTEXPK=unset ARGS=-D 600 -Q 1 -o x%d.png x.dvi" "$got"
    if msg=$(cd "$tmp" && PATH="$tmp/bin:$PATH" sh "$v" ps x.dvi pk 300 2>&1); then
        fail "molveran-view.sh ignored a font that the driver could not find"
    fi
    # Each missing font with its own cause.
    printf '%s\n' "$msg" | grep -q 'generated fonts tmp000 in pk/dpi888; was x.dvi converted with molveran -r300?' ||
        fail "molveran-view.sh: no hint for the missing generated font: $msg"
    printf '%s\n' "$msg" | grep -q 'could not find or make the fonts tcrm1000 ' ||
        fail "molveran-view.sh: no hint for the missing document font: $msg"
}

test_fonts
test_macros
test_breaking
test_errors
test_encodings
test_convert
test_view

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all TeX-side checks passed"
