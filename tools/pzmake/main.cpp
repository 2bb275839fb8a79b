// pzmake: builds ".pz" glyph font files from TrueType, OpenType and bitmap fonts.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pz_build.h"
#include "pz_write.h"

// Turns the command line into a build_options, hands it to build_pz and prints the build_report
// that comes back. The option helpers each check one argument and leave through fail when it is
// unusable, so the switch in main stores checked values without testing for errors. Choices that
// depend on one another (range with --vorsteg, -b with -p) are settled once all options are read,
// which makes their order on the command line irrelevant. USAGE repeats limits that the helpers
// and main enforce, such as 16 grid units and 1000 pixels, so text and checks must change
// together.
static const char USAGE[] =
    "Usage: pzmake [options] SOURCE OUTPUT.pz\n"
    "Builds a glyph font file for molveran from a font: TrueType or OpenType outlines\n"
    "(.ttf, .otf, .ttc/.otc collections) or bitmap fonts (PCF, BDF, bitmap strikes).\n"
    "\n"
    "  -v, --format N     file version: 0 bitmap, 1 outline (default), 2 outline in\n"
    "                     fixed-size records (no index), 3 outline, prefix coded\n"
    "  -r, --range R      characters: symbols (GB 2312 rows 1-15), level1 (16-55,\n"
    "                     the default), level2 (56-87), all (1-87), or rows ROW1-ROW2;\n"
    "                     or U+FIRST-LAST: the Unicode code points FIRST..LAST\n"
    "                     (hexadecimal, one plane, at most 32768), character i\n"
    "                     of the file being code point FIRST + i\n"
    "  -x, --except-gb2312 with U+FIRST-LAST: store the characters of GB 2312\n"
    "                     empty (documents set them as GB 2312 pairs)\n"
    "      --skip-empty   write no file when every character would be empty\n"
    "  -s, --size WxH     version 0: bitmap size in pixels (default 40x40; a font\n"
    "                     without outlines: its largest strike). A strike of exactly\n"
    "                     this size is used when the font has one; otherwise FreeType\n"
    "                     renders the outlines in monochrome\n"
    "  -i, --face N       face of a font collection (default 0)\n"
    "      --vorsteg      for documents marked Vorsteg, whose level-1 and level-2\n"
    "                     codes stand five rows further down: the named ranges become\n"
    "                     symbols 1-20, level1 21-60, level2 61-92, all 1-92, and\n"
    "                     rows from 21 on hold the GB 2312 characters five rows up\n"
    "  -e, --em-top F     part of the em square above the baseline (default: from\n"
    "                     the font's typographic ascender and descender when they\n"
    "                     span one em, else 0.8)\n"
    "  -t, --inset G      outline versions: move every edge G grid units (0 to 16,\n"
    "                     fractions allowed; default 1) into its stroke. molveran's\n"
    "                     driver blackens every pixel an edge touches, about half\n"
    "                     a pixel beyond each edge; the inset gives that back, in\n"
    "                     full where half a pixel is G units (at 128 / G pixels\n"
    "                     per em). Strokes thinner than 2G + 1 units thin less and\n"
    "                     keep at least 1 unit; strokes that touch stay joined.\n"
    "                     0: the outlines exactly as the font draws them\n"
    "  -b, --embolden G   a bold form: first move every edge G grid units (0 to 16;\n"
    "                     default 0, none) out of its stroke, so that strokes\n"
    "                     thicken evenly by 2G; where a counter or the gap to\n"
    "                     another stroke is narrower than 2G + 12 units, the edges\n"
    "                     there move less and leave 12 units open. No piece check\n"
    "                     unless -p is given (it then compares with FreeType's\n"
    "                     FT_Outline_Embolden of the glyph by as much, which\n"
    "                     closes more). Version 0: black spreads right and down\n"
    "                     by 2G / 256 of the cell (at least a pixel), never into\n"
    "                     a one-pixel gap\n"
    "  -p, --piece-size N with an inset: render each character through molveran's\n"
    "                     driver at N pixels per em (default 166, at most 1000) and\n"
    "                     FreeType at the same size; where the driver's picture\n"
    "                     falls into another count of separate black pieces (a\n"
    "                     stroke parted or two strokes run together), try insets\n"
    "                     of 1, 0.75, 1.25, 0.5, 1.5, 0.25, 0, 2, 2.5 and 3 times\n"
    "                     G (1 and 0.5 times G also with seams left unpushed),\n"
    "                     then contours that nearly touch moved apart (or\n"
    "                     together), and keep the first that matches without\n"
    "                     spoiling the shape (else the closest). Needs a\n"
    "                     scratch file in $TMPDIR (else /tmp). 0: no check, G\n"
    "                     for every character\n"
    "  -T, --type1        outline versions: also write a Type 1 font beside the\n"
    "                     file (OUTPUT with .pz replaced by .pfb) holding every\n"
    "                     character as the source font draws it (with -b: as\n"
    "                     emboldened), without the inset, named uniXXXX, 500\n"
    "                     units to the em, placed as molveran places the file's\n"
    "                     characters: molveran -t draws PDF glyphs from it (see\n"
    "                     molveran's README)\n"
    "  -q, --quiet        no summary line\n"
    "  -h, --help         this text\n"
    "\n"
    "Character i of the file is GB 2312 index first + i, index = (row - 1) * 94 +\n"
    "cell - 1. Outlines lie on a 256 x 256 grid covering the em square. Characters\n"
    "the font lacks, and positions GB 2312 leaves empty, become empty characters.\n"
    "molveran opens files of up to 3760 characters with an index (versions 0, 1\n"
    "and 3); the file of kind 1 (rows 1-87) must be version 2. Files of code\n"
    "points serve the lines of unifonts.def and may hold 32768 characters.\n";

// Does not return: the callers carry on after it as if the condition they tested were false, and
// have no return path of their own for errors. std::exit skips the destructors of the callers'
// local objects.
static void fail(const std::string& message) {
    std::fprintf(stderr, "pzmake: %s\n", message.c_str());
    std::exit(1);
}

// Reads a whole decimal number from 0 to 100000; what names the option in the message. The limit
// keeps the cast to int from losing anything. Narrower limits, such as version 3 at most, are left
// to main.
static int number_option(const char* text, const char* what) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // An empty text would leave *end at zero like a good number, hence the test of *text. "40px"
    // stops at the p and fails on *end. A number too large for long comes back as LONG_MAX and
    // fails the upper limit.
    if (!*text || *end || v < 0 || v > 100000) fail(std::string("bad ") + what + " \"" + text + "\"");
    return static_cast<int>(v);
}

// Both ends are excluded: 0 and 1 are refused, 0.8 passes.
static double fraction_option(const char* text) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // Written as a negated range so that "nan", which strtod accepts, fails too: every comparison
    // with it is false, whereas v <= 0 || v >= 1 would let it through.
    if (!*text || *end || !(v > 0 && v < 1)) fail(std::string("bad em top \"") + text + "\": give a fraction between 0 and 1");
    return v;
}

// Shared by -t and -b. Unlike fraction_option it includes both ends, since 0 is the way to ask for
// no inset or no emboldening. The 16 in its message is fixed text and has to follow MAX_INSET.
static double grid_option(const char* text, const char* what) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (!*text || *end || !(v >= 0 && v <= MAX_INSET))
        fail(std::string("bad ") + what + " \"" + text + "\": give grid units from 0 to 16");
    return v;
}

// Sets both cell dimensions or neither: o is touched only after the whole text has passed.
static void parse_size(const char* text, build_options& o) {
    int w = 0, h = 0;
    char tail = 0;
    // The %c is there to catch trailing text: "40x40" fills two fields, "40x40p" three and "40"
    // one, so only a count of exactly 2 is a clean WxH.
    if (std::sscanf(text, "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1 || w > 1000 || h > 1000)
        fail(std::string("bad size \"") + text + "\": give WxH, each 1 to 1000");
    o.cell_width = w;
    o.cell_height = h;
}

// Prints the result on stdout and the warnings on stderr. Warnings leave the exit status at 0,
// because main returns 0 after this call whatever the counts are.
static void print_summary(const build_options& o, const build_report& r) {
    // Nothing below applies without a file, so this case has its own message and leaves early.
    if (!r.written) {
        std::printf("pzmake: %s: no character of U+%04X-U+%04X in the font (%d left out); no file written\n",
                    o.output.c_str(), o.range.first_code, o.range.last_code, r.left_out);
        return;
    }
    if (o.range.unicode)
        std::printf("pzmake: %s: version %d, code points U+%04X-U+%04X (%d characters)", o.output.c_str(),
                    o.version, o.range.first_code, o.range.last_code, r.chars);
    else
        std::printf("pzmake: %s: version %d, indices %d-%d (%d characters)", o.output.c_str(), o.version,
                    range_first_index(o.range), range_last_index(o.range), r.chars);
    // The cell is taken from the report, not from the options, because without -s the size is
    // chosen during the build and may be that of a strike.
    if (o.version == 0)
        std::printf(", %dx%d %s", r.cell_width, r.cell_height, r.from_strike ? "from the strike" : "rendered");
    if (o.version == 2) std::printf(", records of %d bytes", r.record_size);
    if (o.version == 3) std::printf(", %d code nodes", r.code_nodes);
    std::printf(", %zu bytes\n", r.bytes);
    // Starts the second line, which stays open until the lone newline below so that optional parts
    // can be appended. The total is the sum of the two reasons: 5 missing and 3 left out print as
    // 8 empty.
    if (o.range.unicode)
        std::printf("pzmake: %d empty: %d not in the font, %d of GB 2312 left out", r.missing + r.left_out,
                    r.missing, r.left_out);
    else
        std::printf("pzmake: %d empty: %d not in the font, %d not in GB 2312", r.missing + r.unassigned,
                    r.missing, r.unassigned);
    if (o.version != 0) std::printf("; %d with merged contours", r.merged);
    if (o.embolden > 0) std::printf("; emboldened by %g grid units", o.embolden);
    // Appears only when the piece check could have had an effect. With -b and no -p, main has set
    // piece_size to 0, so the part is dropped.
    if (o.version != 0 && o.inset > 0 && o.piece_size > 0)
        std::printf("; pieces at %d px: %d with another inset, %d unmatched", o.piece_size, r.other_inset,
                    r.pieces_off);
    std::printf("\n");
    // An empty path means that no Type 1 font was reported.
    if (!r.type1_path.empty())
        std::printf("pzmake: %s: Type 1, %d glyphs, %zu bytes\n", r.type1_path.c_str(), r.type1_glyphs, r.type1_bytes);
    if (r.unreadable > 0)
        std::fprintf(stderr, "pzmake: warning: %d glyphs could not be loaded and are stored empty\n", r.unreadable);
    if (r.unresolved > 0)
        std::fprintf(stderr, "pzmake: warning: %d characters keep overlapping contours\n", r.unresolved);
    // The limit concerns files with an index, so version 2 is exempt, and so are code point
    // ranges. A file of exactly HOST_INDEX_ENTRIES characters already warns; one fewer does not.
    if (o.version != 2 && !o.range.unicode && r.chars > HOST_INDEX_ENTRIES - 1)
        std::fprintf(stderr, "pzmake: warning: %d characters: molveran opens indexed files of at most %d\n",
                     r.chars, HOST_INDEX_ENTRIES - 1);
}

int main(int argc, char** argv) {
    // Each long name yields the letter of its short form, so one case serves both. V and E are
    // missing from the short option string below, which makes --vorsteg and --skip-empty long
    // only. getopt_long needs the all-zero entry to find the end.
    static const option LONG_OPTIONS[] = {
        {"format", required_argument, nullptr, 'v'}, {"range", required_argument, nullptr, 'r'},
        {"size", required_argument, nullptr, 's'},   {"face", required_argument, nullptr, 'i'},
        {"vorsteg", no_argument, nullptr, 'V'},      {"em-top", required_argument, nullptr, 'e'},
        {"inset", required_argument, nullptr, 't'},  {"piece-size", required_argument, nullptr, 'p'},
        {"embolden", required_argument, nullptr, 'b'},
        {"quiet", no_argument, nullptr, 'q'},        {"type1", no_argument, nullptr, 'T'},
        {"except-gb2312", no_argument, nullptr, 'x'}, {"skip-empty", no_argument, nullptr, 'E'},
        {"help", no_argument, nullptr, 'h'},         {nullptr, 0, nullptr, 0}};
    build_options o;
    // Kept as text until the loop ends, because its meaning depends on --vorsteg, which may follow
    // -r.
    std::string range_text = "level1";
    bool quiet = false;
    bool piece_size_given = false;
    // An int, since the end marker -1 would not survive in a char on platforms where char is
    // unsigned.
    int c;
    // Silences getopt's own messages; the default case reports the error in pzmake's form instead.
    opterr = 0;
    while ((c = getopt_long(argc, argv, "v:r:s:i:e:t:b:p:Tqxh", LONG_OPTIONS, nullptr)) != -1) {
        switch (c) {
        case 'v': o.version = number_option(optarg, "version"); break;
        case 'r': range_text = optarg; break;
        case 's': parse_size(optarg, o); break;
        case 'i': o.face_index = number_option(optarg, "face index"); break;
        case 'V': o.vorsteg = true; break;
        case 'e': o.em_top = fraction_option(optarg); break;
        case 't': o.inset = grid_option(optarg, "inset"); break;
        case 'b': o.embolden = grid_option(optarg, "emboldening"); break;
        case 'p':
            o.piece_size = number_option(optarg, "piece size");
            // Remembers that -p was given at all, even with 0 or the default value, which
            // piece_size alone could not show.
            piece_size_given = true;
            if (o.piece_size > MAX_PIECE_SIZE) fail(std::string("bad piece size \"") + optarg + "\": give 0 to 1000 pixels");
            break;
        case 'T': o.type1 = true; break;
        case 'q': quiet = true; break;
        case 'x': o.except_gb2312 = true; break;
        case 'E': o.skip_empty = true; break;
        // Leaves at once, so --help works without SOURCE and OUTPUT; a bad option before it still
        // fails first.
        case 'h': std::fputs(USAGE, stdout); return 0;
        default:
            fail(std::string("unknown or incomplete option \"") + argv[optind - 1] + "\" (see pzmake --help)");
        }
    }
    // getopt_long has stopped at the first operand, so the difference counts what is left: exactly
    // the source and the output.
    if (argc - optind != 2) fail("give one source font and one output file (see pzmake --help)");
    // Emboldening turns the piece check off unless -p asked for it: -b 4 alone gives 0, -b 4 -p
    // 166 keeps 166 in either order, and -b 0 changes nothing.
    if (o.embolden > 0 && !piece_size_given) o.piece_size = 0;
    if (o.version > 3) fail("version must be 0, 1, 2 or 3");
    std::string error;
    if (!parse_range(range_text, o.vorsteg, o.range, error)) fail(error);
    // Has to follow parse_range, which fills in o.range from the text.
    if (o.except_gb2312 && !o.range.unicode) fail("--except-gb2312 takes a range of code points (-r U+FIRST-LAST)");
    o.source = argv[optind];
    o.output = argv[optind + 1];
    build_report report;
    if (!build_pz(o, report, error)) fail(error);
    if (!quiet) print_summary(o, report);
    return 0;
}
