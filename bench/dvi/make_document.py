#!/usr/bin/env python3
"""Writes a long plain TeX document in GB 2312 for the DVI benchmark.

    make_document.py OUT.tex [PAGES] [--shape prose|table]

The text is deterministic (fixed seed). Two shapes:

prose (the default): paragraphs of level-1 and level-2 characters drawn with a
skewed frequency (a few hundred characters make up most of the text, as in real
prose), full-width punctuation, some English words in roman, italic and bold,
section headings in larger sizes, footnote-sized notes, and every typeface of
the bundled font set (\\ming \\kai \\hei \\dotmatrix), also through
\\zitichar and \\zitipush/\\zitipop.

table: every one of the 7 445 characters of GB 2312 (symbols included), drawn
with equal frequency, in the four typefaces and three sizes (10; 9 in two typefaces; 12 in headings), as in a character
table or a dictionary: few placeholder fonts, each with nearly every character,
so the characters of a line fall into hundreds of generated fonts.
"""
import random
import sys

args = [a for a in sys.argv[1:] if not a.startswith('--')]
shape = 'prose'
if '--shape' in sys.argv:
    shape = sys.argv[sys.argv.index('--shape') + 1]
    args.remove(shape)
if shape not in ('prose', 'table') or not args:
    sys.exit(__doc__)
out = args[0]
pages = int(args[1]) if len(args) > 1 else 3400
rng = random.Random(12)

LEVEL1 = [(r, c) for r in range(0xB0, 0xD8) for c in range(0xA1, 0xFF)
          if not (r == 0xD7 and c > 0xF9)]
LEVEL2 = [(r, c) for r in range(0xD8, 0xF8) for c in range(0xA1, 0xFF)]
PUNCT = [b'\xa3\xac', b'\xa1\xa3', b'\xa1\xa2', b'\xa3\xbb', b'\xa3\xba']
WORDS = ('the quick brown fox jumps over lazy dog DVI font page glyph '
         'resolution typeface character printer driver').split()
SIZES = ['10', '10', '10', '12', '9', '11']
FACES = [r'\ming', r'\ming', r'\kai', r'\hei', r'\dotmatrix']


def hz():
    """One character: mostly frequent level-1 ones, some rare, a few level 2."""
    u = rng.random()
    if u < 0.03:
        r, c = LEVEL2[int(rng.random() ** 2 * len(LEVEL2))]
    else:
        r, c = LEVEL1[int(rng.random() ** 4 * len(LEVEL1))]
    return bytes([r, c])


def sentence():
    parts = []
    for _ in range(rng.randint(8, 30)):
        parts.append(hz())
    if rng.random() < 0.2:
        words = ' '.join(rng.choice(WORDS) for _ in range(rng.randint(1, 4)))
        style = rng.choice([b'', b'\\it ', b'\\bf '])
        parts.insert(rng.randint(0, len(parts)), b' {' + style + words.encode() + b'} ')
    return b''.join(parts) + rng.choice(PUNCT)


def paragraph():
    text = b''.join(sentence() for _ in range(rng.randint(3, 9)))
    size = rng.choice(SIZES)
    face = rng.choice(FACES)
    return b'{\\ccsize{%s}%s %s\\par}\n' % (size.encode(), face.encode(), text)


def gb2312_characters():
    chars = []
    for r in range(0xA1, 0xF8):
        for c in range(0xA1, 0xFF):
            try:
                bytes([r, c]).decode('gb2312')
            except UnicodeDecodeError:
                continue
            chars.append(bytes([r, c]))
    return chars


def write_table(f):
    """The table shape: about 1 900 characters a page, uniformly drawn."""
    chars = gb2312_characters()
    f.write(b'\\input molveran\n\\parindent=0pt\n\\hsize=15cm \\vsize=22cm\n')
    faces = [br'\ming', br'\kai', br'\hei', br'\dotmatrix']
    for n in range(pages * 4):
        if n % 60 == 0:
            f.write(b'\\bigskip{\\ccsize{12}\\hei %s Table %d\\par}\n'
                    % (b''.join(rng.choice(chars) for _ in range(8)), n // 60))
        # Size 9 in two of the typefaces.
        size = b'9' if n % 8 in (1, 2) else b'10'
        text = b''.join(rng.choice(chars) for _ in range(rng.randint(300, 640)))
        f.write(b'{\\ccsize{%s}%s %s\\par}\n' % (size, faces[n % 4], text))
    f.write(b'\\bye\n')


if shape == 'table':
    with open(out, 'wb') as f:
        write_table(f)
    sys.exit(0)

with open(out, 'wb') as f:
    f.write(b'\\input molveran\n\\parindent=2em\n\\hsize=15cm \\vsize=22cm\n')
    # About 14 paragraphs make a page.
    paragraphs = pages * 14
    for n in range(paragraphs):
        if n % 40 == 0:
            size = rng.choice([b'14', b'17', b'20'])
            f.write(b'\\bigskip{\\ccsize{%s}\\hei\\zitichar{C}%s Section %d\\par}\n'
                    % (size, b''.join(hz() for _ in range(8)), n // 40))
        if n % 13 == 5:
            f.write(b'{\\ccsize{8}\\zitipush\\kai %s\\zitipop\\par}\n'
                    % b''.join(sentence() for _ in range(2)))
        f.write(paragraph())
    f.write(b'\\bye\n')
