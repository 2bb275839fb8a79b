// pzquality: measures how the driver's rendering of a .pz file agrees with
// FreeType's unhinted monochrome rendering of the source font at the same sizes.
#include <getopt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bitmap_compare.h"
#include "char_range.h"
#include "driver_render.h"
#include "gb_map.h"
#include "piece_check.h"
#include "glyph_bitmap.h"
#include "source_font.h"

// Measures how closely the driver draws a .pz file compared with FreeType's drawing of the source
// font. main reads the options, opens the font, the file and, with --compare, a second file, then
// calls measure_size once per pixel size. That function renders each character both ways, collects
// a char_score for each one it can compare, prints totals and then re-sorts the same list to show
// the worst by different measures. The open fonts are shared by all sizes, while scores and totals
// start afresh for each. Errors in the arguments or in opening a file end the program through
// fail.
static const char USAGE[] =
    "Usage: pzquality [options] FILE.pz SOURCE\n"
    "Renders every character of FILE.pz through molveran's driver and compares it\n"
    "with FreeType's unhinted monochrome rendering of SOURCE, placed the same way.\n"
    "Prints per size the mean intersection over union of black pixels, the mean\n"
    "tolerant F1 (a black pixel matches when the other has one within 1 pixel),\n"
    "the black pixels against FreeType's, the separate black pieces (8-connected)\n"
    "and the holes (4-connected white areas that do not reach the border, of at\n"
    "least 3 pixels at 42 pixels per em and as much of the em at other sizes)\n"
    "per character and how many characters' counts stray more than 3% from\n"
    "FreeType's, the pieces of FreeType's that the driver leaves all white (lost\n"
    "strokes or dots), and the worst characters by F1 and by pieces. Characters white\n"
    "in both are not counted.\n"
    "\n"
    "  -s, --sizes LIST   pixel sizes, comma-separated (default 42,83,166)\n"
    "  -i, --face N       face of a font collection (default 0)\n"
    "  -w, --worst N      worst characters to list per size (default 5)\n"
    "  -e, --em-top F     as given to pzmake (default: from the font)\n"
    "      --vorsteg      as given to pzmake\n"
    "  -b, --embolden G   compare with FreeType's FT_Outline_Embolden of the source\n"
    "                     by G grid units an edge (as pzmake -b G was given)\n"
    "  -c, --compare FILE also render FILE.pz (the regular form of a bold file) and\n"
    "                     print this file's black pixels against FILE's\n"
    "  -u, --code-points FIRST  FILE.pz holds code points (pzmake -r U+FIRST-LAST):\n"
    "                     character i is code point FIRST (hexadecimal) + i\n"
    "  -x, --except-gb2312  with -u: the file leaves GB 2312 out (pzmake -x): skip it\n"
    "  -S, --show INDEX   print the two renderings of one GB 2312 index (of one\n"
    "                     character number with -u)\n"
    "  -h, --help         this text\n";

namespace {

struct char_score {
    // The file's own index, or the character number with -u; print_char turns it into a code
    // point.
    int index;
    match_scores s;
    int pieces;       // separate black pieces of the driver's rendering
    int ref_pieces;   // and of FreeType's
    int lost;         // FreeType's pieces without a black pixel in the driver's
    int holes;        // white holes (counters) of the driver's rendering
    int ref_holes;    // and of FreeType's
    int closed;       // with --compare: holes of the other file's rendering closed in this one's
    int ref_closed;   // and holes of FreeType's plain rendering closed in its emboldened one
};

// How far the driver's count of pieces strays from FreeType's, as a part of it.
double piece_error(const char_score& c) {
    // 9 pieces against 10 give 0.1. With no reference pieces there is nothing to divide by, so
    // stray ink counts as a full error of 1 and two empty counts as 0.
    return c.ref_pieces ? std::abs(c.pieces - c.ref_pieces) / double(c.ref_pieces) : c.pieces ? 1.0 : 0.0;
}

struct quality_options {
    std::vector<int> sizes{42, 83, 166};
    int face = 0;
    int worst = 5;
    double em_top = 0;
    bool vorsteg = false;
    uint32_t first_code = 0;  // with -u: the code point of character 0
    bool code_points = false; // the file's characters are code points
    bool except_gb2312 = false; // skip the code points of GB 2312
    // Negative means no character is singled out and all are measured.
    int show = -1;
    double embolden = 0;   // grid units of FreeType's emboldening of the reference
    std::string compare;   // a second .pz file whose ink is measured too
};

// Does not return, so callers go on without an else branch; files still open are left to the
// process exit.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "pzquality: %s\n", message.c_str());
    std::exit(1);
}

std::string utf8(uint32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | c >> 6);
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Three bytes cover U+0800 to U+FFFF: U+4E00 becomes E4 B8 80, from its top 4, middle 6
        // and low 6 bits.
        s += static_cast<char>(0xE0 | c >> 12);
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// Expects two bitmaps of equal height, since the rows of the first drive both.
void show_pair(const mono_bitmap& a, const mono_bitmap& b) {
    // The padding fills the first picture's width after the 6 letters of "driver"; with the two
    // spaces, the second heading starts right above the second picture.
    std::printf("driver%*s  FreeType\n", a.width - 6, "");
    for (int y = 0; y < a.height; y++) {
        std::string line;
        for (int x = 0; x < a.width; x++) line += a.at(x, y) ? '#' : '.';
        line += "  ";
        for (int x = 0; x < b.width; x++) line += b.at(x, y) ? '#' : '.';
        std::printf("%s\n", line.c_str());
    }
}

void print_char(const char* what, const char_score& c, const std::vector<uint32_t>& unicode,
                const quality_options& q) {
    if (q.code_points) {
        const uint32_t cp = q.first_code + static_cast<uint32_t>(c.index);
        std::printf("  %s: U+%04X %s  IoU %.4f F1 %.4f pieces %d (FreeType %d)\n", what, cp, utf8(cp).c_str(),
                    c.s.iou, c.s.tolerant_f1, c.pieces, c.ref_pieces);
        return;
    }
    // The table is read without a bounds check: scores holds only characters for which
    // measure_size found a nonzero code, so this index lies within the table.
    const int gb = source_index(c.index, q.vorsteg);
    // Row and cell come from the file's index at 94 cells a row, counted from 1: index 1410 is row
    // 16, cell 1.
    std::printf("  %s: index %4d (row %2d cell %2d) U+%04X %s  IoU %.4f F1 %.4f pieces %d (FreeType %d)\n", what,
                c.index, c.index / 94 + 1, c.index % 94 + 1, unicode[gb], utf8(unicode[gb]).c_str(), c.s.iou,
                c.s.tolerant_f1, c.pieces, c.ref_pieces);
}

// A character enters the totals and the list only after passing all the skips below, so every mean
// and ratio covers the same characters. other is null without --compare.
void measure_size(driver_font& pz, driver_font* other, source_font& font, const std::vector<uint32_t>& unicode,
                  const quality_options& q, int size) {
    std::vector<char_score> scores;
    int failures = 0;
    long black = 0, ref_black = 0, other_black = 0;
    mono_bitmap got, want, theirs, plain;
    // A counter: a hole of at least 3 pixels at 42 pixels per em, as much of the em at other sizes.
    const int counter = static_cast<int>(std::ceil(3.0 * size * size / (42.0 * 42.0)));
    for (int i = 0; i < pz.char_count; i++) {
        // i is the position the driver is asked for, index the number used for lookups and
        // printing. They differ when the file starts after index 0: with first_char 1410, position
        // 2 is index 1412.
        const int index = q.code_points ? i : pz.first_char + i;
        const int gb = q.code_points ? -1 : source_index(index, q.vorsteg);
        if (q.show >= 0 && index != q.show) continue;
        // These characters are stored empty on purpose, and comparing them with the font's glyphs
        // would count them as lost ink.
        if (q.code_points && q.except_gb2312 && unicode_to_gb(q.first_code + static_cast<uint32_t>(i)) >= 0) continue;
        // Code 0 means no character here and leads to glyph 0 below, which skips it.
        const uint32_t code = q.code_points ? q.first_code + static_cast<uint32_t>(i)
                              : gb >= 0 && gb < GB_TABLE_SIZE ? unicode[gb] : 0;
        const unsigned glyph = !code ? 0 : q.code_points ? FT_Get_Char_Index(font.face, code) : source_glyph(font, gb, code);
        // The reference is drawn first, so characters the font lacks are passed over without
        // asking the driver and never count as its failures.
        if (glyph == 0 || !reference_glyph(font, glyph, size, size, want, q.embolden)) continue;
        const uint16_t status = driver_unpack(pz, i, size, size, got);
        if (status != 0) {
            // Only the first five failures are printed, but all are counted for the summary line.
            if (failures++ < 5) std::printf("  index %d: driver status 0x%04X\n", index, status);
            continue;
        }
        if (q.show >= 0) show_pair(got, want);
        const match_scores s = compare_bitmaps(got, want);
        // Both renderings must be white to be skipped; a character white in only one of them is a
        // real difference and is scored.
        bool blank = true;
        for (unsigned char p : want.pixels) blank &= p == 0;
        for (unsigned char p : got.pixels) blank &= p == 0;
        if (blank) continue;
        int closed = 0, ref_closed = 0;
        if (other) {
            // The same index can sit at another position in the other file. A character it lacks
            // or cannot render is dropped from all measures, not only from the comparison.
            const int j = index - other->first_char;
            if (j < 0 || j >= other->char_count || driver_unpack(*other, j, size, size, theirs) != 0) continue;
            // The plain rendering is needed only to see which holes FreeType's own emboldening
            // closes, as a yardstick for those closed in this file.
            if (q.embolden > 0 && !reference_glyph(font, glyph, size, size, plain)) continue;
            // Added after the last skip, so that it sums over the same characters as black and the
            // printed ratio compares like with like.
            other_black += black_pixels(theirs);
            closed = closed_holes(theirs, got, counter);
            if (q.embolden > 0) ref_closed = closed_holes(plain, want, counter);
        }
        black += black_pixels(got);
        ref_black += black_pixels(want);
        // Values follow the field order of char_score, the driver's count before FreeType's in
        // each pair; swapping two ints would still compile.
        scores.push_back({index, s, black_pieces(got), black_pieces(want), lost_pieces(got, want), white_holes(got, counter),
                          white_holes(want, counter), closed, ref_closed});
    }
    double iou = 0, f1 = 0;
    long pieces = 0, ref_pieces = 0;
    int pieces_off = 0;  // characters whose piece count strays more than 3%
    int lost = 0, losing = 0;  // pieces lost, characters that lose any
    long holes = 0, ref_holes = 0;
    int fewer_holes = 0;       // characters with fewer holes than FreeType's
    long closed = 0, ref_closed = 0;
    int closing = 0, ref_closing = 0;  // characters that close any
    for (const char_score& c : scores) {
        closed += c.closed;
        ref_closed += c.ref_closed;
        // A comparison adds 0 or 1, so this counts characters while the sums above count holes.
        closing += c.closed > 0;
        ref_closing += c.ref_closed > 0;
        holes += c.holes;
        ref_holes += c.ref_holes;
        fewer_holes += c.holes < c.ref_holes;
        iou += c.s.iou;
        f1 += c.s.tolerant_f1;
        pieces += c.pieces;
        ref_pieces += c.ref_pieces;
        // The rule is the one piece_check declares, so "off" has the same meaning here as there.
        pieces_off += !pieces_match(c.pieces, c.ref_pieces);
        lost += c.lost;
        losing += c.lost > 0;
    }
    const size_t n = scores.size();
    // Rising F1 puts the worst first: scores[0] gives the minimum printed next and the first
    // entries form the worst list.
    std::sort(scores.begin(), scores.end(),
              [](const char_score& a, const char_score& b) { return a.s.tolerant_f1 < b.s.tolerant_f1; });
    // Each mean is guarded by n, as no character may have been scored, for instance when --show
    // names an index the file lacks; scores[0] is then not touched. The temporary string behind
    // the last argument lives until printf returns.
    std::printf("size %3d: %zu characters, mean IoU %.4f, mean tolerant F1 %.4f, min F1 %.4f%s\n", size, n,
                n ? iou / n : 0, n ? f1 / n : 0, n ? scores[0].s.tolerant_f1 : 0,
                failures ? (", " + std::to_string(failures) + " driver failures").c_str() : "");
    std::printf("          black pixels %.4f of FreeType's; pieces per character %.3f (FreeType %.3f), "
                "%d characters more than 3%% off",
                ref_black ? double(black) / ref_black : 0, n ? double(pieces) / n : 0,
                n ? double(ref_pieces) / n : 0, pieces_off);
    // max_element would return the end of an empty list, so it is dereferenced only when n is not
    // 0.
    std::printf(", worst %.4f; %d pieces lost in %d characters\n", n ? piece_error(*std::max_element(scores.begin(), scores.end(),
                                                                    [](const char_score& a, const char_score& b) {
                                                                        return piece_error(a) < piece_error(b);
                                                                    }))
                                  : 0,
                lost, losing);
    std::printf("          holes per character %.3f (FreeType %.3f), %d characters with fewer than FreeType's\n",
                n ? double(holes) / n : 0, n ? double(ref_holes) / n : 0, fewer_holes);
    if (other) {
        // A ratio above 1 means this file is blacker than the other one, as expected of a bold
        // form beside its regular one.
        std::printf("          black pixels %.4f of %s's; its holes closed here: %ld in %d characters", 
                    other_black ? double(black) / other_black : 0, q.compare.c_str(), closed, closing);
        if (q.embolden > 0)
            std::printf(" (FreeType's emboldening closes %ld of its own in %d characters)", ref_closed, ref_closing);
        std::printf("\n");
    }
    for (int k = 0; k < q.worst && k < static_cast<int>(n); k++) print_char("worst", scores[k], unicode, q);
    if (other) {
        // A stable sort keeps the F1 order among characters that close equally many holes, so the
        // worse match is listed first. The loop ends at the first character that closes none.
        std::stable_sort(scores.begin(), scores.end(),
                         [](const char_score& a, const char_score& b) { return a.closed > b.closed; });
        for (int k = 0; k < q.worst && k < static_cast<int>(n) && scores[k].closed > 0; k++)
            print_char("closes", scores[k], unicode, q);
    }
    // Sorted last because it reorders the list again; ties keep the order of the sort before.
    std::stable_sort(scores.begin(), scores.end(),
                     [](const char_score& a, const char_score& b) { return piece_error(a) > piece_error(b); });
    // Errors fall along the list, so the first character within the 3% rule ends it and a good
    // file prints no such lines.
    for (int k = 0; k < q.worst && k < static_cast<int>(n) && !pieces_match(scores[k].pieces, scores[k].ref_pieces); k++)
        print_char("pieces", scores[k], unicode, q);
}

std::vector<int> parse_sizes(const char* text) {
    std::vector<int> sizes;
    std::string s = text;
    size_t pos = 0;
    // The test includes the end position so that an empty last item is still read: "42," yields
    // "42" and then "", which becomes 0 and is refused. "42,83" ends at the break after its second
    // item.
    while (pos <= s.size()) {
        const size_t comma = s.find(',', pos);
        const std::string item = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        const int v = std::atoi(item.c_str());
        if (v < 1 || v > 2000) fail("bad size \"" + item + "\"");
        sizes.push_back(v);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return sizes;
}

}  // namespace

int main(int argc, char** argv) {
    // 'V' is missing from the short option string below, so --vorsteg has a long form only.
    static const option LONG_OPTIONS[] = {
        {"sizes", required_argument, nullptr, 's'}, {"face", required_argument, nullptr, 'i'},
        {"worst", required_argument, nullptr, 'w'}, {"em-top", required_argument, nullptr, 'e'},
        {"vorsteg", no_argument, nullptr, 'V'},     {"show", required_argument, nullptr, 'S'},
        {"embolden", required_argument, nullptr, 'b'}, {"compare", required_argument, nullptr, 'c'},
        {"code-points", required_argument, nullptr, 'u'}, {"except-gb2312", no_argument, nullptr, 'x'},
        {"help", no_argument, nullptr, 'h'},        {nullptr, 0, nullptr, 0}};
    quality_options q;
    int c;
    // Silences getopt's own messages; unknown options and missing arguments reach the default
    // case, which reports them through fail.
    opterr = 0;
    while ((c = getopt_long(argc, argv, "s:i:w:e:S:b:c:u:xh", LONG_OPTIONS, nullptr)) != -1) {
        switch (c) {
        case 's': q.sizes = parse_sizes(optarg); break;
        case 'i': q.face = std::atoi(optarg); break;
        case 'w': q.worst = std::atoi(optarg); break;
        case 'e': q.em_top = std::atof(optarg); break;
        case 'V': q.vorsteg = true; break;
        case 'S': q.show = std::atoi(optarg); break;
        case 'b': q.embolden = std::atof(optarg); break;
        case 'c': q.compare = optarg; break;
        case 'x': q.except_gb2312 = true; break;
        case 'u':
            q.code_points = true;
            // Base 16 takes both 4E00 and 0x4E00.
            q.first_code = static_cast<uint32_t>(std::strtoul(optarg, nullptr, 16));
            break;
        case 'h': std::fputs(USAGE, stdout); return 0;
        default: fail(std::string("unknown or incomplete option \"") + argv[optind - 1] + "\" (see --help)");
        }
    }
    // getopt_long leaves optind at the first operand: the .pz file, followed by the source font.
    if (argc - optind != 2) fail("give one .pz file and its source font (see --help)");
    std::string error;
    std::vector<uint32_t> unicode;
    if (!gb_unicode_table(unicode, error)) fail(error);
    source_font font;
    if (!source_open(font, argv[optind + 1], q.face, error)) fail(error);
    // Has to be set before any rendering and match the value given to pzmake, or the reference
    // sits higher or lower than the driver's glyphs and the scores drop.
    if (q.em_top > 0) font.em_top = q.em_top;
    driver_font pz;
    const uint16_t status = driver_open(pz, argv[optind]);
    if (status != 0) fail(std::string("the driver cannot open \"") + argv[optind] + "\": status " + std::to_string(status));
    std::printf("%s: version %d, %d characters from index %d\n", argv[optind], pz.version, pz.char_count,
                pz.first_char);
    driver_font other;
    if (!q.compare.empty()) {
        const uint16_t st = driver_open(other, q.compare);
        if (st != 0) fail("the driver cannot open \"" + q.compare + "\": status " + std::to_string(st));
    }
    // The null pointer is what tells measure_size to leave out the comparison; other is opened and
    // closed under the same condition.
    for (int size : q.sizes) measure_size(pz, q.compare.empty() ? nullptr : &other, font, unicode, q, size);
    if (!q.compare.empty()) driver_close(other);
    driver_close(pz);
    source_close(font);
    // Low scores and characters the driver failed on are only printed; they do not change the exit
    // status, which is 1 only through fail.
    return 0;
}
