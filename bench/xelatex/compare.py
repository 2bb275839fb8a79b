#!/usr/bin/env python3
"""molveran's PDF route against XeLaTeX on one generated document.

    python3 bench/xelatex/compare.py [--build DIR] [--runs N] [--pages P] [--dpi R] [--keep]

Writes a LaTeX document of P pages of text (default 22; UTF-8: Chinese
sentences of about 1,700 distinct level-1 characters with English words,
numbers and dashes between them, some paragraphs \\large or \\small, section
titles in Chinese) and two pages of a character grid (25 lines of 30
characters each, set in boxes, the same in both). The same text is typeset
  - with tex/molveran.sty: latex, molveran -t -rR (default 600; the font set of
    tools/make_fontset.sh), dvipdfmx with the map file and the virtual fonts;
  - with XeLaTeX: fontspec, Latin Modern for the Latin letters and
    AR PL UMing CN for the Chinese ones (XeTeX's character classes switch),
    \\XeTeXlinebreaklocale "zh".
and reported:
  - time: medians of N (default 5) alternating runs of the whole route
    (latex + molveran + dvipdfmx) and of xelatex;
  - size of the two PDFs;
  - ink: the darkness of every page at 300 dpi (pdftoppm -gray), summed, and
    of the grid pages at 600 dpi;
  - per-character IoU on the grid pages at 600 dpi (page_compare cells: each
    cell aligned on its own, up to 6 pixels either way);
  - text order: the share of the source's tokens (each Chinese character or
    punctuation mark, each run of Latin letters or digits) that pdftotext's
    default mode gives in order (difflib's matching blocks);
  - resolution: the route's PDF from -r300 and -r1200, rendered at 300 dpi,
    pixels that differ; and dvips + ps2pdf on the same DVI file.
Skips (status 0, a message) when xelatex or the font AR PL UMing is missing.
Needs TeX Live (latex, dvipdfmx, dvips), ghostscript, poppler-utils, g++.
"""
import argparse
import difflib
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
GRID_COLS, GRID_ROWS, GRID_PAGES = 30, 25, 2
ENGLISH = ("PDF TeX font glyph outline page text vector size time test the of and for with "
           "driver map file Unicode search order".split())


def run(argv, cwd=None, env=None, check=True):
    e = dict(os.environ)
    e.update(env or {})
    r = subprocess.run(argv, cwd=cwd, env=e, capture_output=True)
    if check and r.returncode != 0:
        sys.exit("%s failed (%d):\n%s%s" % (" ".join(argv), r.returncode, r.stdout.decode(errors="replace")[-3000:],
                                             r.stderr.decode(errors="replace")[-3000:]))
    return r.stdout.decode("utf-8", errors="replace")


def level1_chars():
    out = []
    for row in range(16, 56):
        for cell in range(1, 95):
            try:
                out.append(bytes([0xA0 + row, 0xA0 + cell]).decode("gb2312"))
            except UnicodeDecodeError:
                pass
    return out


def make_body(pages, rng):
    """The text pages (LaTeX source, UTF-8) and the grid characters."""
    chars = level1_chars()
    rng.shuffle(chars)
    pool = chars[:1700]
    weights = [1.0 / (i + 10) for i in range(len(pool))]
    parts = []
    per_page = 1000  # Chinese characters per page of 10-point text, about
    total = 0
    section = 0
    while total < pages * per_page:
        if total // (4 * per_page) >= section:
            section += 1
            title = "".join(rng.choices(pool, weights, k=4))
            parts.append("\\section{%s Part %d}" % (title, section))
        sentences = []
        for _ in range(rng.randint(5, 9)):
            n = rng.randint(8, 24)
            s = "".join(rng.choices(pool, weights, k=n))
            total += n
            r = rng.random()
            if r < 0.35:
                k = rng.randint(1, n - 1)
                s = s[:k] + " " + " ".join(rng.sample(ENGLISH, rng.randint(1, 3))) + " " + s[k:]
            elif r < 0.5:
                k = rng.randint(1, n - 1)
                s = s[:k] + " %d " % rng.randint(1, 99999) + s[k:]
            elif r < 0.6:
                k = rng.randint(1, n - 1)
                s = s[:k] + "——" + s[k:]
            sentences.append(s + rng.choice("，，。"))
        para = "".join(sentences)
        r = rng.random()
        if r < 0.1:
            para = "{\\large %s\\par}" % para
        elif r < 0.2:
            para = "{\\small %s\\par}" % para
        parts.append(para + "\n")
    grid = pool[:GRID_COLS * GRID_ROWS * GRID_PAGES]
    return "\n".join(parts), grid


def grid_source(grid):
    lines = ["\\clearpage", "{\\offinterlineskip\\parskip=0pt\\parindent=0pt"]
    for p in range(GRID_PAGES):
        for r in range(GRID_ROWS):
            at = (p * GRID_ROWS + r) * GRID_COLS
            lines.append("\\hbox{\\vrule height 12pt depth 3pt width 0pt %s}" % "".join(grid[at:at + GRID_COLS]))
        lines.append("\\clearpage")
    lines.append("}")
    return "\n".join(lines)


PREAMBLE_COMMON = "\\hyphenpenalty=10000\\exhyphenpenalty=10000\\sloppy\n"

MOLVERAN_HEAD = "\\documentclass{article}\n\\usepackage{molveran}\n"

XELATEX_HEAD = r"""\documentclass{article}
\usepackage{fontspec}
\newfontfamily\cjkfont{AR PL UMing CN}
\XeTeXlinebreaklocale "zh"
\XeTeXlinebreakskip=0pt plus 1pt
\newXeTeXintercharclass\cjkclass
\def\cjkrange#1#2{\count255=#1 \loop\XeTeXcharclass\count255=\cjkclass
  \ifnum\count255<#2 \advance\count255 by 1 \repeat}
\cjkrange{"4E00}{"9FFF}\cjkrange{"3000}{"303F}\cjkrange{"FF00}{"FFEF}
\XeTeXcharclass"2014=\cjkclass \XeTeXcharclass"00B7=\cjkclass
\XeTeXinterchartokenstate=1
\XeTeXinterchartoks 0 \cjkclass={\cjkfont}
\XeTeXinterchartoks 4095 \cjkclass={\cjkfont}
\XeTeXinterchartoks \cjkclass 0={\rmfamily}
"""


def tokens(text):
    return re.findall(r"[A-Za-z]+|[0-9]+|[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef\u2014]", text)


def order_share(expected, got):
    m = difflib.SequenceMatcher(None, expected, got, autojunk=False)
    return sum(b.size for b in m.get_matching_blocks()) / len(expected)


def font_programs(pdf):
    """The embedded font programs of a PDF, decompressed, sorted."""
    data = open(pdf, "rb").read()
    out = []
    for m in re.finditer(rb"<<((?:(?!>>\s*stream).)*?)>>\s*stream\r?\n", data, re.S):
        head = m.group(1)
        if b"/Type1C" not in head and b"/FontFile" not in head and b"/Length1" not in head:
            continue
        n = int(re.search(rb"/Length (\d+)", head).group(1))
        body = data[m.end():m.end() + n]
        body = zlib.decompress(body) if b"FlateDecode" in head else body
        out.append(re.sub(rb"[A-Z]{6}\+", b"", body))  # the subset tags are the driver's own
    return sorted(out)


def pdf_pages(pdf):
    info = run(["pdfinfo", pdf])
    return int(re.search(r"Pages:\s+(\d+)", info).group(1))


def ink(pdf, dpi, first, last, work, tool):
    stem = os.path.join(work, "ink")
    total = 0.0
    for p in range(first, last + 1):  # page by page: the pictures are large
        run(["pdftoppm", "-gray", "-r", str(dpi), "-f", str(p), "-l", str(p), pdf, stem])
        files = [os.path.join(work, f) for f in os.listdir(work) if f.startswith("ink") and f.endswith(".pgm")]
        total += float(run([tool, "ink"] + files).strip())
        for f in files:
            os.remove(f)
    return total


def render(pdf, dpi, page, out):
    run(["pdftoppm", "-gray", "-r", str(dpi), "-f", str(page), "-l", str(page), "-singlefile", pdf, out])
    return out + ".pgm"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build-bench")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--pages", type=int, default=22)
    ap.add_argument("--dpi", type=int, default=600)
    ap.add_argument("--keep", action="store_true")
    a = ap.parse_args()
    if shutil.which("xelatex") is None:
        print("compare.py: xelatex not found (Debian package texlive-xetex): skipped")
        return 0
    if "AR PL UMing CN" not in run(["fc-list"], check=False):
        print("compare.py: the font AR PL UMing CN is missing (fonts-arphic-uming): skipped")
        return 0
    build = a.build if os.path.isabs(a.build) else os.path.join(REPO, a.build)
    run(["cmake", "-S", REPO, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DMOLVERAN_TESTS=OFF"])
    run(["cmake", "--build", build, "-j4", "--target", "molveran", "pzmake", "tex_table"])
    work = tempfile.mkdtemp(prefix="molveran-xelatex.")
    try:
        tool = os.path.join(work, "page_compare")
        run(["g++", "-O2", "-o", tool, os.path.join(REPO, "bench", "xelatex", "page_compare.cpp")])
        run(["bash", os.path.join(REPO, "tools", "make_fontset.sh"), "-b", build, os.path.join(work, "fonts")])
        body, grid = make_body(a.pages, random.Random(21))
        doc = body + "\n" + grid_source(grid)
        for name, head in (("mv", MOLVERAN_HEAD), ("xe", XELATEX_HEAD)):
            with open(os.path.join(work, name + ".tex"), "w", encoding="utf-8") as f:
                f.write(head + PREAMBLE_COMMON + "\\begin{document}\n" + doc + "\n\\end{document}\n")
        tex_env = {"TEXINPUTS": ".:%s/tex:%s/tex:" % (REPO, build), "TFMFONTS": ".:%s/tex:" % REPO}
        pk = os.path.join(work, "pk")
        mv_env = dict(tex_env, CCHZPATH=os.path.join(work, "fonts") + "/", CCPKPATH=pk + "/dpi$d")
        drv_env = {"TFMFONTS": "%s/dpi888:%s/tex:" % (pk, REPO), "VFFONTS": "%s/dpi888/vf:" % pk,
                   "PKFONTS": pk + ":", "T1FONTS": "%s/dpi888:" % pk}

        def route(dpi, out="mv.pdf"):
            run(["latex", "-interaction=batchmode", "mv.tex"], cwd=work, env=tex_env)
            run([os.path.join(build, "molveran"), "-q", "-y", "-t", "-r%d" % dpi, "mv", "mv-out"], cwd=work,
                env=mv_env)
            run(["dvipdfmx", "-q", "-r", str(dpi), "-f", os.path.join(pk, "dpi888", "tmp.map"), "-o", out,
                 "mv-out.dvi"], cwd=work, env=drv_env)

        def xelatex():
            run(["xelatex", "-interaction=batchmode", "xe.tex"], cwd=work)

        route(a.dpi)
        xelatex()  # font caches warm, then alternating timed runs
        times = {"route": [], "xelatex": []}
        for _ in range(a.runs):
            for key, fn in (("route", lambda: route(a.dpi)), ("xelatex", xelatex)):
                t = time.perf_counter()
                fn()
                times[key].append(time.perf_counter() - t)
        mv_pdf, xe_pdf = os.path.join(work, "mv.pdf"), os.path.join(work, "xe.pdf")
        mv_size, xe_size = os.path.getsize(mv_pdf), os.path.getsize(xe_pdf)
        mv_pages, xe_pages = pdf_pages(mv_pdf), pdf_pages(xe_pdf)

        expected = tokens(re.sub(r"\\[a-z]+( height 12pt depth 3pt width 0pt)?|=?[0-9]+pt", " ", doc))
        got = {k: tokens(run(["pdftotext", "-enc", "UTF-8", pdf, "-"])) for k, pdf in (("mv", mv_pdf), ("xe", xe_pdf))}
        order = {k: order_share(expected, got[k]) for k in got}
        dash = {k: run(["pdftotext", "-enc", "UTF-8", pdf, "-"]).count("\u2014") for k, pdf in
                (("mv", mv_pdf), ("xe", xe_pdf))}
        dash_source = doc.count("\u2014")

        ink_mv = ink(mv_pdf, 300, 1, mv_pages, work, tool)
        ink_xe = ink(xe_pdf, 300, 1, xe_pages, work, tool)
        cells = []
        grid_ink = [0.0, 0.0]
        for g in range(GRID_PAGES):
            pa = render(xe_pdf, 600, xe_pages - GRID_PAGES + 1 + g, os.path.join(work, "gxe"))
            pb = render(mv_pdf, 600, mv_pages - GRID_PAGES + 1 + g, os.path.join(work, "gmv"))
            grid_ink[0] += float(run([tool, "ink", pa]).strip())
            grid_ink[1] += float(run([tool, "ink", pb]).strip())
            out = run([tool, "cells", pa, pb, str(600 * 10 / 72.27), str(600 * 15 / 72.27), str(GRID_COLS),
                       str(GRID_ROWS)])
            cells.append(dict(zip(out.split()[0::2], map(float, out.split()[1::2]))))

        route(300, "mv300.pdf")
        route(1200, "mv1200.pdf")
        same_fonts = font_programs(os.path.join(work, "mv300.pdf")) == font_programs(os.path.join(work, "mv1200.pdf"))
        differ = 0
        for p in range(1, mv_pages + 1):
            x = render(os.path.join(work, "mv300.pdf"), 300, p, os.path.join(work, "r300"))
            y = render(os.path.join(work, "mv1200.pdf"), 300, p, os.path.join(work, "r1200"))
            differ += int(run([tool, "diff", x, y]).strip())
        route(a.dpi)
        run(["dvips", "-q", "-D", str(a.dpi), "-u", "+" + os.path.join(pk, "dpi888", "tmp.map"), "-o", "mv.ps",
             "mv-out.dvi"], cwd=work, env=drv_env)
        run(["ps2pdf", "mv.ps", "mv-ps.pdf"], cwd=work)
        ps_pdf = os.path.join(work, "mv-ps.pdf")
        ps_order = order_share(expected, tokens(run(["pdftotext", "-enc", "UTF-8", ps_pdf, "-"])))
        ps_ink = ink(ps_pdf, 300, 1, pdf_pages(ps_pdf), work, tool)

        med = {k: statistics.median(v) for k, v in times.items()}
        iou = sum(c["mean_iou"] for c in cells) / len(cells)
        low = min(c["lowest_iou"] for c in cells)
        cell_ink = sum(c["ink_ratio"] for c in cells) / len(cells)
        print("document: %d pages (XeLaTeX %d), %d Chinese characters, %d distinct; %d tokens" % (
            mv_pages, xe_pages, sum(1 for t in expected if ord(t[0]) > 0x3000),
            len(set(t for t in expected if ord(t[0]) > 0x3000)), len(expected)))
        print("| | molveran route (latex + molveran -t -r%d + dvipdfmx) | xelatex | ratio |" % a.dpi)
        print("|---|---|---|---|")
        print("| time, median of %d | %.3f s | %.3f s | %.2f |" % (a.runs, med["route"], med["xelatex"],
                                                              med["route"] / med["xelatex"]))
        print("| PDF size | %d B | %d B | %.2f |" % (mv_size, xe_size, mv_size / xe_size))
        print("| ink, all pages at 300 dpi | %.0f | %.0f | %.3f |" % (ink_mv, ink_xe, ink_mv / ink_xe))
        print("| ink, grid pages at 600 dpi | %.0f | %.0f | %.3f |" % (grid_ink[1], grid_ink[0],
                                                                    grid_ink[1] / grid_ink[0]))
        print("| per-character IoU, grid at 600 dpi (mean / lowest) | %.3f / %.3f | | black pixels %.3f |" % (
            iou, low, cell_ink))
        print("| text order, pdftotext default mode | %.4f | %.4f | |" % (order["mv"], order["xe"]))
        print("| U+2014 in the text (source: %d) | %d | %d | |" % (dash_source, dash["mv"], dash["xe"]))
        print("| -r300 against -r1200: font programs the same; pixels differing at 300 dpi | %s; %d | | |" % (
            "yes" if same_fonts else "NO", differ))
        print("| dvips + ps2pdf: text order, ink against dvipdfmx's | %.4f, %.3f | | |" % (ps_order,
                                                                                      ps_ink / ink_mv))
        print("route times:", " ".join("%.3f" % t for t in times["route"]))
        print("xelatex times:", " ".join("%.3f" % t for t in times["xelatex"]))
    finally:
        if a.keep:
            print("work:", work)
        else:
            shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
