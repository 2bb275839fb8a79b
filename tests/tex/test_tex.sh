#!/bin/sh
# Tests of the TeX side: the placeholder TFM fonts, molveran.tex and the
# helper scripts in tex/.
#
#   sh tests/tex/test_tex.sh [REPO [TABLE_DIR]]
#
# TABLE_DIR holds molveran-gb.tex, made by the build (default REPO/build/tex).
# Exit status 0 when every check passes, 1 on a failure, 77 when TeX Live's
# tex, etex, pltotf, tftopl or dvitype is missing.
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
tex_tokens() { # NAME (ENGINE=etex for e-TeX)
    (cd "$tmp" && ${ENGINE:-tex} -interaction=nonstopmode -halt-on-error "$1.tex" >/dev/null 2>&1) ||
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
    # (the gap after Chinese text before a Latin letter: see test_typography)
    expect "pair in ccfnt10" "cmr10:97 ccfnt10:48 ccfnt10:33 mv:163840 cmr10:98" "$(page m 1)"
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
    # A space or line end between Chinese characters vanishes; next to Latin
    # text it is the gap (a quarter em: 163840 sp).
    expect "spaces" "ccfnt10:48 ccfnt10:33 ccfnt10:48 ccfnt10:33 ccfnt10:48 ccfnt10:33 mv:163840 cmr10:97 mv:163840 ccfnt10:48 ccfnt10:33 mv:163840 cmr10:97 mv:163840 ccfnt10:48 ccfnt10:33" \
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

# Bold, emphasis, the gap between Chinese and Latin text, line ends inside
# Chinese text, the double dash. Knuth's tex cannot see what the last item
# of a list is: the gap after Latin text there needs a space in the source;
# e-TeX adds it without.
test_typography() {
    cat > "$tmp/ty.utf8" <<'TEX'
\input molveran
\def\case#1#2{\count0=#1 \shipout\hbox{#2}}
\case1{中a}
\case2{中 a}
\case3{a中}
\case4{a 中}
\case5{中，a 中， a}
\case6{a “中 a。}
\case7{中12中 中 12 中}
\case8{\cclatingapoff 中a 中 a a中 a 中}
\case9{\def\cclatingap{.5}\ccsize{10}中a}
\case{10}{{\it a\/}中 $x$中}
\case{11}{{中}
中}
\case{12}{中\footnote{*}{x}
中}
\case{13}{中\empty{}
中 \empty 中}
\case{14}{{a}
中}
\case{15}{——中 —}
\case{16}{{\bf 中}中{\it 中}{\sl 中}}
\case{17}{\kai{\it 中}}
\case{18}{{\it\hei 中}{\bf\kai 中}}
\case{19}{{\def\ccboldface{C}\bf 中\hei 中}{\def\ccemphface{}\it 中}}
\case{20}{{\bf 中\rm 中}{\ccbold 中}}
\case{21}{\ccfaces{@AQ}\ziti{Q}中}
\case{22}{中
{\kai 中}}
\case{23}{中
\zitichar{C}中}
\case{24}{中 {\kai abc}}
\case{25}{中
\zitipush\kai 中\zitipop
中}
\case{26}{{\bf 中}}
\case{27}{中}
\case{28}{a {\bf 中}}
\case{29}{a\quad 中 a\hskip 3pt plus 1fil 中}
\count0=99
\bye
TEX
    run_tex ty || return
    cp "$tmp/ty.utf8" "$tmp/ty-e.tex"
    ENGINE=etex tex_tokens ty-e || return
    C="ccfnt10:86 ccfnt10:80" gap=mv:163840 space=mv:218453
    # page | what | tokens with tex | with etex, where they differ
    while IFS='|' read -r n what want want_e; do
        [ -n "$n" ] || continue
        expect "$what (tex)" "$want" "$(page ty "$n")"
        expect "$what (etex)" "${want_e:-$want}" "$(page ty-e "$n")"
    done <<CASES
1|gap before a letter|$C $gap cmr10:97
2|the space becomes the gap|$C $gap cmr10:97
3|gap after a letter|cmr10:97 $C|cmr10:97 $gap $C
4|gap for the space after a letter|cmr10:97 $gap $C
5|no gap or space after punctuation|$C ccfnt10:35 ccfnt10:44 cmr10:97 $gap $C ccfnt10:35 ccfnt10:44 cmr10:97
6|no gap or space before punctuation|cmr10:97 ccfnt10:33 ccfnt10:48 $C $gap cmr10:97 ccfnt10:33 ccfnt10:35
7|digits|$C $gap cmr10:49 cmr10:50 $C $C $gap cmr10:49 cmr10:50 $gap $C|$C $gap cmr10:49 cmr10:50 $gap $C $C $gap cmr10:49 cmr10:50 $gap $C
8|gap switched off: the source's spaces|$C cmr10:97 $space $C $space cmr10:97 $space cmr10:97 $C $space cmr10:97 $space $C
9|gap of another size|$C mv:327680 cmr10:97
10|after an italic correction and a formula|cmti10:97 mv:50275 $C $space cmmi10:120 $C|cmti10:97 mv:214115 $C $space cmmi10:120 $gap $C
11|no space from a line end after a group|$C $C
12|no space from a line end after a footnote mark|$C cmr10:42 $C
13|no space after a command that typesets nothing|$C $C $C
14|a line end after a group with Latin text: the gap|cmr10:97 $gap $C
15|a double dash overlaps in the middle of its two characters|mv:58980 ccfnt10:33 ccfnt10:42 mv:-117960 ccfnt10:33 ccfnt10:42 mv:58980 $C ccfnt10:33 ccfnt10:42
16|bold and emphasis faces (after a group the next character selects again); sl is no emphasis|xxx:ZiTi=E $C xxx:ZiTi=A $C xxx:ZiTi=B $C xxx:ZiTi=A $C
17|emphasis in Kai text is Ming|xxx:ZiTi=B xxx:ZiTi=A $C
18|a typeface chosen in emphasis stays; bold Kai|xxx:ZiTi=C $C xxx:ZiTi=A xxx:ZiTi=B xxx:ZiTi=F $C xxx:ZiTi=A
19|bold in Hei; emphasis not shown|xxx:ZiTi=C $C xxx:ZiTi=C xxx:ZiTi=G $C xxx:ZiTi=A xxx:ZiTi=A $C
20|bold ends with rm; ccbold|xxx:ZiTi=E $C xxx:ZiTi=A $C xxx:ZiTi=E $C
21|a catalogue of other letters|xxx:ZiTi=Q $C
22|no space from a line end before a typeface command|$C xxx:ZiTi=B $C xxx:ZiTi=A
23|nor before zitichar|$C ccdummy:67 $C
24|the space before Latin text stays after the special|$C xxx:ZiTi=B $space cmr10:97 cmr10:98 mv:18205 cmr10:99 xxx:ZiTi=A
25|nor before zitipush and zitipop|$C xxx:ZiTi=? xxx:ZiTi=B $C xxx:ZiTi=> $C
26|a box that ends in bold|xxx:ZiTi=E $C
27|after it the face is selected again|xxx:ZiTi=A $C
28|a space in another font before Chinese text becomes the gap|cmr10:97 $gap xxx:ZiTi=E $C
29|a quad or glue that fills stays|cmr10:97 mv:655361 xxx:ZiTi=A $C $gap cmr10:97 mv:196608 $C
CASES
    # Characters outside GB 2312 (UTF-8 only): the gap, bold, punctuation.
    printf '%s\n' '\input molveran' '\def\case#1#2{\count0=#1 \shipout\hbox{#2}}' \
        '\case1{臺a {\bf 臺}a〝a}' '\count0=99 \bye' > "$tmp/tw.tex"
    tex_tokens tw && expect "outside GB 2312: gap, bold face, no gap at punctuation" \
        "ccu0fnt10:129 ccu0fnt10:250 $gap cmr10:97 $gap xxx:ZiTi=E ccu0fnt10:129 ccu0fnt10:250 $gap cmr10:97 xxx:ZiTi=A ccu0fnt10:48 ccu0fnt10:29 cmr10:97" \
        "$(page tw 1)"
    # An \outer macro right after a character or a dash (plain TeX's \bye).
    for after in 'a character:啊' 'a dash:啊—'; do
        printf '\\input molveran\n%s\\bye\n' "${after#*:}" > "$tmp/outer.tex"
        (cd "$tmp" && tex -interaction=nonstopmode -halt-on-error outer.tex >/dev/null 2>&1) ||
            { fail "an outer macro after ${after%%:*}"; grep -A2 '^!' "$tmp/outer.log"; }
    done
    # In a paragraph: the gap breaks a line like a space; a dash pair never
    # breaks (ten characters fit on a line).
    cat > "$tmp/tb.utf8" <<'TEX'
\input molveran
\hsize=100pt \parindent=0pt \parfillskip=0pt plus 1fil \tolerance=10000 \hbadness=10000
\def\case#1#2{\count0=#1 \shipout\vbox{#2\par}}
\case1{一二三四五六七八九十ab}
\case2{一二三四五六七八九——十}
\count0=99
\bye
TEX
    run_tex tb || return
    expect "a line breaks at the gap" "[ 82 59 ... ] [ cmr10:97 cmr10:98 ]" \
        "$(lines tb 1 | awk -F'|' '{ n = split($1, a, " "); print "[ " a[1] " " a[2] " ... ] [ " $2 " ]" }')"
    expect "the dash pair goes down whole" "18|6" \
        "$(lines tb 2 | tr '|' '\n' | awk '{ printf "%s%d", (NR > 1 ? "|" : ""), NF }')"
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
    for letter in 9 Z; do
        expect_tex_error "face$letter" "Typeface \"$letter\" is not in the font catalogue (served: @ A B C D E F G H)" "\\ziti{$letter}啊"
    done
    expect_tex_error facechar 'Typeface "Z" is not in the font catalogue' '\zitichar{Z}啊'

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
test_typography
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
