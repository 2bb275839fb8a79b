// Type 1 fonts and PDF: a document in the outline typefaces A (version 1), B
// (version 3) and C (version 2), with a few characters of the bitmap typeface
// D in the same generated font, goes through TeX and molveran -t. FreeType
// reads each .pfb and renders its glyphs at the font's size, which must come
// out where and as the PK glyphs are; dvipdfmx (through tex/molveran-view.sh)
// and dvips + ps2pdf make PDFs whose fonts are embedded outlines and whose text
// is the document's; without -t the DVI and the PK files are the same, the
// Type 1 files are gone, and dvipdfmx prints the PK glyphs.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>

#include "bitmap_compare.h"
#include "gb2312.h"
#include "pipeline.h"

namespace {

// FreeType's rendering of glyph `name` of the Type 1 font at the PK file's
// size, against the PK character, both placed by their reference points.
// The glyph is found by its name, by its code in the font's encoding, and by
// its Unicode value through the names.
double glyph_f1(FT_Face face, uint32_t cp, int code, const pk_file& pk, const pk_char& c)
{
    char name[16];
    std::snprintf(name, sizeof name, "uni%04X", cp);
    FT_UInt by_name = FT_Get_Name_Index(face, name);
    EXPECT_NE(by_name, 0u) << name;
    EXPECT_EQ(FT_Select_Charmap(face, FT_ENCODING_ADOBE_CUSTOM), 0);
    EXPECT_EQ(FT_Get_Char_Index(face, static_cast<FT_ULong>(code)), by_name) << name << " at code " << code;
    EXPECT_EQ(FT_Select_Charmap(face, FT_ENCODING_UNICODE), 0);
    EXPECT_EQ(FT_Get_Char_Index(face, cp), by_name) << name;
    const double ds = pk.ds / 1048576.0;
    EXPECT_EQ(FT_Set_Char_Size(face, std::lround(pk.hppp / 65536.0 * ds * 64), std::lround(pk.vppp / 65536.0 * ds * 64),
                               72, 72), 0);
    if (FT_Load_Glyph(face, by_name, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_NO_HINTING))
        return 0;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& b = g->bitmap;
    // A canvas in pixels from the reference point, y downwards.
    const int left = std::min(-c.hoff, g->bitmap_left) - 2, top = std::min(-c.voff, -g->bitmap_top) - 2;
    const int right = std::max(c.width - c.hoff, g->bitmap_left + static_cast<int>(b.width)) + 2;
    const int bottom = std::max(c.height - c.voff, static_cast<int>(b.rows) - g->bitmap_top) + 2;
    mono_bitmap ours, theirs;
    clear_bitmap(ours, right - left, bottom - top);
    clear_bitmap(theirs, right - left, bottom - top);
    const int row_bytes = (c.width + 7) / 8;
    for (int y = 0; y < c.height; y++)
        for (int x = 0; x < c.width; x++)
            if (c.bitmap[static_cast<size_t>(y) * row_bytes + x / 8] & (0x80 >> (x % 8)))
                theirs.at(x - c.hoff - left, y - c.voff - top) = 1;
    for (unsigned y = 0; y < b.rows; y++)
        for (unsigned x = 0; x < b.width; x++)
            if (b.buffer[static_cast<int>(y) * b.pitch + static_cast<int>(x / 8)] & (0x80 >> (x % 8)))
                ours.at(g->bitmap_left + static_cast<int>(x) - left, static_cast<int>(y) - g->bitmap_top - top) = 1;
    return compare_bitmaps(ours, theirs).tolerant_f1;
}

struct type1_run : ::testing::Test {
    temp_dir tmp;
    std::string fonts = tmp / "fonts";
    std::string pk_dir = tmp / "pk/dpi888";
    std::string text;  // the document's Chinese characters in UTF-8, in reading order
    std::vector<int> indices;  // and their GB 2312 indices

    void TearDown() override
    {
        if (HasFailure())
            tmp.keep();
    }

    void add(std::string& body, int row, int first, int cells)
    {
        body += row_text(row, first, cells);
        for (int c = first; c < first + cells; c++) {
            indices.push_back((row - 1) * 94 + c - 1);
            text += utf8(gb_to_unicode(indices.back()));
        }
    }

    void SetUp() override
    {
        std::string body = "\\nopagenumbers\\parindent=0pt\n";
        add(body, 16, 1, 30);
        body += "\\par{\\kai ";
        add(body, 17, 1, 20);
        body += "}\\par{\\hei ";
        add(body, 18, 1, 20);
        body += "}\\par{\\dotmatrix ";
        add(body, 19, 1, 8);
        body += "}\\par\n";
        ASSERT_EQ(typeset(tmp.path(), "in", body), "");
        const std::vector<glyph_font> set = {{"ming.pz", MOLVERAN_UMING, 1, "16-19"},
                                             {"kai.pz", MOLVERAN_UKAI, 3, "16-19"},
                                             {"hei.pz", MOLVERAN_ZENHEI, 2, "16-19"},
                                             {"dots.pz", MOLVERAN_UMING, 0, "16-19"}};
        const std::vector<catalogue_line> catalogue = {{"ming.pz", 1.0}, {"ming.pz", 1.0}, {"ming.pz", 1.0},
                                                       {"ming.pz", 1.0}, {"kai.pz", 1.0},  {"kai.pz", 1.0},
                                                       {"hei.pz", 1.0},  {"hei.pz", 1.0},  {"dots.pz", 1.0},
                                                       {"dots.pz", 1.0}};
        ASSERT_EQ(make_font_set(fonts, set, catalogue), "");
    }

    run_result convert(const std::vector<std::string>& options)
    {
        std::vector<std::string> args = options;
        for (const char* a : {"-y", "-q", "-r600", "in.dvi", "out.dvi"})
            args.push_back(a);
        return run_molveran(tmp.path(), args, fonts, tmp / "pk");
    }

    run_result view(const std::string& mode, const std::string& out)
    {
        return run_program({"sh", MOLVERAN_SOURCE_DIR "/tex/molveran-view.sh", mode, "out.dvi", "pk", "600", out},
                           {{"MOLVERAN_FONTCHECK", MOLVERAN_FONTCHECK}}, tmp.path());
    }

    // pdffonts: the lines of the generated fonts.
    std::vector<std::string> generated_fonts(const std::string& pdf)
    {
        run_result r = run_program({"pdffonts", pdf}, {}, tmp.path());
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = r.out.substr(start, end - start);
            if (line.find("tmp000") != std::string::npos || line.find("Type 3") != std::string::npos)
                lines.push_back(line);
        }
        return lines;
    }

    std::string pdf_text(const std::string& pdf)
    {
        run_result r = run_program({"pdftotext", "-enc", "UTF-8", pdf, "-"}, {}, tmp.path());
        EXPECT_EQ(r.status, 0) << r.err;
        return three_byte_chars(r.out, 0xE4, 0xE9);
    }
};

TEST_F(type1_run, outline_fonts_print_the_pk_glyphs_as_vectors_and_the_pdf_holds_the_text)
{
    run_result plain = convert({});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string dvi = read_file(tmp / "out.dvi"), pk = read_file(pk_dir + "/tmp000.pk");
    run_result r = convert({"-t"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(tmp / "out.dvi"), dvi) << "-t changed the DVI file";
    EXPECT_EQ(read_file(pk_dir + "/tmp000.pk"), pk) << "-t changed the PK file";
    EXPECT_EQ(list_dir(pk_dir), (std::vector<std::string>{"tmp.map", "tmp000.pfb", "tmp000.pk", "tmp000.tfm"}));

    pk_file f;
    ASSERT_EQ(pk_read_file(pk_dir + "/tmp000.pk", &f), "");
    char checksum[16];
    std::snprintf(checksum, sizeof checksum, "%08X", f.cs);
    EXPECT_EQ(read_file(pk_dir + "/tmp.map"), "tmp000 tmp000-" + std::string(checksum) + " <tmp000.pfb\n");

    // The records of the one generated font, in code order: by kind, then index.
    std::vector<std::pair<int, int>> records;  // (kind, index)
    const int kinds[] = {2, 4, 6, 8};
    size_t at = 0;
    for (int k : {0, 1, 2, 3}) {
        size_t n = k == 0 ? 30 : k == 3 ? 8 : 20;
        for (size_t i = 0; i < n; i++)
            records.push_back({kinds[k], indices[at + i]});
        at += n;
    }
    std::sort(records.begin(), records.end());
    ASSERT_EQ(f.chars.size(), records.size());

    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(lib, (pk_dir + "/tmp000.pfb").c_str(), 0, &face), 0) << "FreeType cannot read the .pfb";
    EXPECT_EQ(face->num_glyphs, static_cast<FT_Long>(records.size()) + 1);
    double worst = 1, sum = 0;
    for (size_t cc = 0; cc < records.size(); cc++) {
        const uint32_t cp = gb_to_unicode(records[cc].second);
        double score = glyph_f1(face, cp, static_cast<int>(cc), f, f.chars[cc]);
        EXPECT_GE(score, 0.99) << "U+" << std::hex << cp << " (kind " << std::dec << records[cc].first << ")";
        worst = std::min(worst, score);
        sum += score;
    }
    std::printf("FreeType against the PK glyphs: tolerant F1 mean %.4f, worst %.4f\n", sum / records.size(), worst);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    // dvipdfmx with the map file, through the view script.
    run_result pdf = view("pdf", "t1.pdf");
    ASSERT_EQ(pdf.status, 0) << pdf.err;
    std::vector<std::string> fonts_used = generated_fonts("t1.pdf");
    ASSERT_EQ(fonts_used.size(), 1u) << ::testing::PrintToString(fonts_used);
    EXPECT_TRUE(std::regex_search(fonts_used[0], std::regex("\\+tmp000-" + std::string(checksum) + " +Type 1C +Builtin +yes +yes +yes")))
        << fonts_used[0];
    EXPECT_EQ(pdf_text("t1.pdf"), text);
    // dvips with the map file, then ps2pdf.
    run_result ps = view("ps", "t1.ps");
    ASSERT_EQ(ps.status, 0) << ps.err;
    ASSERT_EQ(run_program({"ps2pdf", "t1.ps", "t1ps.pdf"}, {}, tmp.path()).status, 0);
    fonts_used = generated_fonts("t1ps.pdf");
    ASSERT_EQ(fonts_used.size(), 1u) << ::testing::PrintToString(fonts_used);
    EXPECT_NE(fonts_used[0].find("Type 1C"), std::string::npos) << fonts_used[0];
    EXPECT_EQ(pdf_text("t1ps.pdf"), text);

    // Without -t again: the Type 1 files of these names are stale and go; the
    // PDF has the PK glyphs.
    ASSERT_EQ(convert({}).status, 0);
    EXPECT_EQ(list_dir(pk_dir), (std::vector<std::string>{"tmp000.pk", "tmp000.tfm"}));
    pdf = view("pdf", "pk.pdf");
    ASSERT_EQ(pdf.status, 0) << pdf.err;
    fonts_used = generated_fonts("pk.pdf");
    ASSERT_EQ(fonts_used.size(), 1u) << ::testing::PrintToString(fonts_used);
    EXPECT_NE(fonts_used[0].find("Type 3"), std::string::npos) << fonts_used[0];
}

// A font whose characters all come from a bitmap glyph font stays PK only: no
// .pfb, and the map file has no line for it.
TEST_F(type1_run, bitmap_fonts_stay_pk_only)
{
    std::string catalogue;
    for (int k = 0; k < 10; k++)
        catalogue += "dots.pz 1.0\n";
    write_file(fonts + "/ccfonts.def", catalogue);
    run_result r = convert({"-t"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(list_dir(pk_dir), (std::vector<std::string>{"tmp.map", "tmp000.pk", "tmp000.tfm"}));
    EXPECT_EQ(read_file(pk_dir + "/tmp.map"), "");
}

// Three generated fonts made on one thread and on three: the same files.
TEST_F(type1_run, threads_make_the_same_fonts)
{
    std::string body = "\\nopagenumbers\\parindent=0pt\n";
    for (int row = 16; row <= 19; row++)
        body += row_text(row, 1, 94) + "\\par\n";
    ASSERT_EQ(typeset(tmp.path(), "in", body), "");
    std::map<std::string, std::string> files[2];
    const char* jobs[2] = {"-j1", "-j3"};
    for (int k = 0; k < 2; k++) {
        run_result r = convert({"-t", jobs[k]});
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string& name : list_dir(pk_dir))
            files[k][name] = read_file(pk_dir + "/" + name);
    }
    EXPECT_EQ(files[0].size(), 10u) << "tmp.map and three PK, TFM and Type 1 files";
    EXPECT_TRUE(files[0] == files[1]);
}

// A run that fails in the PK generation leaves none of the TFM, Type 1 and
// map files of an earlier run under its names: they would describe fonts that
// the PK files no longer hold.
TEST_F(type1_run, a_failed_run_leaves_no_font_files_of_an_earlier_run)
{
    ASSERT_EQ(convert({"-t"}).status, 0);
    std::filesystem::remove(fonts + "/hei.pz");
    run_result r = convert({"-t"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot open font"), std::string::npos) << r.err;
    EXPECT_EQ(list_dir(pk_dir), std::vector<std::string>{}) << "the one PK file was not finished";
}

// Another document, converted with -t into the same PK directory: one
// generated font, tmp000, with other characters (another checksum).
void convert_other_document(type1_run& t)
{
    ASSERT_EQ(typeset(t.tmp.path(), "other", "\\nopagenumbers " + row_text(16, 41, 40)), "");
    const run_result r =
        run_molveran(t.tmp.path(), {"-y", "-q", "-r600", "-t", "other.dvi", "other-out.dvi"}, t.fonts, t.tmp / "pk");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(list_dir(t.pk_dir), (std::vector<std::string>{"tmp.map", "tmp000.pfb", "tmp000.pk", "tmp000.tfm"}));
}

// A signal while the run removes the files that another document's run left
// under its names (the TFM file, the Type 1 font, the map, one removal after
// the other) ends it with the signal's status and the clean-up of a failure:
// none of those files is left, nor the PK file, which the run has not made
// yet. The output DVI file is complete and stays.
TEST_F(type1_run, a_signal_while_the_files_of_another_run_are_removed_leaves_none_of_them)
{
    if (!strace_injects())
        GTEST_SKIP() << "strace with fault injection is not available";
    ASSERT_EQ(convert({"-t"}).status, 0);
    const std::string dvi = read_file(tmp / "out.dvi");
    struct removal_signal {
        const char* name;
        int signal;
        int removal;  // the removal (unlink) it comes with: 1 TFM, 2 Type 1, 3 map
    };
    for (const removal_signal& c : {removal_signal{"TERM", SIGTERM, 1}, {"INT", SIGINT, 2}, {"HUP", SIGHUP, 3}}) {
        SCOPED_TRACE(c.name);
        convert_other_document(*this);
        std::filesystem::remove(tmp / "out.dvi");
        const std::string inject =
            std::string("inject=unlink,unlinkat:signal=") + c.name + ":when=" + std::to_string(c.removal);
        const run_result r = run_molveran_traced({"-o", "/dev/null", "-e", "trace=unlink,unlinkat", "-e", inject}, tmp.path(),
                                                 {"-y", "-q", "-r600", "-t", "in.dvi", "out.dvi"}, fonts, tmp / "pk");
        EXPECT_EQ(r.status, 128 + c.signal) << r.err;
        EXPECT_EQ(list_dir(pk_dir), std::vector<std::string>{});
        EXPECT_TRUE(file_exists(tmp / "out.dvi") && read_file(tmp / "out.dvi") == dvi);
    }
}

// A signal that arrives as the output DVI file is created (strace delivers it
// on the return of the open call that creates it) waits until the file is
// watched, so the run's clean-up removes it: no empty output is left behind.
TEST_F(type1_run, a_signal_as_the_output_is_created_leaves_no_output)
{
    if (!strace_injects())
        GTEST_SKIP() << "strace with fault injection is not available";
    for (const char* sig : {"TERM", "INT"}) {
        SCOPED_TRACE(sig);
        const run_result r = run_molveran_traced(
            {"-o", "/dev/null", "-P", "out.dvi", "-e", "trace=open,openat", "-e",
             std::string("inject=open,openat:signal=") + sig + ":when=1"},
            tmp.path(), {"-y", "-q", "-r600", "in.dvi", "out.dvi"}, fonts, tmp / "pk");
        EXPECT_EQ(r.status, 128 + (std::string(sig) == "TERM" ? SIGTERM : SIGINT)) << r.err;
        EXPECT_FALSE(file_exists(tmp / "out.dvi"));
        EXPECT_FALSE(file_exists(pk_dir));
    }
}

// Another process replaces the PK file after the run wrote it and before the
// TFM and Type 1 steps (the run is stopped right after the PK file's rename):
// the TFM file, the Type 1 font and the map still carry this run's checksum
// and sizes, byte for byte those of an undisturbed run.
TEST_F(type1_run, a_pk_file_replaced_before_the_tfm_and_type1_steps_changes_none_of_their_files)
{
    if (!strace_injects())
        GTEST_SKIP() << "strace with fault injection is not available";
    ASSERT_EQ(convert({"-t", "-j1"}).status, 0);
    std::map<std::string, std::string> undisturbed;
    for (const std::string& name : list_dir(pk_dir))
        undisturbed[name] = read_file(pk_dir + "/" + name);
    ASSERT_EQ(undisturbed.size(), 4u);
    convert_other_document(*this);
    const std::string other_pk = read_file(pk_dir + "/tmp000.pk");
    ASSERT_NE(other_pk, undisturbed["tmp000.pk"]);

    bool swapped = false;
    const std::string trace = tmp / "strace.out";
    const run_result r = run_molveran_traced(
        {"-o", trace, "-e", "trace=rename", "-e", "inject=rename:signal=STOP:when=1"}, tmp.path(),
        {"-y", "-q", "-r600", "-t", "-j1", "in.dvi", "out.dvi"}, fonts, tmp / "pk", [&](pid_t tracer) {
            const pid_t run = wait_for_stop(trace);
            if (run < 0) {
                kill(tracer, SIGKILL);
                return;
            }
            write_file(pk_dir + "/swap.tmp", other_pk);
            swapped = std::rename((pk_dir + "/swap.tmp").c_str(), (pk_dir + "/tmp000.pk").c_str()) == 0;
            kill(run, SIGCONT);
        });
    ASSERT_TRUE(swapped) << "the run was not stopped after its PK file: " << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(pk_dir + "/tmp000.pk"), other_pk);
    for (const char* name : {"tmp000.tfm", "tmp000.pfb", "tmp.map"})
        EXPECT_TRUE(read_file(pk_dir + "/" + name) == undisturbed[name]) << name;
}

// The view script refuses (before any driver runs) a TFM file, a Type 1 font or a
// map file that another document's run left under the names of the fonts
// (dvipdfmx would print that document's glyphs without a word).
TEST_F(type1_run, the_view_script_refuses_font_files_of_another_document)
{
    ASSERT_EQ(convert({"-t"}).status, 0);
    std::map<std::string, std::string> ours;
    for (const std::string& name : list_dir(pk_dir))
        ours[name] = read_file(pk_dir + "/" + name);
    ASSERT_EQ(typeset(tmp.path(), "other", "\\nopagenumbers " + row_text(16, 41, 40)), "");
    ASSERT_EQ(run_molveran(tmp.path(), {"-y", "-q", "-r600", "-t", "other.dvi", "other-out.dvi"}, fonts,
                           tmp / "other")
                  .status,
              0);
    struct left_behind {
        std::vector<std::string> files;  // taken from the other document's run
        std::string named;               // what the message names
    };
    const left_behind cases[] = {{{"tmp000.tfm", "tmp000.pfb", "tmp.map"}, ": tmp000.tfm has "},
                                 {{"tmp000.pfb"}, ": tmp000.pfb has "},
                                 {{"tmp.map"}, ": tmp.map has "}};
    for (const left_behind& c : cases) {
        SCOPED_TRACE(c.named);
        for (const auto& [name, bytes] : ours)
            write_file(pk_dir + "/" + name, bytes);
        for (const std::string& name : c.files)
            write_file(pk_dir + "/" + name, read_file(tmp / "other/dpi888/" + name));
        const run_result r = view("pdf", "stale.pdf");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("font tmp000 of out.dvi (checksum "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("is not the one in pk/dpi888" + c.named), std::string::npos) << r.err;
        EXPECT_FALSE(file_exists(tmp / "stale.pdf"));
    }
}

}  // namespace
