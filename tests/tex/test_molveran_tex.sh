#!/bin/sh
# molveran-tex and the font check of the viewer routes, on the installed
# tree (cmake --install into a temporary prefix, the font set built by
# molveran-fontset), with no environment variable but PATH, HOME and
# TEXMFHOME:
#   - two LaTeX documents in one directory, built one after the other and
#     again: each PDF has its own text and its contents the right pages;
#   - two documents converted by hand into one PK directory: molveran-view
#     refuses the one whose fonts were replaced, naming font, directory and
#     remedy; each kind of font file on its own;
#   - TeX errors (status, the message with its file and line), a path with
#     spaces, the outputs and what remains, latexmk -pdfdvi.
#
#   sh tests/tex/test_molveran_tex.sh REPO BUILD_DIR
#
# Exit status 0 when every check passes, 1 on a failure, 77 when latex,
# dvipdfmx, dvipng or pdftotext is missing.
set -u
repo=$1 build=$2
for tool in latex tex dvipdfmx dvipng dvips pdftotext cmake; do
    command -v $tool >/dev/null 2>&1 || { echo "SKIP: $tool not found"; exit 77; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/molveran-tex-test.XXXXXX")
trap '[ -n "${KEEP:-}" ] || rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect() { [ "$2" = "$3" ] || { fail "$1"; echo "   expected: $2"; echo "   actual:   $3"; }; }

P=$tmp/prefix
cmake --install "$build" --prefix "$P" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
"$P/bin/molveran-fontset" >/dev/null 2>"$tmp/fontset.err" || { echo "FAIL: molveran-fontset"; cat "$tmp/fontset.err"; exit 1; }
mkdir -p "$tmp/home"
# Only PATH, HOME and TEXMFHOME (and the sanitizer's settings of a sanitizer build).
clean() {
    env -i PATH="$P/bin:/usr/bin:/bin" HOME="$tmp/home" TEXMFHOME="$P/share/texmf" \
        ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} ${UBSAN_OPTIONS:+UBSAN_OPTIONS=$UBSAN_OPTIONS} "$@"
}

# A LaTeX document whose contents take more than a page, so that the page
# numbers settle only in the third run: sections TITLE1 ... TITLE<N>, each
# with TEXT, every fifth on a new page (no gap between Chinese and Latin
# text, so that a title and its number stay one word in the PDF's text).
document() { # TITLE TEXT N
    printf '%s\n' '\documentclass{article}' '\usepackage[nogap]{molveran}' '\begin{document}' '\tableofcontents'
    i=1
    while [ $i -le "$3" ]; do
        printf '\\section{%s}\n%s\n' "$1$i" "$2"
        [ $((i % 5)) -ne 0 ] || printf '%s\n' '\newpage'
        i=$((i + 1))
    done
    printf '%s\n' '\end{document}'
}

# The pages of PDF on which the contents say that the sections TITLE<k>
# start, against the pages where they do start: "k:page" pairs, one a line.
toc_pages() { # PDF TITLE
    n=$(pdfinfo "$1" 2>/dev/null | sed -n 's/^Pages: *//p')
    p=1
    while [ "$p" -le "${n:-0}" ]; do
        pdftotext -layout -f $p -l $p "$1" - 2>/dev/null | tr '\f' '\n' | sed "s/^/$p /"
        p=$((p + 1))
    done | awk -v t="$2" '
        $0 ~ t "[0-9]+ " && $NF ~ /^[0-9]+$/ && !seen_body {      # a contents line
            for (i = 2; i <= NF; i++) if (index($i, t) == 1) { k = substr($i, length(t) + 1); toc[k] = $NF }
            next }
        index($0, t) { seen_body = 1
            for (i = 2; i <= NF; i++) if (index($i, t) == 1 && substr($i, length(t) + 1) ~ /^[0-9]+$/ && !(substr($i, length(t) + 1) in body))
                body[substr($i, length(t) + 1)] = $1 }
        END { for (k in body) printf "%s:%s:%s\n", k, toc[k], body[k] }' | sort -n
}
# Every "k:listed:actual" of toc_pages agrees, and there are N of them.
check_toc() { # NAME PDF TITLE N
    got=$(toc_pages "$2" "$3")
    expect "$1: sections found in the PDF" "$4" "$(printf '%s\n' "$got" | grep -c .)"
    bad=$(printf '%s\n' "$got" | awk -F: '$2 != $3')
    [ -z "$bad" ] || fail "$1: contents page numbers (section:listed:actual): $(printf '%s' "$bad" | paste -sd' ' -)"
}

# --- two documents in one directory, one after the other, and again ---
mkdir -p "$tmp/two"
document 桃花 晋太元中，武陵人捕鱼为业。缘溪行，忘路之远近。 30 > "$tmp/two/a.tex"
document 天地 日月盈昃，辰宿列张。寒来暑往，秋收冬藏。 25 > "$tmp/two/b.tex"
for round in 1 2; do
    for doc in a b; do
        (cd "$tmp" && clean molveran-tex two/$doc.tex) > "$tmp/$doc.out" 2>&1 ||
            { fail "round $round, $doc: molveran-tex failed"; cat "$tmp/$doc.out"; continue; }
    done
    # Each PDF holds its own text only, with its contents' page numbers right.
    for doc in a:桃花:天地:30 b:天地:桃花:25; do
        IFS=: read -r d own other n <<EOF
$doc
EOF
        pdftotext "$tmp/two/$d.pdf" "$tmp/$d.txt" 2>/dev/null || { fail "round $round: no text in $d.pdf"; continue; }
        grep -q "${own}7" "$tmp/$d.txt" || fail "round $round: $d.pdf lacks its text ${own}7"
        ! grep -q "$other" "$tmp/$d.txt" || fail "round $round: $d.pdf has the other document's text $other"
        check_toc "round $round, $d" "$tmp/two/$d.pdf" "$own" "$n"
    done
done
# The contents needed a third run; the progress says why each run was made.
expect "runs of a" "latex two/a.tex (run 1)|latex two/a.tex (run 2: a.aux a.toc changed)|latex two/a.tex (run 3: a.aux a.toc changed)" \
    "$(sed -n 's/^molveran-tex: \(latex .*\)/\1/p' "$tmp/a.out" | paste -sd'|' -)"
# Only the outputs and each document's font directory remain.
expect "files left" "a-fonts a.pdf a.tex b-fonts b.pdf b.tex" "$(cd "$tmp/two" && ls | paste -sd' ' -)"
for f in tmp.map tmp000.pk tmp000.tfm vf/tmp000.vf tmpf0s00.pfb tmpf0s00.tfm; do
    [ -f "$tmp/two/a-fonts/dpi888/$f" ] || fail "a's fonts: no $f"
done
# With --keep the auxiliary files stay, and a build on top of them is settled after one run.
for run in 1 2; do
    (cd "$tmp/two" && clean molveran-tex --keep b) > "$tmp/keep.out" 2>&1 || { fail "--keep: molveran-tex failed"; cat "$tmp/keep.out"; }
done
expect "--keep, again" "molveran-tex: latex b.tex (run 1)" "$(grep 'latex' "$tmp/keep.out")"
for f in b.aux b.log b.toc b.dvi b-pk.dvi; do [ -f "$tmp/two/$f" ] || fail "--keep removed $f"; done
check_toc "--keep" "$tmp/two/b.pdf" 天地 25

# --- the other outputs; a path with spaces, from another directory ---
mkdir -p "$tmp/my dir"
printf '\\input molveran\n中文{\\kai 楷体}\n\\vfill\\eject\n第二页\n\\bye\n' > "$tmp/my dir/plain doc.tex"
if (cd "$tmp/home" && clean molveran-tex -r 300 -j 2 --png --ps --dvi "$tmp/my dir/plain doc") > "$tmp/sp.out" 2>&1; then
    expect "outputs" "plain doc-1.png plain doc-2.png plain doc-fonts plain doc-pk.dvi plain doc.ps plain doc.tex" \
        "$(cd "$tmp/my dir" && ls | paste -sd' ' -)"
    grep -q "^molveran-tex: dvipng: wrote $tmp/my dir/plain doc-1.png ... $tmp/my dir/plain doc-2.png (2 pages)\$" "$tmp/sp.out" ||
        fail "png progress line: $(grep dvipng "$tmp/sp.out")"
    grep -q '^molveran-tex: tex ' "$tmp/sp.out" || fail "plain TeX not run with tex: $(head -1 "$tmp/sp.out")"
    (cd "$tmp/my dir" && clean molveran-view png "plain doc-pk.dvi" "plain doc-fonts" 300 "p%02d.png") > "$tmp/view.out" 2>&1 ||
        { fail "molveran-view of the kept DVI file"; cat "$tmp/view.out"; }
    expect "view report of two pages" "wrote p01.png ... p02.png (2 pages)" "$(tail -n 1 "$tmp/view.out" | sed 's/^.*: wrote/wrote/')"
    # The PNG pages hold the document's own glyphs: a blank page is all white.
    [ "$(od -A n -t u1 "$tmp/my dir/plain doc-1.png" | wc -l)" -gt 20 ] || fail "first page is nearly empty"
else
    fail "path with spaces: molveran-tex failed"; cat "$tmp/sp.out"
fi
if command -v dvisvgm >/dev/null 2>&1; then
    (cd "$tmp/my dir" && clean molveran-tex -q --svg "plain doc.tex") > "$tmp/svg.out" 2>&1 || { fail "--svg failed"; cat "$tmp/svg.out"; }
    expect "-q prints nothing" "" "$(cat "$tmp/svg.out")"
    grep -q "glyph-name='uni7B2C'" "$tmp/my dir/plain doc-2.svg" 2>/dev/null || fail "--svg: no 第 on page 2"
    # Characters of bitmap glyph fonts alone have no Type 1 font: refused, no page left.
    printf '\\input molveran\n{\\dotmatrix 点阵}\n\\bye\n' > "$tmp/my dir/dots.tex"
    status=0
    (cd "$tmp/my dir" && clean molveran-tex -q --svg dots) > "$tmp/svg.out" 2>&1 || status=$?
    expect "--svg of bitmap glyphs: status" 1 $status
    grep -q "dvisvgm could not embed the fonts tmp000" "$tmp/svg.out" || fail "--svg of bitmap glyphs: $(cat "$tmp/svg.out")"
    [ ! -e "$tmp/my dir/dots-1.svg" ] || fail "--svg of bitmap glyphs left dots-1.svg"
fi

# --- a bibliography from a .bib file: bibtex between the LaTeX runs; the
# .aux file of an \include goes, another one stays ---
mkdir -p "$tmp/bib"
printf '%s\n' '@book{tao, author = {Tao Yuanming}, title = {Peach Blossom Spring}, year = {421}, publisher = {Jin}}' > "$tmp/bib/r.bib"
printf '%s\n' '\documentclass{article}' '\usepackage{molveran}' '\begin{document}' '\include{c1}' \
    '\bibliographystyle{plain}' '\bibliography{r}' '\end{document}' > "$tmp/bib/c.tex"
printf '%s\n' '桃花源记\cite{tao}。' > "$tmp/bib/c1.tex"
: > "$tmp/bib/keep.aux"
(cd "$tmp/bib" && clean molveran-tex c) > "$tmp/bib.out" 2>&1 || { fail "bibliography: molveran-tex failed"; cat "$tmp/bib.out"; }
pdftotext "$tmp/bib/c.pdf" - 2>/dev/null | grep -q '^桃花源记 \?\[1\]。' || fail "bibliography: the citation is not [1]"
pdftotext "$tmp/bib/c.pdf" - 2>/dev/null | grep -q '^\[1\] Tao Yuanming. Peach Blossom Spring' || fail "bibliography: no entry"
expect "bibliography: files left" "c-fonts c.pdf c.tex c1.tex keep.aux r.bib" "$(cd "$tmp/bib" && ls | paste -sd' ' -)"

# --- TeX errors: status 1, the failing step, TeX's message with file and line ---
mkdir -p "$tmp/err"
printf '\\documentclass{article}\n\\usepackage{molveran}\n\\begin{document}\n中文\n\\input{part}\n\\end{document}\n' > "$tmp/err/main.tex"
printf '第一行\n第二行\\nosuchmacro\n' > "$tmp/err/part.tex"
printf '\\input molveran\n中文\n\\input nofile\n\\bye\n' > "$tmp/err/plain.tex"
for c in "main.tex|latex err/main.tex failed (run 1):|err/part.tex:2: Undefined control sequence.|l.2 第二行\\nosuchmacro" \
         "plain|tex err/plain.tex failed (run 1):|err/plain.tex:3: I can't find file \`nofile'.|l.3 \\input nofile"; do
    doc=${c%%|*} want=${c#*|}
    status=0
    (cd "$tmp" && clean molveran-tex "err/$doc") > "$tmp/err.out" 2>&1 || status=$?
    expect "$doc: status" 1 $status
    expect "$doc: message" "$want" "$(grep -v '(run 1)$' "$tmp/err.out" | sed 's/^molveran-tex: //' | paste -sd'|' -)"
done
[ ! -e "$tmp/err/main-fonts" ] || fail "a failed TeX run went on to molveran"
status=0
(cd "$tmp" && clean molveran-tex err/none.tex) > "$tmp/err.out" 2>&1 || status=$?
expect "missing document: status" 1 $status
status=0
(cd "$tmp" && clean molveran-tex -r 0 err/main.tex) > "$tmp/err.out" 2>&1 || status=$?
expect "-r 0: status" 2 $status

# --- two documents by hand into one PK directory: the viewer refuses ---
mkdir -p "$tmp/shared"
printf '\\input molveran\n中文{\\kai 楷体}\n\\bye\n' > "$tmp/shared/one.tex"
printf '\\input molveran\n天地玄黄宇宙洪荒\n\\bye\n' > "$tmp/shared/two.tex"
# (with bitmap glyphs among them: a Type 1 font of their own, no virtual font)
printf '\\input molveran\n中文{\\dotmatrix 点阵}\n\\bye\n' > "$tmp/shared/three.tex"
printf '\\input molveran\n天地{\\dotmatrix 玄黄}\n\\bye\n' > "$tmp/shared/four.tex"
for d in one two three four; do
    (cd "$tmp/shared" && clean tex $d.tex && mkdir -p $d-pk &&
        clean CCPKPATH="$d-pk/dpi\$d" molveran -q -y -t -r300 $d.dvi $d-cc.dvi &&
        clean CCPKPATH="pk/dpi\$d" molveran -q -y -t -r300 $d.dvi $d-cc.dvi) > /dev/null 2>&1 ||
        fail "shared: $d: tex or molveran failed"
done
# one-cc.dvi's tmp000 was replaced by the later ones': each driver route refuses it.
for mode in png pdf ps; do
    status=0
    (cd "$tmp/shared" && clean molveran-view $mode one-cc.dvi pk 300) > "$tmp/view.out" 2>&1 || status=$?
    expect "shared, $mode: status" 1 $status
    grep -q "^font tmp000 of one-cc.dvi (checksum [0-9A-F]\{8\}) is not the one in pk/dpi888: tmp000.pk has [0-9A-F]\{8\}, tmp000.tfm has" "$tmp/view.out" ||
        fail "shared, $mode: the font is not named: $(cat "$tmp/view.out")"
    grep -q "convert it again with molveran -r300 into that directory, or give each document its own directory" "$tmp/view.out" ||
        fail "shared, $mode: no remedy: $(cat "$tmp/view.out")"
    ! grep -q "wrote" "$tmp/view.out" || fail "shared, $mode: the driver ran"
done
(cd "$tmp/shared" && clean molveran-view png four-cc.dvi pk 300 four-%d.png) > "$tmp/view.out" 2>&1 ||
    { fail "shared: four-cc.dvi (the last one converted) refused with its own fonts"; cat "$tmp/view.out"; }
expect "view report" "molveran-view: wrote four-1.png" "$(tail -n 1 "$tmp/view.out" | sed 's|^.*/molveran-view:|molveran-view:|')"
# Each kind of file on its own: the first document's own directory, with one
# file from the second's, named in the line of the font whose file it is.
expect "the virtual font route's files" "tmp.map tmp000.pk tmp000.tfm tmpf0s00.pfb tmpf0s00.tfm tmpf3s00.pfb tmpf3s00.tfm vf" \
    "$(cd "$tmp/shared/one-pk/dpi888" && ls | paste -sd' ' -)"
expect "the Type 1 route's files" "tmp.map tmp000.pfb tmp000.pk tmp000.tfm" "$(cd "$tmp/shared/three-pk/dpi888" && ls | paste -sd' ' -)"
for c in one:two:tmp000.pk:tmp000 one:two:tmp000.tfm:tmp000 one:two:vf/tmp000.vf:tmp000 \
         one:two:tmpf0s00.tfm:tmpf0s00 one:two:tmpf0s00.pfb:tmpf0s00 one:two:tmp.map:tmpf0s00 \
         three:four:tmp000.pfb:tmp000 three:four:tmp.map:tmp000; do
    IFS=: read -r first second file font <<EOF
$c
EOF
    rm -rf "$tmp/shared/mix" && cp -r "$tmp/shared/$first-pk" "$tmp/shared/mix" &&
        cp "$tmp/shared/$second-pk/dpi888/$file" "$tmp/shared/mix/dpi888/$file"
    status=0
    (cd "$tmp/shared" && clean molveran-view pdf $first-cc.dvi mix 300) > "$tmp/view.out" 2>&1 || status=$?
    expect "$file from another run: status" 1 $status
    expect "$file from another run: the files named" "$file has" \
        "$(sed -n "s/^font $font of [^ ]* (checksum [0-9A-F]*) is not the one in mix\/dpi888: \(.*\) [0-9A-F]\{8\}\$/\1/p" "$tmp/view.out")"
done
# Damaged files.
rm -rf "$tmp/shared/mix" && cp -r "$tmp/shared/one-pk" "$tmp/shared/mix"
head -c 8 "$tmp/shared/one-pk/dpi888/tmp000.pk" > "$tmp/shared/mix/dpi888/tmp000.pk"
head -c 40 "$tmp/shared/one-pk/dpi888/vf/tmp000.vf" > "$tmp/shared/mix/dpi888/vf/tmp000.vf"
(cd "$tmp/shared" && clean molveran-view png one-cc.dvi mix 300) > "$tmp/view.out" 2>&1 &&
    fail "a truncated PK file was not refused"
grep -q ": tmp000.pk is damaged (truncated preamble)\$" "$tmp/view.out" || fail "truncated PK file: $(cat "$tmp/view.out")"
grep -q "^font tmp000 of one-cc.dvi: vf/tmp000.vf in mix/dpi888 is damaged (not a complete virtual font)\$" "$tmp/view.out" ||
    fail "truncated virtual font: $(cat "$tmp/view.out")"
cp "$tmp/shared/one-pk/dpi888/tmp000.pk" "$tmp/shared/mix/dpi888/tmp000.pk"
head -c 100 "$tmp/shared/one-cc.dvi" > "$tmp/shared/cut.dvi"
(cd "$tmp/shared" && clean molveran-view png cut.dvi mix 300) > "$tmp/view.out" 2>&1 && fail "a truncated DVI file was not refused"
grep -q "cut.dvi: not a complete DVI file" "$tmp/view.out" || fail "truncated DVI file: $(cat "$tmp/view.out")"
rm -f "$tmp/shared/mix/dpi888/tmp000.pk"
status=0
(cd "$tmp/shared" && clean molveran-view pdf one-cc.dvi mix 300) > "$tmp/view.out" 2>&1 || status=$?
expect "missing PK file: status" 1 $status
grep -q ": there is no tmp000.pk" "$tmp/view.out" || fail "missing PK file not named: $(cat "$tmp/view.out")"
(cd "$tmp/shared" && clean molveran-view pdf one-cc.dvi one-pk 300) > "$tmp/view.out" 2>&1 ||
    { fail "one-cc.dvi refused with its own directory"; cat "$tmp/view.out"; }

# --- latexmk -pdfdvi with the installed latexmkrc ---
if command -v latexmk >/dev/null 2>&1; then
    mkdir -p "$tmp/mk"
    cp "$tmp/two/a.tex" "$tmp/mk/a.tex"
    (cd "$tmp/mk" && clean latexmk -r "$P/share/molveran/latexmkrc" -pdfdvi a) > "$tmp/mk.out" 2>&1 ||
        { fail "latexmk -pdfdvi failed"; tail -20 "$tmp/mk.out"; }
    [ -d "$tmp/mk/a-fonts/dpi888" ] || fail "latexmk: no a-fonts"
    check_toc "latexmk" "$tmp/mk/a.pdf" 桃花 30
fi

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all molveran-tex checks passed"
