// The PDF route over the typefaces' Type 1 fonts: glyph font files made with
// pzmake -T have a .pfb beside them, and molveran -t then writes a virtual
// font for each generated font, whose characters set, at their own sizes,
// characters of fonts of 256 characters cut from those .pfb files. A document
// in typefaces A, B and C at 10 and 12 points, with the dash of row 1 and
// Latin text between the Chinese, goes through TeX, molveran -t and the
// drivers: the DVI and PK files stay as without -t, the fonts do not depend
// on the resolution, the virtual fonts size and place each character as its
// PK character is sized, dvipdfmx, dvips + ps2pdf and dvisvgm print the
// vector glyphs and give the text back in order, and dvipng keeps the PK
// glyphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <map>
#include <regex>

#include "gb2312.h"
#include "pipeline.h"

namespace {

uint32_t be(const std::string& b, size_t at, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; i++)
        v = v << 8 | static_cast<unsigned char>(b.at(at + static_cast<size_t>(i)));
    return v;
}

// A virtual font as the tests read it: each character's local font, code and
// offsets, in units of the virtual font's size.
struct vf_read {
    uint32_t checksum = 0, design_size = 0;
    std::map<int, std::pair<std::string, double>> fonts;  // number -> (name, size)
    struct ch {
        uint32_t tfm;
        std::string font;
        double size;
        int code;
        double right, down;
    };
    std::map<int, ch> chars;
};

vf_read read_vf(const std::string& b)
{
    vf_read v;
    EXPECT_EQ(static_cast<unsigned char>(b.at(0)), 247);
    size_t at = 3 + static_cast<unsigned char>(b.at(2));
    v.checksum = be(b, at, 4);
    v.design_size = be(b, at + 4, 4);
    at += 8;
    while (static_cast<unsigned char>(b.at(at)) == 243) {
        const int k = static_cast<unsigned char>(b.at(at + 1));
        const double s = be(b, at + 6, 4) / 1048576.0;
        const size_t l = static_cast<unsigned char>(b.at(at + 15));
        v.fonts[k] = {b.substr(at + 16, l), s};
        at += 16 + l;
    }
    while (static_cast<unsigned char>(b.at(at)) < 242) {
        const size_t pl = static_cast<unsigned char>(b.at(at));
        const int cc = static_cast<unsigned char>(b.at(at + 1));
        vf_read::ch c{be(b, at + 2, 3), "", 0, -1, 0, 0};
        const std::string p = b.substr(at + 5, pl);
        int font = 0;
        for (size_t i = 0; i < p.size();) {
            const int op = static_cast<unsigned char>(p[i]);
            if (op == 146) {
                c.right = static_cast<int32_t>(be(p, i + 1, 4)) / 1048576.0;
                i += 5;
            } else if (op == 160) {
                c.down = static_cast<int32_t>(be(p, i + 1, 4)) / 1048576.0;
                i += 5;
            } else if (op >= 171 && op <= 234) {
                font = op - 171;
                i++;
            } else if (op == 128) {
                c.code = static_cast<unsigned char>(p[i + 1]);
                i += 2;
            } else if (op < 128) {
                c.code = op;
                i++;
            } else {
                i++;  // push, pop
            }
        }
        c.font = v.fonts[font].first;
        c.size = v.fonts[font].second;
        v.chars[cc] = c;
        at += 5 + pl;
    }
    EXPECT_EQ(static_cast<unsigned char>(b.at(at)), 248);
    return v;
}

struct typeface_route : ::testing::Test {
    temp_dir tmp;
    std::string fonts = tmp / "fonts";
    std::string text;  // the document's characters beyond ASCII in UTF-8, in reading order

    void TearDown() override
    {
        if (HasFailure())
            tmp.keep();
    }

    void add(std::string& body, int row, int first, int cells)
    {
        body += row_text(row, first, cells);
        for (int c = first; c < first + cells; c++)
            text += utf8(gb_text_code_point((row - 1) * 94 + c - 1));
    }

    void SetUp() override
    {
        std::string body = "\\nopagenumbers\\parindent=0pt\n";
        add(body, 16, 1, 12);
        body += " Latin 123 ";
        add(body, 1, 10, 1);  // the dash, twice
        add(body, 1, 10, 1);
        add(body, 16, 13, 6);
        body += "\\par{\\ccsize{12}";
        add(body, 16, 1, 6);
        body += "}\\par{\\kai ";
        add(body, 17, 1, 10);
        body += "}\\par{\\hei ";
        add(body, 18, 1, 10);
        body += "}\\par\n";
        ASSERT_EQ(typeset(tmp.path(), "in", body), "");
        const std::vector<glyph_font> set = {{"ming.pz", MOLVERAN_UMING, 1, "16-19", true},
                                             {"sym.pz", MOLVERAN_UMING, 1, "1-19", true},
                                             {"kai.pz", MOLVERAN_UKAI, 3, "16-19", true},
                                             {"hei.pz", MOLVERAN_ZENHEI, 2, "16-19", true},
                                             {"dots.pz", MOLVERAN_UMING, 0, "16-19"}};
        ASSERT_EQ(make_font_set(fonts, set, catalogue("dots.pz")), "");
    }

    static std::vector<catalogue_line> catalogue(const char* typeface_d)
    {
        return {{"ming.pz", 1.0}, {"sym.pz", 1.0}, {"ming.pz", 1.0}, {"ming.pz", 1.0}, {"kai.pz", 1.0},
                {"kai.pz", 1.0},  {"hei.pz", 1.0}, {"hei.pz", 1.0},  {typeface_d, 1.0}, {typeface_d, 1.0}};
    }

    run_result convert(const std::vector<std::string>& options, int dpi = 600, const std::string& pk = "pk")
    {
        std::vector<std::string> args = options;
        for (std::string a : {std::string("-y"), std::string("-q"), "-r" + std::to_string(dpi), std::string("in.dvi"),
                              std::string("out.dvi")})
            args.push_back(a);
        return run_molveran(tmp.path(), args, fonts, tmp / pk);
    }

    run_result view(const std::string& mode, const std::string& out, int dpi = 600)
    {
        return run_program({"sh", MOLVERAN_SOURCE_DIR "/tex/molveran-view.sh", mode, "out.dvi", "pk",
                            std::to_string(dpi), out},
                           {{"MOLVERAN_FONTCHECK", MOLVERAN_FONTCHECK}}, tmp.path());
    }

    std::string pdf_text(const std::string& pdf)
    {
        run_result r = run_program({"pdftotext", "-enc", "UTF-8", pdf, "-"}, {}, tmp.path());
        EXPECT_EQ(r.status, 0) << r.err;
        return three_byte_chars(r.out, 0xE0, 0xEF);
    }

    // pdffonts' lines of the fonts cut from the typefaces.
    std::vector<std::string> typeface_fonts(const std::string& pdf)
    {
        run_result r = run_program({"pdffonts", pdf}, {}, tmp.path());
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> lines;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);)
            if (line.find("-tmpf") != std::string::npos || line.find("Type 3") != std::string::npos)
                lines.push_back(line);
        return lines;
    }
};

TEST_F(typeface_route, virtual_fonts_set_every_character_from_its_typeface)
{
    run_result plain = convert({});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string dvi = read_file(tmp / "out.dvi"), pk = read_file(tmp / "pk/dpi888/tmp000.pk");
    run_result r = convert({"-t"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(tmp / "out.dvi"), dvi) << "-t changed the DVI file";
    EXPECT_EQ(read_file(tmp / "pk/dpi888/tmp000.pk"), pk) << "-t changed the PK file";

    // The map names one font of up to 256 characters per typeface used
    // (here: ming, sym for the dash, kai, hei), each cut from its .pfb.
    const std::string dir = tmp / "pk/dpi888";
    const std::string map = read_file(dir + "/tmp.map");
    const std::regex line("(tmpf([0-9]+)s00) ([A-Za-z]+-([a-z]+)-tmpf[0-9]+s00-[0-9A-F]{8}) <(tmpf[0-9]+s00\\.pfb)\n");
    std::set<std::string> typefaces;
    size_t lines = 0;
    for (auto it = std::sregex_iterator(map.begin(), map.end(), line); it != std::sregex_iterator(); ++it) {
        typefaces.insert((*it)[4]);
        EXPECT_TRUE(std::filesystem::exists(dir + "/" + (*it)[5].str())) << (*it)[5];
        EXPECT_TRUE(std::filesystem::exists(dir + "/" + (*it)[1].str() + ".tfm")) << (*it)[1];
        lines++;
    }
    EXPECT_EQ(typefaces, (std::set<std::string>{"ming", "sym", "kai", "hei"})) << map;
    EXPECT_EQ(std::count(map.begin(), map.end(), '\n'), static_cast<long>(lines)) << map;
    EXPECT_FALSE(std::filesystem::exists(dir + "/tmp000.pfb")) << "no Type 1 font of the generated font";

    // The virtual font: the PK file's checksum, the TFM widths of the PK
    // packets, and every character at its own size (10 or 12 points).
    pk_file f;
    ASSERT_EQ(pk_read_file(dir + "/tmp000.pk", &f), "");
    const vf_read vf = read_vf(read_file(dir + "/vf/tmp000.vf"));
    EXPECT_EQ(vf.checksum, f.cs);
    EXPECT_EQ(vf.design_size, f.ds);
    ASSERT_EQ(vf.chars.size(), f.chars.size());
    const double at = 8880.0 / 600;  // the generated fonts' size in points: 888 dpi at -r600
    std::map<long, int> sizes;
    for (const pk_char& c : f.chars) {
        const vf_read::ch& v = vf.chars.at(c.cc);
        EXPECT_EQ(v.tfm, c.tfm) << c.cc;
        sizes[std::lround(v.size * at * 100)]++;
        EXPECT_NEAR(v.right, 0, 1e-9);  // factor 1: no centring
        EXPECT_NEAR(v.down, 0, 1e-9);
    }
    EXPECT_EQ(sizes, (std::map<long, int>{{1000, static_cast<int>(f.chars.size()) - 6}, {1200, 6}}));

    // dvipdfmx: vector fonts, the text in order with the dash as U+2014.
    run_result pdf = view("pdf", "t1.pdf");
    ASSERT_EQ(pdf.status, 0) << pdf.err;
    std::vector<std::string> used = typeface_fonts("t1.pdf");
    EXPECT_EQ(used.size(), lines) << ::testing::PrintToString(used);
    for (const std::string& u : used)
        EXPECT_TRUE(std::regex_search(u, std::regex("Type 1C +Builtin +yes +yes +yes"))) << u;
    EXPECT_EQ(pdf_text("t1.pdf"), text);
    EXPECT_NE(text.find("\xE2\x80\x94\xE2\x80\x94"), std::string::npos);
    // dvips, then ps2pdf.
    run_result ps = view("ps", "t1.ps");
    ASSERT_EQ(ps.status, 0) << ps.err;
    ASSERT_EQ(run_program({"ps2pdf", "t1.ps", "t1ps.pdf"}, {}, tmp.path()).status, 0);
    EXPECT_EQ(pdf_text("t1ps.pdf"), text);
    EXPECT_TRUE(typeface_fonts("t1ps.pdf").size() >= typefaces.size());
    // dvisvgm with the map file: every character drawn, no font missing.
    run_result svg = run_program({"dvisvgm", "-m", dir + "/tmp.map", "-o", "t1.svg", "out.dvi"},
                                 {{"TFMFONTS", dir + ":" + MOLVERAN_SOURCE_DIR "/tex:"}, {"VFFONTS", dir + "/vf:"},
                                  {"T1FONTS", dir + ":"}},
                                 tmp.path());
    ASSERT_EQ(svg.status, 0) << svg.err;
    EXPECT_EQ(svg.err.find("not found"), std::string::npos) << svg.err;
    const std::string drawn = read_file(tmp / "t1.svg");
    EXPECT_GE(std::count(drawn.begin(), drawn.end(), '\n'), 40) << "a path per distinct glyph";
    // A virtual font that another document's run left (its checksum not its
    // TFM file's) is refused by the view script.
    std::string stale = read_file(dir + "/vf/tmp000.vf");
    const size_t sum_at = 3 + static_cast<unsigned char>(stale[2]);
    stale[sum_at] = static_cast<char>(stale[sum_at] ^ 0x55);
    write_file(dir + "/vf/tmp000.vf", stale);
    run_result refused = view("pdf", "stale.pdf");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("vf/tmp000.vf"), std::string::npos) << refused.err;
    ASSERT_EQ(convert({"-t"}).status, 0);
    // dvipng keeps the PK glyphs: the same pages as without the vector fonts.
    ASSERT_EQ(view("png", "t1-%d.png").status, 0);
    const std::string png = read_file(tmp / "t1-1.png");
    std::filesystem::remove_all(dir + "/vf");
    ASSERT_EQ(view("png", "pk-%d.png").status, 0);
    EXPECT_EQ(read_file(tmp / "pk-1.png"), png);

    // Without -t again: the virtual font is stale and goes.
    ASSERT_EQ(convert({"-t"}).status, 0);
    ASSERT_TRUE(std::filesystem::exists(dir + "/vf/tmp000.vf"));
    ASSERT_EQ(convert({}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir + "/vf/tmp000.vf"));
}

// -r300 and -r1200 give the same fonts, and virtual fonts that set every
// character at the same size and place.
TEST_F(typeface_route, the_fonts_do_not_depend_on_the_resolution)
{
    std::map<std::string, std::string> files[2];
    vf_read vfs[2];
    const int dpis[2] = {300, 1200};
    for (int k = 0; k < 2; k++) {
        const std::string pk = "pk" + std::to_string(dpis[k]);
        run_result r = convert({"-t"}, dpis[k], pk);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string dir = tmp / (pk + "/dpi888");
        for (const std::string& name : list_dir(dir))
            if (name.rfind("tmpf", 0) == 0 || name == "tmp.map")
                files[k][name] = read_file(dir + "/" + name);
        vfs[k] = read_vf(read_file(dir + "/vf/tmp000.vf"));
    }
    EXPECT_GE(files[0].size(), 9u) << "the map, and a TFM and a .pfb per typeface";
    EXPECT_TRUE(files[0] == files[1]) << "the typefaces' fonts differ between -r300 and -r1200";
    ASSERT_EQ(vfs[0].chars.size(), vfs[1].chars.size());
    for (const auto& c : vfs[0].chars) {
        const vf_read::ch& a = c.second;
        const vf_read::ch& b = vfs[1].chars.at(c.first);
        EXPECT_EQ(a.font, b.font);
        EXPECT_EQ(a.code, b.code);
        EXPECT_NEAR(a.size * 8880.0 / 300, b.size * 8880.0 / 1200, 1e-4) << "points, character " << c.first;
    }
}

// A generated font with a character whose glyph font file has no .pfb (the
// bitmaps of typeface D) takes the Type 1 font of its own, as before.
TEST_F(typeface_route, a_font_with_a_character_without_a_type1_font_keeps_its_own)
{
    std::string body = "\\nopagenumbers\\parindent=0pt\n" + row_text(16, 1, 10) + "{\\dotmatrix " +
                       row_text(16, 20, 5) + "}\\par\n";
    ASSERT_EQ(typeset(tmp.path(), "in", body), "");
    run_result r = convert({"-t"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string dir = tmp / "pk/dpi888";
    EXPECT_EQ(list_dir(dir), (std::vector<std::string>{"tmp.map", "tmp000.pfb", "tmp000.pk", "tmp000.tfm"}));
    EXPECT_TRUE(std::regex_match(read_file(dir + "/tmp.map"), std::regex("tmp000 tmp000-[0-9A-F]{8} <tmp000\\.pfb\n")));
}

// pzmake -T leaves empty glyphs (the ideographic space, 1-1) out of a
// typeface's Type 1 font; the font cut from it still has a glyph, an empty
// one, for every character of its TFM file.
TEST_F(typeface_route, every_character_of_a_typeface_font_has_a_glyph)
{
    std::string body = "\\nopagenumbers\\parindent=0pt\n" + row_text(16, 1, 2) + row_text(1, 1, 3) + "\\par\n";
    ASSERT_EQ(typeset(tmp.path(), "in", body), "");
    run_result r = convert({"-t"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string dir = tmp / "pk/dpi888";
    size_t fonts = 0;
    for (const std::string& f : list_dir(dir)) {
        if (f.compare(0, 4, "tmpf") != 0 || f.size() < 4 || f.compare(f.size() - 4, 4, ".tfm") != 0)
            continue;
        const std::string tfm = read_file(dir + "/" + f);
        ASSERT_GE(tfm.size(), 24u);
        const int characters = int(be(tfm, 6, 2)) - int(be(tfm, 4, 2)) + 1;
        run_result t1 = run_program({"t1disasm", dir + "/" + f.substr(0, f.size() - 4) + ".pfb"}, {}, tmp.path());
        ASSERT_EQ(t1.status, 0) << t1.err;
        std::istringstream in(t1.out);
        int encoded = 0;
        for (std::string line; std::getline(in, line);)
            encoded += std::regex_match(line, std::regex("dup [0-9]+ /[A-Za-z0-9.]+ put"));
        EXPECT_EQ(encoded, characters) << f;
        fonts++;
    }
    EXPECT_EQ(fonts, 2u) << "ming and sym";
}

// The files of the typefaces' fonts (the parts tmpf<q>s<NN> and the virtual
// fonts) that a run writes: the names in the PK directory and in vf/.
std::vector<std::string> route_files(const std::string& dir)
{
    std::vector<std::string> names;
    for (const std::string& name : list_dir(dir))
        if (name.rfind("tmpf", 0) == 0)
            names.push_back(name);
    for (const std::string& name : list_dir(dir + "/vf"))
        names.push_back("vf/" + name);
    return names;
}

// Parts and virtual fonts of an earlier run go before a run writes its own:
// parts beyond this run's (planted here) as well; other names stay. A run that
// fails in the PK generation leaves none of them, and one that cannot write a
// part leaves no virtual font (the parts come first, so a virtual font never
// names a part that is not complete).
TEST_F(typeface_route, stale_parts_go_and_a_failed_run_leaves_no_virtual_font_over_missing_parts)
{
    ASSERT_EQ(convert({"-t"}).status, 0);
    const std::string dir = tmp / "pk/dpi888";
    const std::vector<std::string> made = route_files(dir);
    ASSERT_GE(made.size(), 9u) << "parts of three typefaces and virtual fonts";
    for (const char* stale : {"tmpf0s07.pfb", "tmpf0s07.tfm", "tmpf12s00.tfm"})
        write_file(dir + "/" + stale, "stale");
    for (const char* other : {"tmpf0s07.txt", "tmpfxs00.pfb"})
        write_file(dir + "/" + other, "kept");
    ASSERT_EQ(convert({"-t"}).status, 0);
    std::vector<std::string> expected = made;
    expected.push_back("tmpf0s07.txt");
    expected.push_back("tmpfxs00.pfb");
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> got = route_files(dir);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    std::filesystem::remove(dir + "/tmpf0s07.txt");
    std::filesystem::remove(dir + "/tmpfxs00.pfb");

    // A failure in the PK generation (typeface C's file gone).
    std::filesystem::rename(fonts + "/hei.pz", tmp / "hei.pz");
    run_result failed = convert({"-t"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(route_files(dir), std::vector<std::string>{}) << failed.err;
    EXPECT_FALSE(file_exists(dir + "/tmp.map"));
    std::filesystem::rename(tmp / "hei.pz", fonts + "/hei.pz");

    // A part that cannot be written (a directory stands in its place).
    std::filesystem::create_directory(dir + "/tmpf0s00.pfb");
    failed = convert({"-t"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("tmpf0s00.pfb"), std::string::npos) << failed.err;
    EXPECT_EQ(list_dir(dir + "/vf"), std::vector<std::string>{});
    EXPECT_FALSE(file_exists(dir + "/tmp.map"));
}

// A signal while the run removes another run's parts (at the first removal)
// ends it with the clean-up of a failure: none of the parts is left, nor a
// virtual font, and the output DVI file is complete.
TEST_F(typeface_route, a_signal_while_stale_parts_are_removed_leaves_none_of_them)
{
    if (!strace_injects())
        GTEST_SKIP() << "strace with fault injection is not available";
    ASSERT_EQ(convert({"-t"}).status, 0);
    const std::string dir = tmp / "pk/dpi888";
    const std::string dvi = read_file(tmp / "out.dvi");
    ASSERT_FALSE(route_files(dir).empty());
    const run_result r = run_molveran_traced(
        {"-o", "/dev/null", "-e", "trace=unlink,unlinkat", "-e", "inject=unlink,unlinkat:signal=TERM:when=1"},
        tmp.path(), {"-y", "-q", "-r600", "-t", "in.dvi", "out.dvi"}, fonts, tmp / "pk");
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_EQ(route_files(dir), std::vector<std::string>{});
    EXPECT_FALSE(file_exists(dir + "/tmp.map"));
    EXPECT_TRUE(file_exists(tmp / "out.dvi") && read_file(tmp / "out.dvi") == dvi);
}

}  // namespace
