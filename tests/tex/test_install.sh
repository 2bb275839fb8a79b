#!/bin/sh
# The installed tree: cmake --install into a temporary prefix, the font set
# built by molveran-fontset, then UTF-8 LaTeX and plain TeX documents typeset
# from the installed TeX tree, converted by the installed molveran and
# rendered by molveran-view, with no environment variable but TEXMFHOME
# (besides PATH and HOME).
#
#   sh tests/tex/test_install.sh REPO BUILD_DIR
#
# Exit status 0 when every check passes, 1 on a failure, 77 when latex,
# dvitype or dvipng is missing.
set -u
repo=$1 build=$2
here=$repo/tests/tex
for tool in latex tex dvitype dvipng cmake; do
    command -v $tool >/dev/null 2>&1 || { echo "SKIP: $tool not found"; exit 77; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/install-test.XXXXXX")
trap '[ -n "${KEEP:-}" ] || rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect() { [ "$2" = "$3" ] || { fail "$1"; echo "   expected: $2"; echo "   actual:   $3"; }; }

P=$tmp/prefix
cmake --install "$build" --prefix "$P" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
for f in bin/molveran bin/pzmake bin/molveran-fontset bin/molveran-view bin/molveran-tex \
         libexec/molveran/molveran-fontcheck share/molveran/latexmkrc \
         share/man/man1/molveran.1 share/man/man1/pzmake.1 share/man/man1/molveran-fontset.1 \
         share/man/man1/molveran-view.1 share/man/man1/molveran-tex.1 \
         share/texmf/tex/plain/molveran/molveran.tex share/texmf/tex/plain/molveran/molveran-gb.tex \
         share/texmf/tex/latex/molveran/molveran.sty share/texmf/fonts/tfm/molveran/ccfnt10.tfm \
         share/texmf/fonts/tfm/molveran/ccdummy.tfm share/texmf/fonts/tfm/molveran/ccu0fnt10.tfm \
         share/texmf/fonts/tfm/molveran/ccu2fnt25.tfm share/texmf/fonts/tfm/molveran/ccu3fnt5.tfm; do
    [ -f "$P/$f" ] || fail "not installed: $f"
done
# The man pages: no roff warnings; SEE ALSO names only pages that exist
# (installed here, or on the system); every option of a --help is in the page.
man1=$P/share/man/man1
for page in "$man1"/*.1; do
    [ -z "$(groff -ww -z -man "$page" 2>&1)" ] || fail "${page##*/}: $(groff -ww -z -man "$page" 2>&1 | head -3)"
    for ref in $(sed -n '/^\.SH "SEE ALSO"/,$s/^\.BR \([^ ]*\) (1).*/\1/p' "$page"); do
        [ -f "$man1/$ref.1" ] || man -w "$ref" >/dev/null 2>&1 || fail "${page##*/}: SEE ALSO $ref(1), which does not exist"
    done
done
for cmd in molveran pzmake molveran-tex; do
    for opt in $("$P/bin/$cmd" --help 2>/dev/null | grep -oE '^ +-[A-Za-z0-9](,? +--[a-z-]+)?|^ +--[a-z-]+' | grep -oE -- '--?[A-Za-z0-9-]+'); do
        grep -q -- "$(printf '%s' "$opt" | sed 's/-/\\\\-/g')" "$man1/$cmd.1" || fail "$cmd.1 lacks the option $opt"
    done
done

"$P/bin/molveran-fontset" >/dev/null 2>"$tmp/fontset.err" || { fail "molveran-fontset"; cat "$tmp/fontset.err"; }
[ -f "$P/share/molveran/fonts/ccfonts.def" ] || fail "molveran-fontset wrote no ccfonts.def"
[ -f "$P/share/molveran/fonts/unifonts.def" ] || fail "molveran-fontset wrote no unifonts.def"

# Only PATH, HOME and TEXMFHOME (and the sanitizer's settings of a sanitizer build).
clean() {
    env -i PATH=/usr/bin:/bin HOME="$tmp/home" TEXMFHOME="$P/share/texmf" \
        ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} ${UBSAN_OPTIONS:+UBSAN_OPTIONS=$UBSAN_OPTIONS} "$@"
}
mkdir -p "$tmp/home"

# Page tokens of NAME.dvi in $tmp/NAME.tok; moves dropped.
tokens() {
    (cd "$tmp" && clean dvitype "$1.dvi") > "$tmp/$1.dvitype" 2>&1
    awk -f "$here/dvi_tokens.awk" "$tmp/$1.dvitype" | sed 's/ mv:[0-9-]*//g' > "$tmp/$1.tok"
}
page() { sed -n "s/^page $2: //p" "$tmp/$1.tok"; }

# convert NAME: molveran and molveran-view on NAME.dvi; the PK files go beside
# the installed program (no CCPKPATH), the glyph fonts come from the
# installed font set (no CCHZPATH).
convert() {
    (cd "$tmp" && clean "$P/bin/molveran" -y -r300 "$1.dvi" "$1-cc.dvi") > "$tmp/$1.conv" 2>&1 ||
        { fail "$1: molveran"; tail -3 "$tmp/$1.conv"; return; }
    grep -q 'Warning\|not found' "$tmp/$1.conv" && fail "$1: molveran complained: $(grep 'Warning\|not found' "$tmp/$1.conv")"
    [ -n "$(ls "$P/bin/pixel/dpi888/" 2>/dev/null)" ] || fail "$1: no PK files in $P/bin/pixel/dpi888"
    (cd "$tmp" && clean "$P/bin/molveran-view" png "$1-cc.dvi" "$P/bin/pixel" 300 "$1-%d.png") > "$tmp/$1.view" 2>&1 ||
        { fail "$1: molveran-view"; tail -5 "$tmp/$1.view"; return; }
    [ -s "$tmp/$1-1.png" ] || fail "$1: no page rendered"
}

# --- LaTeX: sections, table of contents, running heads, captions, footnotes ---
latex_doc() { # CLASS
    cat <<TEX
\\documentclass{$1}
\\usepackage{molveran}
\\pagestyle{headings}
\\begin{document}
\\tableofcontents
$2
\\section{桃花源记}\\label{s1}
晋太元中，武陵人捕鱼为业。\\footnote{注：{\\kai 楷体}脚注——见第\\ref{s2} 节。}
缘溪行，忘路之远近。{\\Large 大字}{\\small 小字}
\\begin{figure}[h]\\centering\\rule{1cm}{1cm}\\caption{图一·\\hei 黑体说明}\\end{figure}
\\section{\\hei 第二节}\\label{s2}
English text and a formula \$x^2\$, see section~\\ref{s1}.
\\textbf{加粗}与\\emph{强调\\emph{回}强调}。\\par
\\noindent\\mbox{有20度和 English 中文}
\\newpage
正文
\\end{document}
TEX
}

# The codes of the pairs of a text, as the tokens of FONT: "FONT:48 FONT:33 ...".
pairs() { # FONT TEXT
    printf '%s' "$2" > "$tmp/pairs.utf8"
    sh "$P/share/molveran/utf8-to-gb.sh" "$tmp/pairs.utf8" "$tmp/pairs.gb" &&
        od -A n -t u1 "$tmp/pairs.gb" | tr -s ' ' '\n' | grep . |
        awk -v f="$1" '{ printf "%s%s:%d", (NR > 1 ? " " : ""), f, $1 - 128 }'
}
chinese_in() { # NAME PAGE FONT: the codes of FONT on the page
    page "$1" "$2" | tr ' ' '\n' | grep "^$3:" | paste -sd' ' -
}

for class in article report book; do
    name=l-$class
    chapter=
    [ $class = article ] || chapter='\chapter{\hei 第一章}'
    latex_doc $class "$chapter" > "$tmp/$name.tex"
    for run in 1 2; do
        (cd "$tmp" && clean latex -interaction=nonstopmode -halt-on-error "$name.tex") > "$tmp/$name.out" 2>&1 ||
            { fail "$class: latex run $run"; grep -A3 '^!' "$tmp/$name.log" | head -8; continue 2; }
    done
    grep -q '^!' "$tmp/$name.log" && fail "$class: errors in the log"
    grep -Eq 'Rerun|undefined|Unicode character' "$tmp/$name.log" && fail "$class: second run not settled: $(grep -E 'Rerun|undefined|Unicode' "$tmp/$name.log")"
    # The .toc and .aux hold the characters as their own bytes.
    grep -q '桃花源记' "$tmp/$name.toc" || fail "$class: the title is not in the .toc as UTF-8"
    grep -q '\\hei *第二节' "$tmp/$name.toc" || fail "$class: \\hei is not kept in the .toc"
    tokens "$name"
    all=$(cat "$tmp/$name.tok")
    # The title in the heading size (\Large, 14.4 pt), the TOC entry in the
    # body size, the footnote at 8 pt.
    printf '%s' "$all" | grep -q "$(pairs ccfnt14 桃花源记)" || fail "$class: section title not in ccfnt14"
    printf '%s' "$all" | grep -q "$(pairs ccfnt10 桃花源记)" || fail "$class: TOC entry not in ccfnt10"
    printf '%s' "$all" | grep -q "xxx:ZiTi=? xxx:ZiTi=A $(pairs ccfnt8 注：) xxx:ZiTi=B $(pairs ccfnt8 楷体) xxx:ZiTi=A $(pairs ccfnt8 脚注——见第)" ||
        fail "$class: footnote not in ccfnt8 between a push and a pop"
    printf '%s' "$all" | grep -q "xxx:ZiTi=? xxx:ZiTi=A $(pairs ccfnt10 图一·) xxx:ZiTi=C $(pairs ccfnt10 黑体说明) xxx:ZiTi=A xxx:ZiTi=>" ||
        fail "$class: caption not in its typeface between a push and a pop"
    printf '%s' "$all" | grep -q "$(pairs ccfnt14 大字)" || fail "$class: \\Large text not in ccfnt14"
    # Headings in bold (typeface E, the bold A; \hei in a heading: G, the bold
    # C), emphasis in Kai (B) and back in nested emphasis, the gap between
    # Chinese and Latin text (a quarter em, 163840 sp at 10 pt).
    printf '%s' "$all" | grep -q "xxx:ZiTi=E $(pairs ccfnt14 桃花源记)" || fail "$class: section title not bold"
    printf '%s' "$all" | grep -q "xxx:ZiTi=C xxx:ZiTi=G $(pairs ccfnt14 第二节)" || fail "$class: Hei section title not bold Hei"
    printf '%s' "$all" | grep -q "xxx:ZiTi=E $(pairs ccfnt10 加粗) xxx:ZiTi=A $(pairs ccfnt10 与) xxx:ZiTi=B $(pairs ccfnt10 强调) xxx:ZiTi=A $(pairs ccfnt10 回) xxx:ZiTi=B $(pairs ccfnt10 强调) xxx:ZiTi=A $(pairs ccfnt10 。)" ||
        fail "$class: bold, emphasis and nested emphasis"
    awk -f "$here/dvi_tokens.awk" "$tmp/$name.dvitype" | grep -q "$(pairs ccfnt10 有) mv:163840 cmr10:50 cmr10:48 mv:163840 $(pairs ccfnt10 度和) mv:163840 cmr10:69 [^x]* mv:163840 $(pairs ccfnt10 中文)" ||
        fail "$class: the gaps between Chinese and Latin text"
    # around \ref in the footnote (8 pt: 131072 sp; after it from the space in the
    # source), the number in cmr8 (2 or 1.1)
    awk -f "$here/dvi_tokens.awk" "$tmp/$name.dvitype" | grep -q "$(pairs ccfnt8 见第) mv:131072 cmr8:[0-9]*\( cmr8:[0-9]*\)* mv:131072 $(pairs ccfnt8 节)" ||
        fail "$class: the gaps around a reference"
    printf '%s' "$all" | grep -q "$(pairs ccfnt9 小字)" || fail "$class: \\small text not in ccfnt9"
    # The running head of the last page: the title of section 2 (article) or
    # chapter 1, in \hei, in the head's typeface between a push and a pop.
    last=$(tail -n 1 "$tmp/$name.tok")
    printf '%s' "$last" | grep -Eq "^page [0-9]+: \\[ \\[ \\[ xxx:ZiTi=\\? xxx:ZiTi=A \\[[^]]* xxx:ZiTi=C ($(pairs ccfnt10 第二节)|$(pairs ccfnt10 第一章))[^>]* xxx:ZiTi=>" ||
        fail "$class: running head: $last"
    # The same document in EUC-CN (detected) gives the same pages.
    sh "$P/share/molveran/utf8-to-gb.sh" "$tmp/$name.tex" "$tmp/$name-euc.tex" || fail "$class: conversion to EUC-CN"
    for run in 1 2; do
        (cd "$tmp" && clean latex -interaction=nonstopmode -halt-on-error "$name-euc.tex") > /dev/null 2>&1 ||
            { fail "$class: latex of the EUC-CN document"; grep -A3 '^!' "$tmp/$name-euc.log" | head -8; break; }
    done
    tokens "$name-euc"
    # (boxes aside: a case change of LaTeX's own and the one for EUC-CN group differently)
    [ "$(sed 's/ [][]//g' "$tmp/$name.tok")" = "$(sed 's/ [][]//g' "$tmp/$name-euc.tok")" ] ||
        fail "$class: the EUC-CN document gives other pages"
    convert "$name"
done

# --- the package's options for bold, emphasis and the gap ---
C=$(pairs ccfnt10 中) B=$(pairs ccfnt10 粗) E=$(pairs ccfnt10 强)
while IFS='|' read -r opt want; do
    [ -n "$opt" ] || continue
    name=opt-$(printf '%s' "$opt" | tr -c 'a-z' '-')
    printf '\\documentclass{article}\n\\usepackage[%s]{molveran}\n\\begin{document}\n\\noindent\\mbox{中\\textbf{粗}\\emph{强}a中}\n\\end{document}\n' "$opt" > "$tmp/$name.tex"
    (cd "$tmp" && clean latex -interaction=nonstopmode -halt-on-error "$name.tex") > /dev/null 2>&1 ||
        { fail "option $opt: latex"; grep -A3 '^!' "$tmp/$name.log" | head -4; continue; }
    (cd "$tmp" && clean dvitype "$name.dvi") > "$tmp/$name.dvitype" 2>&1
    # from the first 中 to the last
    got=$(awk -f "$here/dvi_tokens.awk" "$tmp/$name.dvitype" | grep -o "$C.*$C")
    expect "option $opt" "$want" "$got"
done <<OPTIONS
utf8|$C xxx:ZiTi=E $B xxx:ZiTi=B $E mv:163840 cmr10:97 mv:163840 xxx:ZiTi=A $C
boldhei|$C xxx:ZiTi=C $B xxx:ZiTi=B $E mv:163840 cmr10:97 mv:163840 xxx:ZiTi=A $C
emph=C|$C xxx:ZiTi=E $B xxx:ZiTi=C $E mv:163840 cmr10:97 mv:163840 xxx:ZiTi=A $C
emph=none|$C xxx:ZiTi=E $B xxx:ZiTi=A $E mv:163840 cmr10:97 mv:163840 xxx:ZiTi=A $C
nogap|$C xxx:ZiTi=E $B xxx:ZiTi=B $E cmr10:97 xxx:ZiTi=A $C
OPTIONS

# --- line ends inside Chinese text: after a footnote mark, a group, \label ---
cat > "$tmp/ends.tex" <<'TEX'
\documentclass{article}
\usepackage{molveran}
\begin{document}
\noindent\mbox{查\footnote{x}从}\par
\noindent\mbox{查\footnote{x}
从}\par
\noindent\mbox{{要求。”}为此\label{a}中}\par
\noindent\mbox{{要求。”}
为此\label{a}
中}
\end{document}
TEX
if (cd "$tmp" && clean latex -interaction=nonstopmode -halt-on-error ends.tex) > /dev/null 2>&1; then
    (cd "$tmp" && clean dvitype ends.dvi) > "$tmp/ends.dvitype" 2>&1
    # each \mbox as one line of tokens, its footnote mark's number dropped
    awk -f "$here/dvi_tokens.awk" "$tmp/ends.dvitype" | sed -n 's/^page 1: //p' |
        sed 's/cmr7:[0-9]*/cmr7:N/g; s/mv:4063232 ccfnt10/\nccfnt10/g' | grep '^ccfnt10' |
        sed 's/ ] ] ].*//; s/ ] ] \[.*//' > "$tmp/ends.lines"
    expect "line ends: four boxes" 4 "$(wc -l < "$tmp/ends.lines" | tr -d ' ')"
    expect "line end after a footnote mark" "$(sed -n 1p "$tmp/ends.lines")" "$(sed -n 2p "$tmp/ends.lines")"
    expect "line ends after a group and \\label" "$(sed -n 3p "$tmp/ends.lines")" "$(sed -n 4p "$tmp/ends.lines")"
else
    fail "line ends: latex"; grep -A3 '^!' "$tmp/ends.log" | head -4
fi

# --- plain TeX from the installed tree ---
printf '\\input molveran\n\\count0=3 中文{\\kai 楷体}\n\\bye\n' > "$tmp/plain.tex"
(cd "$tmp" && clean tex -interaction=nonstopmode -halt-on-error plain.tex) > /dev/null 2>&1 ||
    { fail "plain: tex"; grep -A3 '^!' "$tmp/plain.log"; }
tokens plain
expect "plain: pairs" "xxx:ZiTi=A [ $(pairs ccfnt10 中文) xxx:ZiTi=B $(pairs ccfnt10 楷体) xxx:ZiTi=A" \
    "$(page plain 3 | sed 's/.*xxx:ZiTi=> \[ //; s/ \].*//')"
convert plain

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all installation checks passed"
