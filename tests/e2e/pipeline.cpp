/*
 * Drives the outside programs of an end-to-end run (TeX, the font builder, molveran, dvitype, the
 * drivers) and judges what they leave behind. The central check parses dvitype's listing of the
 * input, works out from it which Chinese characters were set and in which typeface, and sorts the
 * distinct ones into records. A record's place in that order fixes the generated font and the code
 * it must have, and this numbering ties the PK, DVI and page checks together. The PK and TFM files
 * are checked before the output DVI is traced, because that trace reads the TFM files. Problems in
 * helpers that return a string come back as text, with an empty string for success, while the
 * checks report through GoogleTest.
 */
#include "pipeline.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <tuple>

namespace {

// Pixels per DVI unit for TeX's num/den and magnification 1000.
double pixels_per_unit(int dpi) { return dpi / (72.27 * 65536.0); }

// Only `s` is lowered, so `prefix` has to be given in lower case: "CCFNT10" matches "ccfnt", but a
// prefix "CCFNT" would match nothing.
bool starts_with_nocase(const std::string& s, const std::string& prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); i++)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

// Name of generated font i.
std::string generated_name(size_t i)
{
    char name[32];
    std::snprintf(name, sizeof name, "tmp%03zu", i);
    return name;
}

// The whole name must match, in this case and with exactly three digits. Callers rely on that when
// they read the font number from position 3 on.
bool is_generated(const std::string& name)
{
    return std::regex_match(name, std::regex("tmp\\d\\d\\d"));
}

using record_key = std::tuple<int, int, int>;  // kind, index, font: the order of the records
// This order decides where a glyph goes: record p belongs in generated font p / 128 at code p %
// 128, so record 130 is tmp001, code 2.
record_key key_of(const chinese_char& c) { return {c.kind, c.index, c.font}; }

std::string tail(const std::string& text, size_t n = 1500)
{
    return text.size() <= n ? text : "..." + text.substr(text.size() - n);
}

// A placeholder font: GB 2312 pairs (ccfnt...) or a Unicode plane's (ccu0fnt...).
bool is_placeholder(const std::string& name)
{
    // The length test comes first so that name[3], the plane digit, and the part from position 4
    // on exist: "ccu2fnt" has the 7 characters needed.
    return starts_with_nocase(name, "ccfnt") || (name.size() > 6 && starts_with_nocase(name, "ccu") &&
                                                 std::string("023").find(name[3]) != std::string::npos &&
                                                 starts_with_nocase(name.substr(4), "fnt"));
}

// The ordinary characters of a trace: font name, code, position.
std::vector<std::tuple<std::string, int, int64_t, int64_t>> ordinary_chars(const dvi_trace& t)
{
    // Placeholder, selector and generated fonts are all left out, so the same function serves
    // input and output traces and the two lists can be compared element by element, order
    // included.
    std::vector<std::tuple<std::string, int, int64_t, int64_t>> chars;
    for (const dvi_event& e : t.events) {
        if (e.special)
            continue;
        auto it = t.font_names.find(e.font);
        const std::string name = it == t.font_names.end() ? "?" : it->second;
        if (is_placeholder(name) || starts_with_nocase(name, "ccdummy") || is_generated(name))
            continue;
        chars.emplace_back(name, e.code, e.h, e.v);
    }
    return chars;
}

// tftopl reads the TFM file that molveran wrote beside the PK file: it carries
// the PK file's checksum and design size, each character's TFM width as its PK
// packet has it, and as height and depth the rows of its bitmap above and below
// the reference point.
void check_tfm(const std::string& path, const pk_file& pk)
{
    run_result r = run_program({"tftopl", path}, {}, "");
    ASSERT_EQ(r.status, 0) << path << "\n" << r.err;
    EXPECT_EQ(r.err, "") << path;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(\(DESIGNSIZE R ([0-9.]+)\))"))) << r.out;
    // The PK design size is a fixed-point number with 20 fraction bits: 10 << 20 stands for 10
    // points.
    EXPECT_DOUBLE_EQ(std::stod(m[1]), pk.ds / 1048576.0) << path;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(\(CHECKSUM O ([0-7]+)\))"))) << r.out;
    EXPECT_EQ(std::stoul(m[1], nullptr, 8), pk.cs) << path;
    // tftopl names letters and digits as C x, every other code in octal.
    static const std::regex character(R"(\(CHARACTER (?:O ([0-7]+)|C (\w))\s*\(CHARWD R ([-0-9.]+)\)\s*)"
                                      R"((?:\(CHARHT R ([-0-9.]+)\)\s*)?(?:\(CHARDP R ([-0-9.]+)\)\s*)?\))");
    // A height or depth that tftopl does not print is taken as 0, which is why both groups of the
    // pattern are optional.
    std::map<int, std::array<double, 3>> got;
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), character); it != std::sregex_iterator(); ++it) {
        const std::smatch& c = *it;
        const int code = c[1].matched ? std::stoi(c[1], nullptr, 8) : static_cast<unsigned char>(c.str(2)[0]);
        got[code] = {std::stod(c[3]), c[4].matched ? std::stod(c[4]) : 0.0, c[5].matched ? std::stod(c[5]) : 0.0};
    }
    ASSERT_EQ(got.size(), pk.chars.size()) << path << "\n" << r.out;
    // vppp is pixels per point with 16 fraction bits. At 888 dpi and 10 points this is 888 / 72.27
    // * 10, about 122.87, so 98 rows above the reference point must appear as a height of about
    // 0.798.
    const double rows_per_unit = pk.vppp / 65536.0 * (pk.ds / 1048576.0);  // pixels per design size
    for (const pk_char& c : pk.chars) {
        const std::array<double, 3>& t = got[c.cc];
        EXPECT_NEAR(t[0], c.tfm / 1048576.0, 1e-6) << path << " character " << c.cc;
        // A bitmap wholly on one side of the baseline would give a negative height or depth here;
        // such a value is expected as 0.
        EXPECT_NEAR(t[1], std::max(0, c.voff) / rows_per_unit, 1e-6) << path << " character " << c.cc;
        EXPECT_NEAR(t[2], std::max(0, c.height - c.voff) / rows_per_unit, 1e-6) << path << " character " << c.cc;
    }
}

void check_pktype(const std::string& path, size_t length)
{
    run_result r = run_program({"pktype", path}, {}, "");
    ASSERT_EQ(r.status, 0) << path << "\n" << tail(r.out) << r.err;
    std::smatch m;
    static const std::regex complaint("Bad|Unexpected|Wrong|Second repeat|Warning|bits than");
    for (const std::string& line : lines_of(r.out))
        EXPECT_FALSE(std::regex_search(line, m, complaint)) << path << ": pktype: " << line;
    // A clean exit is not enough: the byte count that pktype prints must equal the file's length,
    // or it stopped early and the rest went unread.
    static const std::regex end("(\\d+) bytes read from packed file\\.");
    ASSERT_TRUE(std::regex_search(r.out, m, end)) << path << ": " << tail(r.out);
    EXPECT_EQ(std::stoul(m[1]), length) << path << ": pktype stopped before the end";
}

// The generated fonts and their PK and TFM files: names, counts, pktype, tftopl.
std::vector<pk_file> check_pk_files(const std::string& dir, size_t records)
{
    std::vector<pk_file> pk;
    // Rounds up to whole fonts of 128 characters: 128 records need one font, 129 need two, none
    // need none.
    const size_t fonts = (records + 127) / 128;
    std::vector<std::string> expected, listed;
    for (size_t i = 0; i < fonts; i++) {
        expected.push_back(generated_name(i) + ".pk");
        listed.push_back(generated_name(i) + ".pk");
        listed.push_back(generated_name(i) + ".tfm");
    }
    // list_dir sorts its names, so each .pk comes right before its .tfm. The lists must be equal,
    // so a stray file fails as well as a missing one.
    EXPECT_EQ(list_dir(dir + "/pk/dpi888"), listed);
    for (size_t i = 0; i < fonts; i++) {
        const std::string path = dir + "/pk/dpi888/" + expected[i];
        pk_file f;
        const std::string fault = pk_read_file(path, &f);
        EXPECT_EQ(fault, "") << path;
        if (!fault.empty())
            return {};
        // Fonts are full except perhaps the last: 130 records give 128 characters and then 2.
        const size_t count = std::min<size_t>(128, records - 128 * i);
        EXPECT_EQ(f.chars.size(), count) << path;
        // Later checks use a character's code as its index in `chars`, which holds only when the
        // codes run 0, 1, 2 and so on.
        for (size_t c = 0; c < f.chars.size(); c++)
            EXPECT_EQ(f.chars[c].cc, static_cast<int>(c)) << path << ": characters out of order";
        EXPECT_EQ(f.ds, 10u << 20) << path << ": design size";
        // hppp is pixels per point with 16 fraction bits; times 72.27 points per inch it gives
        // dpi. The 888 is fixed, like the directory name, and does not follow the resolution the
        // caller traces and renders at.
        EXPECT_NEAR(f.hppp * 72.27 / 65536, 888.0, 0.01) << path << ": resolution";
        // An ASSERT that fails in this helper or the next leaves only the helper. The loop goes
        // on, and check_whole_run finds out through HasFatalFailure.
        check_pktype(path, f.length);
        check_tfm(dir + "/pk/dpi888/" + generated_name(i) + ".tfm", f);
        pk.push_back(std::move(f));
    }
    return pk;
}

// out.dvi sets the characters of the input where the input set them.
void check_rewrite(judged_run& j)
{
    for (const auto& [k, name] : j.out.font_names) {
        EXPECT_FALSE(is_placeholder(name) || starts_with_nocase(name, "ccdummy"))
            << "font " << k << " " << name << " is still defined";
    }
    std::vector<const dvi_event*> set;
    for (const dvi_event& e : j.out.events) {
        if (e.special) {
            EXPECT_FALSE(starts_with_nocase(e.text, "ziti=")) << "special " << e.text << " left on page " << e.page;
            continue;
        }
        auto it = j.out.font_names.find(e.font);
        if (it != j.out.font_names.end() && is_generated(it->second))
            set.push_back(&e);
    }
    EXPECT_EQ(j.out.pages, j.in.pages);
    EXPECT_EQ(ordinary_chars(j.out), ordinary_chars(j.in));
    // The loop below pairs set[i] with chars[i], so the counts must agree before it starts; one
    // lost or extra character would shift all later pairs.
    ASSERT_EQ(set.size(), j.chars.size()) << "characters of the generated fonts against pairs of the input";
    std::map<record_key, size_t> position;
    // `records` is sorted and without duplicates, so its index is the character's place across all
    // generated fonts. Repeated characters in the text share one place.
    for (size_t p = 0; p < j.records.size(); p++)
        position[key_of(j.records[p])] = p;
    for (size_t i = 0; i < set.size(); i++) {
        const chinese_char& c = j.chars[i];
        const dvi_event& e = *set[i];
        const size_t p = position[key_of(c)];
        const std::string name = generated_name(p / 128);
        SCOPED_TRACE("character " + std::to_string(i) + " (index " + std::to_string(c.index) + ", kind " +
                     std::to_string(c.kind) + ", page " + std::to_string(c.page) + ")");
        EXPECT_EQ(j.out.font_names[e.font], name);
        EXPECT_EQ(e.code, static_cast<int>(p % 128));
        EXPECT_EQ(e.page, c.page);
        EXPECT_EQ(e.v, c.v);
        // The vertical position must be exact, but the horizontal one may be off by up to 1000
        // units, about 0.015 point or 0.06 pixel at 300 dpi.
        EXPECT_NEAR(static_cast<double>(e.h), static_cast<double>(c.h), 1000.0) << "DVI units";
        EXPECT_FALSE(e.put);
    }
}

// Each glyph fills its em cell: the box TeX gave the pair (one em wide, 0.8 em
// above the baseline, 0.2 em below), or with a factor its scaled box centred.
void check_cells(const judged_run& j, const std::vector<double>& factors, int dpi,
                 const std::set<std::pair<int, int>>& blank)
{
    for (size_t p = 0; p < j.records.size() && p / 128 < j.pk.size(); p++) {
        const chinese_char& r = j.records[p];
        const pk_char& g = j.pk[p / 128].chars[p % 128];
        // Font sizes are in DVI units: 10 points are 655360 units, which at 300 dpi make an em of
        // 3000 / 72.27, about 41.5 pixels.
        const double em = j.in.font_sizes.at(r.font) * pixels_per_unit(dpi);
        // Kinds outside the list, such as negative ones or the wide kinds from 64 up when the list
        // is shorter, count as unscaled.
        const double f = r.kind >= 0 && r.kind < static_cast<int>(factors.size()) ? factors[r.kind] : 1.0;
        SCOPED_TRACE("record " + std::to_string(p) + " kind " + std::to_string(r.kind) + " index " +
                     std::to_string(r.index) + " em " + std::to_string(em));
        EXPECT_NEAR(g.width, em * f, 1.0);
        EXPECT_NEAR(g.height, em * f, 1.0);
        // hoff counts pixels from the left edge of the bitmap to the reference point, so -hoff +
        // width / 2 is the bitmap's centre seen from that point. It has to lie at half an em
        // whatever the factor is.
        EXPECT_NEAR(-g.hoff + g.width / 2.0, em / 2, 1.5) << "horizontal centre";
        // The rows above the baseline are checked for unscaled glyphs only, since a factor changes
        // the height of the box: with an em of 41.5 pixels, voff should be about 33.2.
        if (f == 1.0) {
            EXPECT_NEAR(g.voff, 0.8 * em, 1.0) << "rows above the baseline";
        }
        int black = 0;
        for (uint8_t b : g.bitmap)
            black += __builtin_popcount(b);
        // A character listed as blank must have no black pixel at all. Others need more than a
        // twentieth of the box black, except indexes below 1410 (rows 1 to 15, as 15 * 94 = 1410),
        // where a lone dot or comma may be less.
        if (blank.count({r.kind, r.index}) != 0) {
            EXPECT_EQ(black, 0) << "the glyph of a character without one is not blank";
        } else if (r.index >= 1410 || r.kind >= 64) {  // a Chinese character, not a small symbol
            EXPECT_GT(black, g.width * g.height / 20) << "the glyph is (almost) empty";
        }
    }
}

// How many of the glyph's black pixels are dark on the page, at the best shift
// of at most two pixels (a driver rounds positions to pixels its own way and
// may let them drift by up to two pixels from the exact position).
int matched_pixels(const page_image& page, const pk_char& g, int x0, int y0, int* total)
{
    // Bitmap rows are padded to whole bytes, with the leftmost pixel in the high bit: a 42-pixel
    // row takes 6 bytes.
    const int row_bytes = (g.width + 7) / 8;
    int best = 0;
    *total = 0;
    // Tries 25 shifts and keeps the best. `count` comes out the same for each shift, so `*total`
    // is simply the glyph's black pixels. Pixels that fall off the page read as light and count as
    // misses.
    for (int dy = -2; dy <= 2; dy++) {
        for (int dx = -2; dx <= 2; dx++) {
            int hits = 0, count = 0;
            for (int y = 0; y < g.height; y++)
                for (int x = 0; x < g.width; x++)
                    if (g.bitmap[static_cast<size_t>(y) * row_bytes + x / 8] & (0x80 >> (x % 8))) {
                        count++;
                        hits += page.at(x0 + x + dx, y0 + y + dy);
                    }
            best = std::max(best, hits);
            *total = count;
        }
    }
    return best;
}

// Renders out.dvi with dvipng and looks for each generated glyph at the pixel its DVI position
// gives. MKTEXPK=0 keeps kpathsea from making a missing font on the fly, so a missing one shows up
// in the messages. With -Q 1 the glyph pixels are not blended into grey levels.
void check_pages(const judged_run& j, const run_paths& paths, bool only_chinese)
{
    run_result r = run_program({"dvipng", "--strict", "-D", std::to_string(paths.dpi), "-Q", "1", "-T", "8.5in,11in",
                                "-O", "1in,1in", "-o", "page%d.png",
                                "out.dvi"},
                               {{"PKFONTS", paths.dir + "/pk:"}, {"MKTEXPK", "0"}}, paths.dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(std::regex_search(r.err, std::regex("not found|could not|can't|arning"))) << r.err;
    const int origin = paths.dpi;  // -O: the DVI origin lies one inch from the top left corner
    for (int page = 1; page <= j.out.pages; page++) {
        SCOPED_TRACE("page " + std::to_string(page));
        page_image image;
        ASSERT_EQ(read_png(paths.dir + "/page" + std::to_string(page) + ".png", &image), "");
        std::vector<uint8_t> covered(image.dark.size(), 0);
        for (const dvi_event& e : j.out.events) {
            auto it = j.out.font_names.find(e.font);
            if (e.special || e.page != page || it == j.out.font_names.end() || !is_generated(it->second))
                continue;
            // "tmp001" gives 1, the index into j.pk; is_generated has already made sure that
            // digits follow.
            const size_t font = std::stoul(it->second.substr(3));
            ASSERT_LT(font, j.pk.size());
            ASSERT_LT(static_cast<size_t>(e.code), j.pk[font].chars.size());
            const pk_char& g = j.pk[font].chars[e.code];
            const double conv = pixels_per_unit(paths.dpi);
            // Origin plus rounded position is the reference point, and taking off hoff and voff
            // gives the bitmap's top left corner. At 300 dpi a position one inch right of the DVI
            // origin falls on pixel 600, before hoff.
            const int x0 = origin + static_cast<int>(std::lround(e.h * conv)) - g.hoff;
            const int y0 = origin + static_cast<int>(std::lround(e.v * conv)) - g.voff;
            int total = 0;
            const int hits = matched_pixels(image, g, x0, y0, &total);
            // A blank glyph has total 0 and passes with 0 hits.
            EXPECT_GE(hits, 0.9 * total) << it->second << " char " << e.code << " at pixel " << x0 << "," << y0;
            // The cell is widened by two pixels on each side, the same amount matched_pixels may
            // shift a glyph, so a glyph accepted there is not counted as stray ink below.
            for (int y = y0 - 2; y < y0 + g.height + 2; y++)
                for (int x = x0 - 2; x < x0 + g.width + 2; x++)
                    if (x >= 0 && y >= 0 && x < image.width && y < image.height)
                        covered[static_cast<size_t>(y) * image.width + x] = 1;
        }
        if (only_chinese) {
            size_t dark = 0, outside = 0;
            for (size_t i = 0; i < image.dark.size(); i++) {
                dark += image.dark[i];
                outside += image.dark[i] && !covered[i];
            }
            EXPECT_GT(dark, 0u);
            // The division is in integers: 10000 dark pixels allow 50 outside the cells, and a
            // page with fewer than 200 allows none.
            EXPECT_LE(outside, dark / 200) << "dark pixels outside the characters' cells";
        }
    }
}

void check_dvips(const judged_run& j, const run_paths& paths)
{
    run_result r = run_program({"dvips", "-D", std::to_string(paths.dpi), "-o", "out.ps", "out.dvi"},
                               {{"PKFONTS", paths.dir + "/pk:"}, {"MKTEXPK", "0"}}, paths.dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::regex_search(r.err, std::regex("not found|can't|Couldn't|missing"))) << r.err;
    const std::string ps = read_file(paths.dir + "/out.ps");
    for (size_t i = 0; i < j.pk.size(); i++) {
        const std::string name = generated_name(i);
        // The space after the name closes it, so a longer name that starts the same way does not
        // match.
        EXPECT_TRUE(std::regex_search(ps, std::regex(std::string("%DVIPSBitmapFont: \\w+ ") + name + " ")))
            << name << " is not in the PostScript";
        // dvips names the PK files it loads on standard error. This shows that the font came from
        // this run's directory and not from elsewhere on the search path.
        EXPECT_NE(r.err.find(std::string("/pk/dpi888/") + name + ".pk"), std::string::npos) << r.err;
    }
}

}  // namespace

// Row and cell run from 1 to 94, and each is offset by 0xA0: row 16, cell 1 gives the bytes B0 A1.
std::string gb(int row, int cell)
{
    return {static_cast<char>(0xA0 + row), static_cast<char>(0xA0 + cell)};
}

// Does not wrap into the next row, so first + cells - 1 may be at most 94.
std::string row_text(int row, int first, int cells)
{
    std::string s;
    for (int c = first; c < first + cells; c++)
        s += gb(row, c);
    return s;
}

// Leaves name.dvi in `dir`. TeX stops at the first error and writes its messages to standard
// output, so the end of that is what gets reported.
std::string typeset(const std::string& dir, const std::string& name, const std::string& body)
{
    write_file(dir + "/" + name + ".tex", "\\input molveran\n" + body + "\n\\bye\n");
    run_result r = run_program({"tex", "-interaction=nonstopmode", "-halt-on-error", name + ".tex"},
                               {{"TEXINPUTS", ".:" MOLVERAN_SOURCE_DIR "/tex:" MOLVERAN_TABLE_DIR ":"},
                                {"TFMFONTS", ".:" MOLVERAN_SOURCE_DIR "/tex:"}},
                               dir);
    if (r.status != 0)
        return "tex failed: " + tail(r.out);
    return "";
}

std::string make_font_set(const std::string& font_dir, const std::vector<glyph_font>& fonts,
                          const std::vector<catalogue_line>& catalogue)
{
    // With -p an existing directory is no error, so a font set can be written again into the same
    // place.
    run_result mk = run_program({"mkdir", "-p", font_dir}, {}, "");
    if (mk.status != 0)
        return mk.err;
    for (const glyph_font& f : fonts) {
        std::vector<std::string> argv = {MOLVERAN_PZMAKE, "-q", "-v", std::to_string(f.version), "-r", f.rows};
        if (f.version == 0)
            argv.insert(argv.end(), {"-s", "40x40"});
        if (f.type1)
            argv.push_back("-T");
        argv.insert(argv.end(), {f.source, font_dir + "/" + f.file});
        run_result r = run_program(argv, {}, "");
        if (r.status != 0)
            return "pzmake " + f.file + ": " + r.err;
    }
    // The order of `catalogue` matters: line n, counted from 0, serves kind n. Typeface A's
    // characters from row 16 on are kind 2 and so need a third line.
    std::ostringstream def;
    for (const catalogue_line& line : catalogue)
        def << line.file << " " << line.factor << "\n";
    write_file(font_dir + "/ccfonts.def", def.str());
    return "";
}

run_result run_molveran(const std::string& dir, const std::vector<std::string>& args, const std::string& font_dir,
                        const std::string& pk_root)
{
    std::vector<std::string> argv = {MOLVERAN_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    // No shell is involved, so $d reaches molveran as it stands, and molveran puts the resolution
    // in its place, as in dpi888.
    return run_program(argv, {{"CCHZPATH", font_dir}, {"CCPKPATH", pk_root + "/dpi$d"}}, dir);
}

bool strace_injects()
{
    // Tried once per test process and remembered. The result is false when strace is not
    // installed, may not trace here, or does not know the injection option.
    static const bool works =
        run_program({"strace", "-f", "-o", "/dev/null", "-e", "trace=getpid", "-e", "inject=getpid:retval=1", "true"},
                    {}, "")
            .status == 0;
    return works;
}

// The process started is strace, so `meanwhile` receives strace's id, not molveran's;
// wait_for_stop finds the id of the stopped process in the trace.
run_result run_molveran_traced(const std::vector<std::string>& trace, const std::string& dir,
                               const std::vector<std::string>& args, const std::string& font_dir,
                               const std::string& pk_root, const std::function<void(pid_t)>& meanwhile)
{
    std::vector<std::string> argv = {"strace", "-f"};
    argv.insert(argv.end(), trace.begin(), trace.end());
    argv.push_back(MOLVERAN_EXE);
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, {{"CCHZPATH", font_dir}, {"CCPKPATH", pk_root + "/dpi$d"}}, dir, meanwhile);
}

pid_t wait_for_stop(const std::string& trace_file)
{
    // With -f and an output file, strace begins each line with the process id, which is what the
    // group captures.
    static const std::regex stopped(R"((?:^|\n)(\d+) +--- stopped by SIGSTOP ---)");
    // Polls every millisecond, for at least a minute in all. A trace file that does not exist yet
    // reads as empty text and is tried again; -1 means that no stop was seen.
    for (int tries = 0; tries < 60000; tries++) {
        std::ifstream in(trace_file);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::smatch m;
        if (std::regex_search(text, m, stopped))
            return static_cast<pid_t>(std::stol(m[1]));
        usleep(1000);
    }
    return -1;
}

std::string trace_dvi(const std::string& dvi, const std::string& tfm_dirs, int dpi, dvi_trace* out)
{
    run_result r = run_program({"dvitype", "-dpi=" + std::to_string(dpi), dvi}, {{"TFMFONTS", tfm_dirs}}, "");
    if (r.status != 0)
        return "dvitype " + dvi + " failed (" + std::to_string(r.status) + "): " + tail(r.out) + r.err;
    return parse_dvitype(r.out, out);
}

// Replays the input's events in order, keeping the current typeface, a stack of saved ones and a
// half-read pair for each sort of placeholder font. The two halves are held apart so that a pair
// of one sort cannot be completed by a character of the other.
std::vector<chinese_char> chinese_chars(const dvi_trace& in)
{
    std::vector<chinese_char> chars;
    // Until a typeface is selected, characters from row 16 on get kind -10 or -9, which matches no
    // catalogue line.
    int typeface = -5;
    std::vector<int> saved;
    int pending = -1, pending_wide = -1;
    chinese_char first{}, first_wide{};
    auto select = [&](unsigned char ch) {
        // Letters in either case count from A = 1. '?' (63) gives -1 and saves the current
        // typeface, '>' (62) gives -2 and restores the last one saved; with nothing saved, '>'
        // changes nothing.
        const int t = std::toupper(ch) - 64;
        if (t == -1) {
            saved.push_back(typeface);
        } else if (t == -2) {
            if (!saved.empty()) {
                typeface = saved.back();
                saved.pop_back();
            }
        } else {
            typeface = t;
        }
    };
    for (const dvi_event& e : in.events) {
        if (e.special) {
            const size_t start = e.text.find_first_not_of(" \t\n\v\f\r");
            const std::string text = start == std::string::npos ? "" : e.text.substr(start);
            if (starts_with_nocase(text, "ziti="))
                select(text.size() > 5 ? text[5] : 0);
            continue;
        }
        auto it = in.font_names.find(e.font);
        const std::string name = it == in.font_names.end() ? "" : it->second;
        if (starts_with_nocase(name, "ccdummy")) {
            select(static_cast<unsigned char>(e.code));
        } else if (starts_with_nocase(name, "ccfnt")) {
            // The first half only records where the pair stands and in which font; the second
            // completes it. The record therefore has the first half's position, but the typeface
            // in force at the second.
            if (pending < 0) {
                pending = e.code;
                first = {e.page, e.h, e.v, e.font, 0, 0};
                continue;
            }
            // Codes start at 33, so 48 and 33 (row 16, cell 1) give 15 * 94 + 0 = 1410.
            first.index = (pending - 33) * 94 + (e.code - 33);
            // Rows 1 to 15 are kind 1 in any typeface. Rows 16 to 55 (indexes 1410 to 5169) take
            // the even kind and later rows the odd one: 2 and 3 for typeface A.
            first.kind = first.index < 1410 ? 1 : first.index < 5170 ? 2 * typeface : 2 * typeface + 1;
            pending = -1;
            chars.push_back(first);
        } else if (is_placeholder(name)) {
            if (pending_wide < 0) {
                pending_wide = e.code;
                first_wide = {e.page, e.h, e.v, e.font, 0, 0};
                continue;
            }
            // Planes 0, 2 and 3 become slots 0, 1 and 2, so typeface A has kinds 67, 68 and 69.
            // The index is the code's low 16 bits: 78 and 0 give 19968, which in plane 0 is
            // U+4E00.
            const int slot = name[3] == '0' ? 0 : name[3] == '2' ? 1 : 2;
            first_wide.index = pending_wide * 256 + e.code;
            first_wide.kind = 64 + 3 * typeface + slot;
            pending_wide = -1;
            chars.push_back(first_wide);
        }
    }
    return chars;
}

judged_run check_whole_run(const run_paths& paths, const std::vector<double>& factors, bool only_chinese,
                           const std::set<std::pair<int, int>>& blank)
{
    judged_run j;
    const std::string tfm_dir = paths.dir + "/pk/dpi888";
    EXPECT_EQ(trace_dvi(paths.dir + "/in.dvi", paths.tex_dir + ":", paths.dpi, &j.in), "");
    EXPECT_EQ(j.in.complaints, std::vector<std::string>());
    j.chars = chinese_chars(j.in);
    // The map sorts and drops duplicates in one go. emplace keeps the entry already there, so a
    // record carries the page and position of the character's first appearance.
    std::map<record_key, chinese_char> distinct;
    for (const chinese_char& c : j.chars)
        distinct.emplace(key_of(c), c);
    for (const auto& kv : distinct)
        j.records.push_back(kv.second);

    j.pk = check_pk_files(paths.dir, j.records.size());
    // Stops here because the checks below index j.pk by record number / 128, and tracing out.dvi
    // needs the TFM files just checked. A fatal failure from earlier in the same test also ends
    // the run here.
    if (::testing::Test::HasFatalFailure() || j.pk.size() != (j.records.size() + 127) / 128)
        return j;
    EXPECT_EQ(trace_dvi(paths.dir + "/out.dvi", tfm_dir + ":", paths.dpi, &j.out), "");
    EXPECT_EQ(j.out.complaints, std::vector<std::string>());
    check_rewrite(j);
    check_cells(j, factors, paths.dpi, blank);
    check_pages(j, paths, only_chinese);
    check_dvips(j, paths);
    return j;
}

// Covers U+0080 to U+FFFF: two bytes below U+0800, three from there on. U+00B7 becomes C2 B7 and
// U+4E00 becomes E4 B8 80.
std::string utf8(uint32_t cp)
{
    std::string s;
    if (cp < 0x800) {
        s += static_cast<char>(0xC0 | cp >> 6);
    } else {
        s += static_cast<char>(0xE0 | cp >> 12);
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    }
    s += static_cast<char>(0x80 | (cp & 0x3F));
    return s;
}

// Keeps, in order and with repeats, the three-byte UTF-8 characters whose first byte lies in the
// given range. Bounds within E0 to EF cannot match a continuation byte (80 to BF), so stepping
// byte by byte over other text never starts in the middle of a character.
std::string three_byte_chars(const std::string& text, unsigned lead_first, unsigned lead_last)
{
    std::string out;
    for (size_t i = 0; i + 2 < text.size(); i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= lead_first && c <= lead_last) {
            out += text.substr(i, 3);
            // Together with the loop's own step this moves past all three bytes.
            i += 2;
        }
    }
    return out;
}
