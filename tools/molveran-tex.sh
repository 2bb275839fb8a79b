#!/bin/sh
# molveran-tex: one command from a Chinese TeX document to PDF (or PNG, PS,
# SVG): TeX as often as the cross references need, molveran into a font
# directory of the document's own, then the driver.
#
#   molveran-tex [options] FILE[.tex]
#   molveran-tex [options] --from-dvi FILE.dvi
#
# Steps, each with a progress line on standard error (not with -q):
#   1. latex (when FILE.tex has a \documentclass or \documentstyle outside a
#      comment) or tex, in FILE's directory, until FILE.aux, .toc, .lof,
#      .lot, .out, .bbl and the other .aux files of the directory come out
#      of a run as they went in (at most 5 runs), with bibtex after a run
#      that cites anew from a .bib file;
#   2. molveran -y -q -rDPI [-jN] [-t] FILE.dvi FILE-pk.dvi, with its fonts
#      in FILE-fonts/dpi888 (CCPKPATH=FILE-fonts/dpi$d), emptied first;
#   3. molveran-view, which checks the fonts and runs the driver:
#      FILE.pdf (dvipdfmx), FILE-N.png (dvipng), FILE.ps (dvips),
#      FILE-N.svg (dvisvgm).
# Without --keep, only the outputs and FILE-fonts/ remain afterwards.
# The exit status is 0 when every step succeeded, 1 when one failed (its
# name and message are printed), 2 for a wrong command line.
set -u
prog=molveran-tex
usage() {
    echo "usage: $prog [--pdf] [--png] [--ps] [--svg] [--dvi] [-r DPI] [-j N] [-o OUT] [-q] [--keep] FILE[.tex]" >&2
    echo "       $prog [options] --from-dvi FILE.dvi" >&2
    exit 2
}
help() {
    cat <<'EOF'
usage: molveran-tex [options] FILE[.tex]
       molveran-tex [options] --from-dvi FILE.dvi

Typesets FILE.tex with latex (a \documentclass) or tex, as often as the
.aux, .toc, .lof, .lot, .out and .bbl files need (at most 5 runs; bibtex for
a .bib bibliography), converts the DVI file with molveran into FILE-fonts/,
and makes FILE.pdf with dvipdfmx.

  --pdf        FILE.pdf (dvipdfmx; the default when no output is named)
  --png        FILE-1.png, FILE-2.png, ... (dvipng, one file a page)
  --ps         FILE.ps (dvips)
  --svg        FILE-1.svg, ... (dvisvgm, one file a page)
  --dvi        FILE-pk.dvi, the converted DVI file (its fonts in FILE-fonts/)
  -r DPI       resolution of the generated fonts and the drivers (default 600)
  -j N         molveran's threads (default: one per processor)
  -o OUT       the output's name, when only one of --pdf and --ps is asked for
  -q           no progress lines (errors and molveran's warnings remain)
  --keep       keep the intermediate files (.aux, .log, FILE.dvi, FILE-pk.dvi ...)
  --from-dvi   FILE.dvi is TeX's output already: convert it and run the driver
  -h, --help   this text

Outputs go beside FILE. Exit status: 0 on success, 1 when a step failed,
2 for a wrong command line.
EOF
    exit 0
}

# --- the command line ---
want_pdf= want_png= want_ps= want_svg= want_dvi=
dpi=600 threads= out= quiet= keep= from_dvi= file=
while [ $# -gt 0 ]; do
    case $1 in
        --pdf) want_pdf=1 ;;
        --png) want_png=1 ;;
        --ps) want_ps=1 ;;
        --svg) want_svg=1 ;;
        --dvi) want_dvi=1 ;;
        --keep) keep=1 ;;
        --from-dvi) from_dvi=1 ;;
        -q) quiet=1 ;;
        -h|--help) help ;;
        -r|-j|-o) [ $# -ge 2 ] || usage
            case $1 in -r) dpi=$2 ;; -j) threads=$2 ;; -o) out=$2 ;; esac
            shift ;;
        -r*) dpi=${1#-r} ;;
        -j*) threads=${1#-j} ;;
        --) shift; [ $# -eq 1 ] || usage; file=$1; break ;;
        -*) echo "$prog: unknown option $1" >&2; usage ;;
        *) [ -z "$file" ] || usage; file=$1 ;;
    esac
    shift
done
[ -n "$file" ] || usage
case $dpi in
    ''|*[!0-9]*|0*) echo "$prog: -r wants a resolution in dpi (1 to 4096), not '$dpi'" >&2; exit 2 ;;
esac
[ "$dpi" -le 4096 ] || { echo "$prog: -r wants a resolution in dpi (1 to 4096), not '$dpi'" >&2; exit 2; }
case $threads in
    '') ;;
    *[!0-9]*|0*) echo "$prog: -j wants a number of threads (1 to 256), not '$threads'" >&2; exit 2 ;;
    *) [ "$threads" -le 256 ] || { echo "$prog: -j wants a number of threads (1 to 256), not '$threads'" >&2; exit 2; } ;;
esac
[ -n "$want_pdf$want_png$want_ps$want_svg$want_dvi" ] || want_pdf=1
if [ -n "$out" ] && { [ "$want_pdf$want_ps" != 1 ] || [ -n "$want_png$want_svg$want_dvi" ]; }; then
    echo "$prog: -o names the output of --pdf or --ps alone" >&2; exit 2
fi

# This script's directory, where the other programs are looked for first.
case $0 in */*) bin=${0%/*} ;; *) bin=. ;; esac
case $bin in /*) ;; *) bin=$(cd -- "$bin" && pwd) ;; esac

# --- the document: its directory (where everything runs) and its name ---
case $file in
    */*) srcdir=${file%/*} name=${file##*/} ;;
    *) srcdir=. name=$file ;;
esac
[ -n "$srcdir" ] || srcdir=/
if [ -n "$from_dvi" ]; then
    name=${name%.dvi}
    [ -f "$file" ] || { echo "$prog: $file: no such file" >&2; exit 1; }
else
    # FILE.tex, or FILE as it stands when it has another extension (TeX's
    # job name is then FILE without it)
    source=$name.tex
    case $name in
        *.tex) source=$name name=${name%.tex} ;;
        *.*) [ ! -f "$srcdir/$name" ] || { source=$name name=${name%.*}; } ;;
    esac
    [ -f "$srcdir/$source" ] || { echo "$prog: $srcdir/$source: no such file" >&2; exit 1; }
fi
# -o is taken from where the command was given.
shown_out=$out
case $out in
    ''|/*) ;;
    *) out="$(pwd)/$out" ;;
esac
cd -- "$srcdir" || { echo "$prog: cannot enter the directory $srcdir" >&2; exit 1; }
here=$PWD
# NAME as the user sees it: beside the file given.
if [ "$srcdir" = . ]; then dp=; else dp=${srcdir%/}/; fi
say() { [ -n "$quiet" ] || printf '%s\n' "$prog: $*" >&2; }
# The failing step, its message, status 1.
fail() { printf '%s\n' "$prog: $*" >&2; exit 1; }

# --- the programs: beside this script first, then the PATH ---
# find_program NAME [SOURCE-TREE-PATH]: its path in $found, beside this
# script (or at SOURCE-TREE-PATH from it) first, then on the PATH.
find_program() {
    for p in "$bin/$1" ${2:+"$bin/$2"}; do
        [ -x "$p" ] && { found=$p; return 0; }
    done
    found=$(command -v "$1" 2>/dev/null)
}
molveran=${MOLVERAN:-}
[ -n "$molveran" ] || { find_program molveran ../build/molveran && molveran=$found; } ||
    fail "molveran not found (beside $bin or on the PATH)"
view=
find_program molveran-view && view=$found
[ -n "$view" ] || { [ -f "$bin/../tex/molveran-view.sh" ] && view="$bin/../tex/molveran-view.sh"; } ||
    fail "molveran-view not found (beside $bin or on the PATH)"

work=$(mktemp -d "${TMPDIR:-/tmp}/molveran-tex.XXXXXX") || fail "cannot make a temporary directory"
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP

# --- 1. TeX until the auxiliary files settle ---
# The auxiliary files that a run reads back, one "checksum size name" line
# each (an absent file has none), in one cksum.
aux_state() {
    set -- "$name.aux" "$name.toc" "$name.lof" "$name.lot" "$name.out" "$name.bbl"
    for f in *.aux; do [ "$f" = "$name.aux" ] || [ ! -f "$f" ] || set -- "$@" "$f"; done
    cksum -- "$@" 2>/dev/null
}
# The files whose lines differ between the states $1 and $2.
changed_files() {
    printf '%s\n%s\n' "$1" "$2" | awk '{ n[$0]++ } END {
        for (l in n) if (n[l] == 1 && l != "") { sub(/^[0-9]+ [0-9]+ /, "", l); f[l] = 1 }
        for (l in f) print l }' | sort | paste -sd' ' -
}
# TeX's first error in its log (file:line: message, or a "!" line) and the
# line of the source where it stopped.
tex_error() {
    log=$1
    first=$(grep -m 1 -E '^(!|[^:]*:[0-9]+: )' "$log" 2>/dev/null)
    [ -n "$first" ] || return 1
    case $first in
        ./*) first=$dp${first#./} ;;
    esac
    printf '%s\n' "$first"
    grep -A 12 -F -x -e "$(grep -m 1 -E '^(!|[^:]*:[0-9]+: )' "$log")" "$log" | grep -m 1 '^l\.[0-9]' || :
}

made_aux= ran_bibtex=
if [ -z "$from_dvi" ]; then
    # (-8bit: tex shows the document's bytes in its messages as they are)
    if grep -Eq -e '^[^%]*\\document(class|style)' -- "$source"; then engine=latex eight=; else engine=tex eight=-8bit; fi
    command -v $engine >/dev/null 2>&1 || fail "$engine not found"
    # the .aux files that were there before, between newlines
    before_aux='
'
    for f in *.aux; do [ ! -f "$f" ] || before_aux="$before_aux$f
"; done
    run=1 reason= bib_cites= ran_bibtex=
    # bibtex NAME: a warning, not a failure, when it cannot make the .bbl.
    run_bibtex() {
        bib_cites=$cites ran_bibtex=1
        say "bibtex $dp$name"
        if command -v bibtex >/dev/null 2>&1; then
            bibtex "$name" > "$work/bibtex.out" 2>&1
            [ $? -lt 2 ] || printf '%s\n' "$prog: warning: bibtex $dp$name failed:" \
                "$(grep -m 3 -iE 'error|couldn.t|found no' "$work/bibtex.out")" >&2
        else
            printf '%s\n' "$prog: warning: bibtex not found; the bibliography stays empty" >&2
        fi
    }
    state=$(aux_state)
    while :; do
        say "$engine $dp$source (run $run$reason)"
        # Long log lines, so that a message and its file stay on one line.
        max_print_line=100000 error_line=254 half_error_line=238 \
            $engine $eight -interaction=nonstopmode -halt-on-error -file-line-error "$source" \
            < /dev/null > "$work/tex.out" 2>&1
        tstatus=$?
        if [ $tstatus -ne 0 ] || [ ! -f "$name.dvi" ]; then
            message=$(tex_error "$name.log") || message=$(tail -n 5 "$work/tex.out")
            fail "$engine $dp$source failed (run $run):
$message"
        fi
        # A bibliography from a .bib file: bibtex when the citations are new
        # (a document without one after the first run never has one).
        if [ $engine = latex ] && { [ $run -eq 1 ] || [ -n "$bib_cites" ]; }; then
            cites=$(grep -E '^\\(citation|bibdata|bibstyle)' "$name.aux" 2>/dev/null)
            case $cites in
                *'\bibdata'*) [ "$cites" = "$bib_cites" ] || run_bibtex ;;
            esac
        fi
        new=$(aux_state)
        [ "$new" != "$state" ] || break
        if [ $run -ge 5 ]; then
            printf '%s\n' "$prog: warning: $(changed_files "$state" "$new") still changed by run 5; stopped there" >&2
            break
        fi
        [ -n "$quiet" ] || reason=": $(changed_files "$state" "$new") changed"
        state=$new
        run=$((run + 1))
    done
    for f in *.aux; do
        case $before_aux in
            *"
$f
"*) ;;
            *) [ ! -f "$f" ] || [ "$f" = "$name.aux" ] || made_aux="$made_aux$f
" ;;
        esac
    done
    grep -m 5 -E '^(LaTeX|Package [^ ]*) Warning: .*(undefined|multiply)' "$name.log" >&2
fi

# --- 2. molveran, into the document's own font directory ---
fonts="$name-fonts"
[ -d "$fonts/dpi888" ] || mkdir -p "$fonts/dpi888" || fail "cannot make the font directory $dp$fonts"
# remove FILE ...: those of the files that exist, in one rm.
remove() {
    for f do
        shift
        [ ! -f "$f" ] || set -- "$@" "$f"
    done
    [ $# -eq 0 ] || rm -f -- "$@"
}
remove "$fonts"/dpi888/*.pk "$fonts"/dpi888/*.tfm "$fonts"/dpi888/*.pfb "$fonts"/dpi888/*.vf "$fonts"/dpi888/*.map
type1=
[ -z "$want_pdf$want_ps$want_svg$want_dvi" ] || type1=-t
say "molveran -r$dpi${threads:+ -j$threads}${type1:+ $type1} $dp$name.dvi $dp$name-pk.dvi (fonts in $dp$fonts)"
CCPKPATH="$here/$fonts/dpi\$d" "$molveran" -y -q -r"$dpi" ${threads:+-j"$threads"} $type1 \
    "$name.dvi" "$name-pk.dvi" > "$work/molveran.out" 2>&1
mstatus=$?
if [ $mstatus -ne 0 ]; then
    fail "molveran $dp$name.dvi failed:
$(cat "$work/molveran.out")"
fi
[ ! -s "$work/molveran.out" ] || cat "$work/molveran.out" >&2

# --- 3. the drivers, through molveran-view (which checks the fonts) ---
# drive MODE DRIVER OUT: one output.
drive() {
    : > "$work/started"
    sh "$view" "$1" "$name-pk.dvi" "$fonts" "$dpi" "$3" > "$work/view.out" 2>&1 ||
        fail "$2 (molveran-view $1) failed:
$(grep -v ': wrote ' "$work/view.out")"
}
# The files NAME-1.EXT, NAME-2.EXT, ... that the last drive wrote.
pages() {
    n=0
    while [ -f "$name-$((n + 1)).$1" ] && [ "$name-$((n + 1)).$1" -nt "$work/started" ]; do n=$((n + 1)); done
    case $n in
        1) printf "%s" "$dp$name-1.$1" ;;
        *) printf '%s ... %s (%d pages)' "$dp$name-1.$1" "$dp$name-$n.$1" $n ;;
    esac
}
# Page files of an earlier build that this one would not replace.
remove_pages() {
    ext=$1
    shift
    for f in "$name"-[0-9]*."$ext"; do
        case ${f#"$name"-} in
            *[!0-9]*."$ext"|."$ext") ;;
            *) set -- "$@" "$f" ;;
        esac
    done
    remove "$@"
}
if [ -n "$want_pdf" ]; then
    drive pdf dvipdfmx "${out:-$name.pdf}"
    say "dvipdfmx: wrote ${shown_out:-$dp$name.pdf}"
fi
if [ -n "$want_ps" ]; then
    drive ps dvips "${out:-$name.ps}"
    say "dvips: wrote ${shown_out:-$dp$name.ps}"
fi
if [ -n "$want_png" ]; then
    remove_pages png
    drive png dvipng "$name-%d.png"
    say "dvipng: wrote $(pages png)"
fi
if [ -n "$want_svg" ]; then
    command -v dvisvgm >/dev/null 2>&1 || fail "dvisvgm not found (--svg needs it)"
    remove_pages svg
    drive svg dvisvgm "$name-%p.svg"
    say "dvisvgm: wrote $(pages svg)"
fi
[ -z "$want_dvi" ] || say "wrote $dp$name-pk.dvi (fonts in $dp$fonts)"

# --- the intermediate files ---
if [ -z "$keep" ]; then
    set --
    [ -n "$want_dvi" ] || set -- "$name-pk.dvi"
    [ -z "$ran_bibtex" ] || set -- "$@" "$name.bbl" "$name.blg"
    if [ -z "$from_dvi" ]; then
        set -- "$@" "$name.aux" "$name.log" "$name.toc" "$name.lof" "$name.lot" "$name.out" "$name.dvi"
        # and the .aux files that the runs added, one a line
        saved_ifs=$IFS IFS='
'
        set -f
        for f in $made_aux; do set -- "$@" "$f"; done
        set +f
        IFS=$saved_ifs
    fi
    remove "$@"
fi
exit 0
