#!/bin/sh
# Chinese characters outside GB 2312 through the whole route: a traditional
# Chinese document and one with Extension A and B characters, in plain TeX and
# LaTeX, typeset, converted by molveran -t with the font set of
# tools/make_fontset.sh and made into PDF by the view script (dvipdfmx);
# pdftotext must give every Chinese character back in order, and a character
# that no glyph font has is reported once and prints blank. GB 2312 documents
# (UTF-8 and EUC-CN, plain TeX and LaTeX) still give the DVI files that the
# macros gave before (tests/tex/reference, compared after the preamble, whose
# comment holds the date).
#
#   sh tests/tex/test_unicode.sh REPO BUILD_DIR
#
# Exit status 0 when every check passes, 1 on a failure, 77 when TeX Live's
# tex, latex, dvipdfmx or poppler's pdftotext is missing.
set -u
repo=$1 build=$2
for tool in tex latex dvipdfmx pdftotext iconv od; do
    command -v $tool >/dev/null 2>&1 || { echo "SKIP: $tool not found"; exit 77; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/unicode-test.XXXXXX")
trap '[ -n "${KEEP:-}" ] || rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect() { [ "$2" = "$3" ] || { fail "$1"; echo "   expected: $2"; echo "   actual:   $3"; }; }

TEXINPUTS=".:$repo/tex:$build/tex:"
TFMFONTS=".:$repo/tex:"
MOLVERAN_FONTCHECK=$build/tools/fontcheck/molveran-fontcheck  # the view script's font check
export TEXINPUTS TFMFONTS MOLVERAN_FONTCHECK

typeset() { # ENGINE NAME: twice for LaTeX (the contents)
    runs=1
    [ "$1" = latex ] && runs=2
    while [ $runs -gt 0 ]; do
        (cd "$tmp" && $1 -interaction=nonstopmode -halt-on-error "$2.tex") >/dev/null 2>&1 ||
            { fail "$2: $1 failed"; grep -A3 '^!' "$tmp/$2.log" | head -6; return 1; }
        runs=$((runs - 1))
    done
}

# The bytes of a DVI file after its preamble (15 bytes and the comment).
after_preamble() {
    k=$(od -A n -j 14 -N 1 -t u1 "$1" | tr -d ' ')
    tail -c +$((16 + k)) "$1"
}

# --- GB 2312 documents: the DVI files of before ---------------------------------
test_gb_unchanged() {
    ref=$repo/tests/tex/reference
    cp "$ref/gb-plain.tex" "$ref/gb-latex.tex" "$tmp/"
    "$repo/tex/utf8-to-gb.sh" "$ref/gb-plain.tex" "$tmp/gb-euc.tex" || fail "utf8-to-gb.sh on gb-plain.tex"
    typeset tex gb-plain && typeset tex gb-euc && typeset latex gb-latex || return
    for pair in gb-plain:gb-plain gb-euc:gb-plain gb-latex:gb-latex; do
        after_preamble "$tmp/${pair%%:*}.dvi" > "$tmp/new.bytes"
        after_preamble "$ref/${pair#*:}.dvi" > "$tmp/old.bytes"
        cmp -s "$tmp/new.bytes" "$tmp/old.bytes" || fail "${pair%%:*}: the DVI file differs from $ref/${pair#*:}.dvi"
    done
}

# --- the route of the other characters ------------------------------------------
# The characters of a UTF-8 text beyond ASCII, as code points in hexadecimal,
# one line; the spaces (U+00A0, U+3000) and byte order marks left out.
code_points() {
    iconv -f UTF-8 -t UTF-32BE | od -A n -v -t x1 |
        awk '{ for (i = 1; i <= NF; i++) w[n++] = $i }
             END { for (i = 0; i + 3 < n; i += 4) {
                       c = w[i] w[i + 1] w[i + 2] w[i + 3]
                       if (c > "0000007f" && c != "000000a0" && c != "00003000" && c != "0000feff") printf "%s ", c
                   }
                   print "" }'
}

trad_text='臺灣是一個美麗的島嶼，擁有豐富的歷史與文化。「學而時習之，不亦說乎？」龍飛鳳舞，萬里長城。'
trad_kai='繁體中文的楷書'
trad_hei='黑體顯示：鬱龜'
ext_text='姓名：王䶮、李𠀡、張𠀾。'
ext_hei='㐀䶮'
ext_missing='缺字𰀀。'

write_docs() {
    cat > "$tmp/trad-plain.tex" <<TEX
\\input molveran
\\nopagenumbers
$trad_text
{\\kai $trad_kai}{\\hei $trad_hei}
\\bye
TEX
    cat > "$tmp/ext-plain.tex" <<TEX
\\input molveran
\\nopagenumbers
$ext_text{\\hei $ext_hei}$ext_missing
\\bye
TEX
    cat > "$tmp/trad-latex.tex" <<TEX
\\documentclass{article}
\\usepackage{molveran}
\\pagestyle{empty}
\\begin{document}
\\tableofcontents
\\section{臺灣歷史}
$trad_text\\footnote{註：說明文字。}
{\\kai $trad_kai}{\\hei $trad_hei}
\\begin{figure}[h]\\centering\\rule{1cm}{1cm}\\caption{圖說：鷄與龜}\\end{figure}
\\end{document}
TEX
    cat > "$tmp/ext-latex.tex" <<TEX
\\documentclass{article}
\\usepackage{molveran}
\\pagestyle{empty}
\\begin{document}
\\section*{𠀡䶮}
$ext_text{\\hei $ext_hei}$ext_missing
\\end{document}
TEX
}

# convert NAME EXPECTED-TEXT: molveran -t, the PDF, its text.
convert() {
    rm -rf "$tmp/pk"
    (cd "$tmp" && CCHZPATH=$tmp/fonts/ CCPKPATH=pk/dpi\$d "$build/molveran" -y -t -r600 "$1" "$1-cc") \
        > "$tmp/$1.conv" 2>&1 || { fail "$1: molveran failed: $(tail -2 "$tmp/$1.conv")"; return; }
    (cd "$tmp" && sh "$repo/tex/molveran-view.sh" pdf "$1-cc.dvi" pk 600) > "$tmp/$1.view" 2>&1 ||
        { fail "$1: molveran-view.sh pdf failed: $(tail -3 "$tmp/$1.view")"; return; }
    pdftotext "$tmp/$1-cc.pdf" "$tmp/$1.txt" || { fail "$1: pdftotext"; return; }
    expect "$1: the text of the PDF" "$(printf '%s' "$2" | code_points)" "$(code_points < "$tmp/$1.txt")"
}

test_route() {
    "$repo/tools/make_fontset.sh" -b "$build" "$tmp/fonts" > "$tmp/fontset.log" 2>&1 ||
        { fail "make_fontset.sh: $(tail -3 "$tmp/fontset.log")"; return; }
    grep -q '^A 4E00 5FFF mg_4e00.pz 1.0$' "$tmp/fonts/unifonts.def" || fail "unifonts.def lacks typeface A's U+4E00 file"
    grep -q ' 30000 ' "$tmp/fonts/unifonts.def" && fail "unifonts.def names a file for plane 3, which no font has"
    write_docs
    for doc in trad-plain ext-plain trad-latex ext-latex; do
        engine=tex
        case $doc in *latex) engine=latex ;; esac
        typeset $engine $doc
    done
    convert trad-plain "$trad_text$trad_kai$trad_hei"
    convert ext-plain "$ext_text$ext_hei$ext_missing"
    convert trad-latex "臺灣歷史臺灣歷史$trad_text$trad_kai$trad_hei圖說：鷄與龜註：說明文字。"
    convert ext-latex "𠀡䶮$ext_text$ext_hei$ext_missing"
    # The traditional documents have every glyph; U+30000 has none: it is named
    # once with its first page, and the run ends with status 0.
    for doc in trad-plain trad-latex; do
        grep -q 'Characters not drawn' "$tmp/$doc.conv" && fail "$doc: $(grep 'no glyph' "$tmp/$doc.conv")"
    done
    for doc in ext-plain ext-latex; do
        expect "$doc: the character without a glyph" \
            "Warning: no glyph for U+30000 in typeface A (unifonts.def names no glyph font file for it), first on page 1; it prints blank.|Characters not drawn: 1 without a glyph, 0 invalid pairs dropped." \
            "$(grep -E 'no glyph|not drawn' "$tmp/$doc.conv" | paste -sd'|' -)"
    done
    # The characters outside GB 2312 went through the planes' fonts.
    grep -q 'ccu2fnt' "$tmp/ext-plain.dvi" || fail "ext-plain: no character in the font of plane 2"
    grep -q 'ccu3fnt' "$tmp/ext-plain.dvi" || fail "ext-plain: no character in the font of plane 3"
}

# --- line breaking and spaces around the planes' characters -----------------------
# One line per "|": the tokens (FONT:CODE) of a page's lines, moves dropped.
lines() {
    (cd "$tmp" && dvitype "$1.dvi") > "$tmp/$1.dvitype" 2>&1
    awk -f "$repo/tests/tex/dvi_tokens.awk" "$tmp/$1.dvitype" | sed -n "s/^page $2: //p" |
        sed 's/ mv:[0-9-]*//g; s/^ *\[ *//; s/ *\] *$//; s/ *\] *\[ */|/g'
}
test_breaking() {
    cat > "$tmp/b.tex" <<'TEX'
\input molveran
\hsize=100pt \parindent=0pt \parfillskip=0pt plus 1fil \tolerance=10000
\hbadness=10000 \hfuzz=0pt
\def\case#1#2{\count0=#1 \shipout\vbox{#2\par}}
\case1{一二三四五六七八九臺〙二三}
\case2{一二三四五六七八九〘十二三}
\case3{一二三四五六七八九十﹒二三}
\count0=99
\bye
TEX
    typeset tex b || return
    # 〙 (U+3019) may not begin a line: 臺 goes down with it.
    expect "no break before a plane's closing punctuation" \
        "ccu0fnt10:129 ccu0fnt10:250 ccu0fnt10:48 ccu0fnt10:25" "$(lines b 1 | cut -d'|' -f2 | cut -d' ' -f1-4)"
    # 〘 (U+3018) may not end a line.
    expect "no break after a plane's opening punctuation" \
        "ccu0fnt10:48 ccu0fnt10:24" "$(lines b 2 | cut -d'|' -f2 | cut -d' ' -f1-2)"
    # ﹒ (U+FE52, small full stop) follows 十 onto the second line.
    expect "small full stop" "ccfnt10:74 ccfnt10:46 ccu0fnt10:254 ccu0fnt10:82" \
        "$(lines b 3 | cut -d'|' -f2 | cut -d' ' -f1-4)"
    # A space or line end between two of them vanishes; before Latin text it stays.
    printf '\\input molveran\n\\nopagenumbers\\parindent=0pt\n臺 灣\n𠀡 𠀾 a\n\\bye\n' > "$tmp/s.tex"
    typeset tex s || return
    (cd "$tmp" && dvitype s.dvi) > "$tmp/s.dvitype" 2>&1
    expect "spaces between the planes' characters" \
        "ccu0fnt10:129 ccu0fnt10:250 ccu0fnt10:112 ccu0fnt10:99 ccu2fnt10:0 ccu2fnt10:33 ccu2fnt10:0 ccu2fnt10:62 mv cmr10:97" \
        "$(awk -f "$repo/tests/tex/dvi_tokens.awk" "$tmp/s.dvitype" | sed -n 's/^page 1: //p' |
           tr ' ' '\n' | grep -E '^(ccu|cmr|mv)' | sed 's/^mv:.*/mv/' | paste -sd' ' -)"
}

test_gb_unchanged
test_breaking
test_route
[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all checks passed"
