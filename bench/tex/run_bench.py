#!/usr/bin/env python3
"""What molveran-tex adds to the steps that it runs, against the same steps by hand.

    python3 bench/tex/run_bench.py [BUILD_DIR] [ROUNDS] [DPI]

Builds molveran, pzmake and molveran-fontcheck with optimisation into
BUILD_DIR (default build-bench), installs them into a scratch prefix, builds
the font set with molveran-fontset, and writes a LaTeX document (EUC-CN) of
about 20 pages with 1000 distinct characters and a table of contents that
needs three LaTeX runs. Then, ROUNDS times (default 11), one after the other
on the installed tree with only PATH, HOME and TEXMFHOME set:

  tex   molveran-tex -q -r DPI doc.tex
  hand  latex as many times as molveran-tex ran it, molveran -y -q -t -r DPI
        into a font directory, dvipdfmx -r DPI -f tmp.map with TFMFONTS,
        T1FONTS, VFFONTS and PKFONTS set: what molveran-tex runs, without its
        bookkeeping (the checksums of the auxiliary files, the font check,
        molveran-view's wrapper, the clean-up)

The two alternate which goes first. Prints the medians of wall-clock and
CPU time (user + system of the children), the overhead tex / hand - 1 of
the medians, and the median of the rounds' own ratios.
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = sys.argv[1] if len(sys.argv) > 1 else "build-bench"
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 11
dpi = sys.argv[3] if len(sys.argv) > 3 else "600"
if not os.path.isabs(build):
    build = os.path.join(repo, build)


def run(args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def document(path):
    """20 pages or so: 40 sections of 15 lines of 30 characters, indices
    1410.. 2409 in turn, and the contents on their own first page."""
    out = [b"\\documentclass{article}", b"\\usepackage{molveran}", b"\\begin{document}",
           b"\\tableofcontents"]
    k = 0
    for section in range(40):
        title = bytes([0xB0 + section % 20, 0xA1 + section]) * 2
        out.append(b"\\section{" + title + b"}")
        for _ in range(15):
            line = bytearray()
            for _ in range(30):
                i = 15 * 94 + k % 1000
                k += 1
                line += bytes([160 + i // 94 + 1, 160 + i % 94 + 1])
            out.append(bytes(line) + b"\\par")
    out.append(b"\\end{document}")
    with open(path, "wb") as f:
        f.write(b"\n".join(out) + b"\n")


def timed(args, cwd, env):
    """Wall-clock and CPU seconds of one command and its children."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(args, cwd=cwd, env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def main():
    run(["cmake", "-S", repo, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DMOLVERAN_TESTS=OFF"])
    run(["cmake", "--build", build, "-j4", "--target", "molveran", "pzmake", "molveran-fontcheck"])
    work = tempfile.mkdtemp(prefix="molveran-tex-bench.")
    try:
        prefix = os.path.join(work, "prefix")
        run(["cmake", "--install", build, "--prefix", prefix])
        run([os.path.join(prefix, "bin", "molveran-fontset")])
        env = {"PATH": os.path.join(prefix, "bin") + ":/usr/bin:/bin", "HOME": work,
               "TEXMFHOME": os.path.join(prefix, "share", "texmf")}
        for d in ("tex", "hand"):
            os.makedirs(os.path.join(work, d))
            document(os.path.join(work, d, "doc.tex"))
        # How many LaTeX runs molveran-tex makes.
        probe = subprocess.run(["molveran-tex", "-r", dpi, "doc.tex"], cwd=os.path.join(work, "tex"), env=env,
                               check=True, capture_output=True, text=True)
        latex_runs = probe.stderr.count("molveran-tex: latex ")
        fonts = os.path.join(work, "hand", "doc-fonts")
        hand = ("rm -f doc.aux doc.toc doc.log doc.dvi doc-pk.dvi\n"
                + "latex -interaction=nonstopmode -halt-on-error -file-line-error doc.tex\n" * latex_runs
                + f"CCPKPATH='{fonts}/dpi$d' molveran -y -q -t -r{dpi} doc.dvi doc-pk.dvi\n"
                + f"TFMFONTS='{fonts}/dpi888:' T1FONTS='{fonts}/dpi888:' VFFONTS='{fonts}/dpi888/vf:' PKFONTS='{fonts}:' "
                + f"dvipdfmx -q -r {dpi} -f '{fonts}/dpi888/tmp.map' -o doc.pdf doc-pk.dvi\n")
        commands = {
            "tex": (["molveran-tex", "-q", "-r", dpi, "doc.tex"], os.path.join(work, "tex")),
            "hand": (["sh", "-e", "-c", hand], os.path.join(work, "hand")),
        }
        times = {name: [] for name in commands}
        for name, (args, cwd) in commands.items():  # warm-up
            timed(args, cwd, env)
        order = list(commands)
        for r in range(rounds):  # alternately first, against drifts of the machine's load
            for name in (order if r % 2 == 0 else order[::-1]):
                args, cwd = commands[name]
                times[name].append(timed(args, cwd, env))
        # Both made the same PDF: the same fonts, embedded the same way.
        fonts_of = {name: subprocess.run(["pdffonts", "doc.pdf"], cwd=cwd, capture_output=True, text=True).stdout
                    for name, (_, cwd) in commands.items()}
        if fonts_of["tex"] != fonts_of["hand"]:
            sys.exit("the two routes made different PDFs:\n" + fonts_of["tex"] + "\n" + fonts_of["hand"])
        pages = subprocess.run(["pdfinfo", "doc.pdf"], cwd=os.path.join(work, "hand"), capture_output=True,
                               text=True).stdout
        pages = next((l.split()[-1] for l in pages.splitlines() if l.startswith("Pages:")), "?")
        print(f"{dpi} dpi, {pages} pages, 1000 distinct characters, {latex_runs} LaTeX runs; "
              f"{rounds} rounds, medians:")
        print(f"  {'':6} {'wall s':>8} {'cpu s':>8}")
        med = {}
        for name in commands:
            med[name] = (statistics.median(w for w, _ in times[name]), statistics.median(c for _, c in times[name]))
            print(f"  {name:6} {med[name][0]:8.3f} {med[name][1]:8.3f}")
        print(f"molveran-tex adds {100 * (med['tex'][0] / med['hand'][0] - 1):+.1f}% wall-clock time, "
              f"{100 * (med['tex'][1] / med['hand'][1] - 1):+.1f}% CPU time")
        # The same from each round's pair, which a load that changes between rounds spoils less.
        for i, what in ((0, "wall-clock"), (1, "CPU")):
            ratios = [t[i] / h[i] for t, h in zip(times["tex"], times["hand"])]
            print(f"  median of the rounds' ratios, {what}: {100 * (statistics.median(ratios) - 1):+.1f}%")
    finally:
        if not os.environ.get("KEEP_WORK"):
            shutil.rmtree(work, ignore_errors=True)


main()
