#!/usr/bin/env python3
"""The PDF goals of molveran -t, measured on TeX documents.

    python3 bench/type1/pdf_goals.py [--build DIR] [--dpi N] DOC.tex ...

Each DOC.tex (UTF-8, written for tex/molveran.tex) is converted to GB 2312,
typeset with plain TeX and converted with molveran -t -r<dpi> (default 600)
with the font set of tools/make_fontset.sh; then tex/molveran-view.sh makes a
PDF with dvipdfmx and a PostScript file with dvips, which ps2pdf turns into a
PDF. For each PDF it reports:
  - the generated fonts drawn from outline glyph fonts (those with a .pfb) and
    how pdffonts lists them (embedded Type 1 / Type 1C expected);
  - the share of the document's Chinese characters (the placeholder pairs of
    the input DVI, in order, but the blank ideographic space) that pdftotext
    gives in reading order (longest common subsequence);
  - how the glyphs that pdftoppm renders at 1200 dpi match FreeType's
    rendering of the source TrueType font at the same size (glyph_match:
    tolerant F1), for the typefaces drawn from outline files;
and, for comparison, the same match for the PK glyphs of a run without -t.
Needs python3, TeX Live (tex, dvitype, dvipdfmx, dvips), ghostscript,
poppler-utils and the fonts of tools/make_fontset.sh; builds molveran, pzmake
and glyph_match into DIR (default build-bench).
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TTF = {  # typeface -> (TrueType source, face) as tools/make_fontset.sh uses them
    0: ("/usr/share/fonts/truetype/arphic/uming.ttc", 0),
    1: ("/usr/share/fonts/truetype/arphic/uming.ttc", 0),
    2: ("/usr/share/fonts/truetype/arphic/ukai.ttc", 0),
    3: ("/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", 0),
}
RES = 1200


def run(argv, cwd=None, env=None, check=True):
    e = dict(os.environ)
    e.update(env or {})
    r = subprocess.run(argv, cwd=cwd, env=e, capture_output=True)
    if check and r.returncode != 0:
        sys.exit("%s failed (%d):\n%s%s" % (" ".join(argv), r.returncode, r.stdout.decode(errors="replace")[-2000:],
                                             r.stderr.decode(errors="replace")[-2000:]))
    return r.stdout.decode("utf-8", errors="replace")


def dvitype_events(dvi, tfm_dirs, dpi=600):
    """(kind, page, h, v, font name, code, text or size, hh, vv) from dvitype's
    output; hh and vv are the pixel positions at dpi that DVI drivers such as
    dvips round the positions to."""
    out = run(["dvitype", "-output-level=4", "-dpi=%d" % dpi, dvi], env={"TFMFONTS": tfm_dirs})
    fonts, sizes, events = {}, {}, []
    page, h, v, hh, vv, stack, cur = 0, 0, 0, 0, 0, [], None
    for line in out.splitlines():
        m = re.match(r"Font (-?\d+): (\S+?)(?: scaled \d+)?---loaded at size (\d+) DVI units", line)
        if m:
            fonts[int(m.group(1))] = m.group(2)
            sizes[int(m.group(1))] = int(m.group(3))
            continue
        m = re.match(r"\d+: beginning of page", line)
        if m:
            page += 1
            h = v = hh = vv = 0
            stack = []
            continue
        m = re.match(r"\d+: (?:fntnum|fnt[1-4] )(-?\d+) current font is", line)
        if m:
            cur = int(m.group(1))
            continue
        if re.match(r"\d+: push", line):
            stack.append((h, v, hh, vv))
            continue
        if re.match(r"\d+: pop", line):
            h, v, hh, vv = stack.pop()
            continue
        m = re.match(r"\d+: xxx '(.*)'", line)
        if m:
            events.append(("xxx", page, h, v, None, 0, m.group(1), hh, vv))
            continue
        m = re.match(r"\d+: (setchar|set[1-4] |put[1-4] )(\d+)", line)
        if m:
            hm = re.search(r"h:=(-?\d+)[-+]", line)
            x = int(hm.group(1)) if hm else h
            events.append(("char", page, x, v, fonts.get(cur), int(m.group(2)), sizes.get(cur, 0), hh, vv))
        for mm in re.finditer(r"(?:^|\s)([hv]):=-?\d+[-+]-?\d+=(-?\d+)", line):
            if mm.group(1) == "h":
                h = int(mm.group(2))
            else:
                v = int(mm.group(2))
        for mm in re.finditer(r"(hh|vv):=(-?\d+)", line):
            if mm.group(1) == "hh":
                hh = int(mm.group(2))
            else:
                vv = int(mm.group(2))
    return events


def input_chars(events):
    """The Chinese characters of the input in order: (typeface, index, size, char)."""
    out, pending, face, stack = [], None, -5, []

    def select(ch):
        nonlocal face
        t = ord(ch.upper()) - 64 if ch else -64
        if t == -1:
            stack.append(face)
        elif t == -2:
            face = stack.pop()
        else:
            face = t
    for kind, page, h, v, font, code, extra, _, _ in events:
        if kind == "xxx":
            text = extra.lstrip()
            if text.lower().startswith("ziti="):
                select(text[5:6])
            continue
        if font and font.lower() == "ccdummy":
            select(chr(code))
        elif font and font.lower().startswith("ccfnt"):
            if pending is None:
                pending = code
            else:
                index = (pending - 33) * 94 + code - 33
                pending = None
                if 0 <= index <= 8177:
                    ch = bytes([0xA1 + index // 94, 0xA1 + index % 94]).decode("gb2312", errors="replace")
                    out.append((face, index, extra, ch))
    return out


def lcs(a, b):
    prev = [0] * (len(b) + 1)
    for x in a:
        cur = [0] * (len(b) + 1)
        for j, y in enumerate(b):
            cur[j + 1] = prev[j] + 1 if x == y else max(prev[j + 1], cur[j])
        prev = cur
    return prev[-1]


def glyph_scores(build, work, pdf, out_events, chars, tag, dpi=0):
    """glyph_match summary per source font for the outline typefaces; with dpi,
    the characters stand where a driver rounding to dpi pixels puts them."""
    pages = sorted({e[1] for e in out_events})
    for p in pages:
        run(["pdftoppm", "-mono", "-r", str(RES), "-f", str(p), "-l", str(p), "-singlefile", pdf,
             os.path.join(work, "%s-page%d" % (tag, p))])
    lists = {}
    for e, c in zip(out_events, chars):
        face, index, size, ch = c
        if index < 1410:  # symbols: kind 1, from the Ming file of typeface @ whatever the typeface
            face = 0
        if face not in TTF:
            continue
        _, page, h, v, _, _, _, hh, vv = e
        x = (72.27 + h / 65536.0) * RES / 72.27
        y = (72.27 + v / 65536.0) * RES / 72.27
        if dpi:
            x = (dpi + hh) * RES / float(dpi)
            y = (dpi + vv) * RES / float(dpi)
        em = size / 65536.0 * RES / 72.27
        lists.setdefault(TTF[face], []).append("%s %.3f %.3f %.3f %d %d" % (
            os.path.join(work, "%s-page%d.pbm" % (tag, page)), x, y, em, index, ord(ch)))
    results = []
    # dvips puts characters up to about 5 pixels at 600 dpi away from where
    # dvitype's rounding puts them: its window moves further.
    shift = "10" if dpi else "4"
    for (ttf, face), lines in sorted(lists.items()):
        r = subprocess.run([os.path.join(build, "bench/type1/glyph_match"), ttf, str(face), shift],
                           input="\n".join(lines).encode(), capture_output=True)
        summary = [l for l in r.stdout.decode().splitlines() if l.startswith("glyphs")]
        results.append("%s: %s" % (os.path.basename(ttf), summary[0] if summary else r.stderr.decode()))
    return results


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(REPO, "build-bench"))
    ap.add_argument("--dpi", type=int, default=600)
    ap.add_argument("--level1", action="store_true",
                    help="also a longer document: the 3755 level-1 characters, rows 16-55, in typefaces A, B, C by turns")
    ap.add_argument("docs", nargs="*")
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    docs = list(a.docs)
    if a.level1:
        path = os.path.join(tempfile.mkdtemp(prefix="molveran-level1."), "level1.tex")
        with open(path, "w", encoding="utf-8") as f:
            f.write("\\input molveran\n\\parindent=0pt\n")
            for row in range(16, 56):
                face = "\\ming\\kai\\hei".split("\\")[1:][row % 3]
                cells = range(1, 95) if row < 55 else range(1, 90)
                text = "".join(bytes([0xA0 + row, 0xA0 + c]).decode("gb2312") for c in cells)
                f.write("{\\%s %s}\\par\n" % (face, text))
            f.write("\\bye\n")
        docs.append(path)
    run(["cmake", "-S", REPO, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DMOLVERAN_BENCH=ON"])
    run(["cmake", "--build", build, "-j6", "--target", "molveran", "pzmake", "glyph_match", "molveran-fontcheck"])
    os.environ["MOLVERAN_FONTCHECK"] = os.path.join(build, "tools/fontcheck/molveran-fontcheck")  # for the view script
    work = tempfile.mkdtemp(prefix="molveran-pdf-goals.")
    fonts = os.path.join(work, "fonts")
    run(["bash", os.path.join(REPO, "tools/make_fontset.sh"), "-b", build, fonts])
    view = os.path.join(REPO, "tex/molveran-view.sh")
    for doc in docs:
        name = os.path.splitext(os.path.basename(doc))[0]
        d = os.path.join(work, name)
        os.makedirs(d)
        run([os.path.join(REPO, "tex/utf8-to-gb.sh"), os.path.abspath(doc), os.path.join(d, name + ".tex")])
        if os.path.isdir(os.path.join(os.path.dirname(os.path.abspath(doc)), "pics")):
            run(["cp", "-R", os.path.join(os.path.dirname(os.path.abspath(doc)), "pics"), d])
        tex_env = {"TEXINPUTS": ".:%s/tex:" % REPO, "TFMFONTS": ".:%s/tex:" % REPO}
        run(["tex", "-interaction=batchmode", name + ".tex"], cwd=d, env=tex_env)
        chars = input_chars(dvitype_events(os.path.join(d, name + ".dvi"), ".:%s/tex:" % REPO))
        env = {"CCHZPATH": fonts, "CCPKPATH": os.path.join(d, "pk", "dpi$d")}
        print("== %s: %d Chinese characters (%d distinct), %d dpi" % (
            name, len(chars), len({(c[0], c[1], c[2]) for c in chars}), a.dpi))
        pkdir = os.path.join(d, "pk", "dpi888")
        # PK only, for comparison.
        run([os.path.join(build, "molveran"), "-q", "-y", "-r%d" % a.dpi, name + ".dvi", "out.dvi"], cwd=d, env=env)
        run(["sh", view, "pdf", "out.dvi", "pk", str(a.dpi), "pk.pdf"], cwd=d)
        out_events = [e for e in dvitype_events(os.path.join(d, "out.dvi"), pkdir + ":", a.dpi)
                      if e[0] == "char" and e[4] and re.match(r"tmp\d{3}$", e[4])]
        assert len(out_events) == len(chars), (len(out_events), len(chars))
        for line in glyph_scores(build, d, os.path.join(d, "pk.pdf"), out_events, chars, "pk"):
            print("  without -t, dvipdfmx (PK glyphs) against FreeType: " + line)
        run([os.path.join(build, "molveran"), "-q", "-y", "-t", "-r%d" % a.dpi, name + ".dvi", "out.dvi"],
            cwd=d, env=env)
        outline_fonts = sorted(f[:-4] for f in os.listdir(pkdir) if f.endswith(".pfb"))
        all_fonts = sorted(f[:-3] for f in os.listdir(pkdir) if f.endswith(".pk"))
        print("  generated fonts %d, with outlines (.pfb) %d" % (len(all_fonts), len(outline_fonts)))
        run(["sh", view, "pdf", "out.dvi", "pk", str(a.dpi), "dvipdfmx.pdf"], cwd=d)
        run(["sh", view, "ps", "out.dvi", "pk", str(a.dpi), "dvips.ps"], cwd=d)
        run(["ps2pdf", "dvips.ps", "dvips.pdf"], cwd=d)
        # The ideographic space (GB 2312 row 1, cell 1) is a blank, not text.
        expected = [c[3] for c in chars if not c[3].isspace()]
        alphabet = set(expected)
        for pdf in ("dvipdfmx.pdf", "dvips.pdf"):
            listing = run(["pdffonts", pdf], cwd=d)
            kinds = {}
            for line in listing.splitlines():
                m = re.match(r"\S*?(tmp\d{3}|tmpf\d+s\d{2})-[0-9A-F]{8}\s+(Type 1C?|Type 3|\S+)\s+\S+\s+(yes|no)\s+(yes|no)", line)
                if m:
                    kinds[m.group(1)] = "%s emb=%s sub=%s" % (m.group(2), m.group(3), m.group(4))
            embedded = sum(1 for f in outline_fonts if f in kinds and kinds[f].startswith("Type 1") and "emb=yes" in kinds[f])
            got = [ch for ch in run(["pdftotext", "-enc", "UTF-8", pdf, "-"], cwd=d) if ch in alphabet]
            common = lcs(expected, got)
            print("  %s: outline fonts embedded as Type 1: %d of %d (%s); text: %d of %d characters in order (%.2f%%)" % (
                pdf, embedded, len(outline_fonts), ", ".join(sorted(set(kinds.values()))), common, len(expected),
                100.0 * common / max(1, len(expected))))
            for line in glyph_scores(build, d, os.path.join(d, pdf), out_events, chars, pdf[:-4],
                                     a.dpi if pdf == "dvips.pdf" else 0):
                print("    glyphs at %d dpi against FreeType: %s" % (RES, line))
    print("work files in " + work)


if __name__ == "__main__":
    main()
