// What a run writes and what it leaves behind: only the output DVI file and
// the PK files, wherever the input's picture names point; names from the
// command line and the environment taken literally, with a message at every
// limit; after a failure no unfinished output and no PK file that the output
// names but that this run did not finish. Whole runs of the built molveran with
// the small glyph font set of the fuzzing targets (tests/fuzz/fontset).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/tool_harness.h"
#include "support/dvi_builder.h"
#include "support/pk_reader.h"

namespace {

constexpr uint32_t PT = 65536;

// Every file and directory below `root`, relative to it.
std::set<std::string> tree(const std::string& root)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        names.insert(std::filesystem::relative(e.path(), root).string());
    return names;
}

// GB 2312 row and cell of a character.
void chinese(dvi_builder& b, int row, int cell)
{
    b.pair(0x20 + row, 0x20 + cell);
}

// One page in a 10-point placeholder font; `body` sets the characters.
template <typename Body>
dvi_builder document(Body body)
{
    dvi_builder b;
    b.pre("safety");
    b.bop();
    b.fnt_def(1, "ccfnt10", 10u << 20, 10 * PT, 10 * PT);
    b.fnt(1);
    body(b);
    b.eop();
    b.post();
    b.post_post();
    return b;
}

// n level-1 characters of typeface A (row 16 of the font set).
dvi_builder level_one(int n)
{
    return document([n](dvi_builder& b) {
        b.xxx("ZiTi=A");
        for (int cell = 1; cell <= n; cell++)
            chinese(b, 16, cell);
    });
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string pk_fault(const std::string& path)
{
    pk_file pk;
    return pk_read_file(path, &pk);
}

class Safety : public testing::Test {
protected:
    // A run in dir/work with the font set and the PK directory dir/work/pk/dpi888.
    process_result run(const dvi_builder& in, const std::vector<std::string>& args,
                       std::vector<std::pair<std::string, std::string>> env = {})
    {
        write_bytes(work + "/in.dvi", in.bytes);
        process_options o;
        o.cwd = work;
        o.env = {{"CCHZPATH", MOLVERAN_FONTSET}, {"CCPKPATH", work + "/pk/dpi$d"}};
        for (const auto& kv : env)
            for (auto& set : o.env)
                if (set.first == kv.first)
                    set.second = kv.second;
        std::vector<std::string> argv = args;
        argv.insert(argv.end(), {"in.dvi", "out.dvi"});
        return run_molveran(argv, o);
    }
    void SetUp() override { ASSERT_EQ(mkdir(work.c_str(), 0777), 0); }
    temp_dir dir;
    const std::string work = dir / "work";
    const std::string pk = work + "/pk/dpi888";
};

// ---- what a run writes ----

TEST_F(Safety, OnlyTheOutputAndThePkFilesAreWritten)
{
    const dvi_bytes pcx = {0x0A, 5, 1, 1, 0, 0, 0, 0, 0x57, 2, 0x2B, 1, 0x2C, 1, 0x2C, 1};  // 600 x 300 at 300 dpi
    ASSERT_EQ(mkdir((dir / "abs").c_str(), 0777), 0);
    write_bytes(dir / "up.pcx", pcx);
    write_bytes(dir / "abs/fig.pcx", pcx);
    write_bytes(work + "/%s%n%x.pcx", pcx);
    const std::string absolute = dir / "abs/Fig.BMF";
    dvi_builder in = document([&](dvi_builder& b) {
        b.xxx("ZiTi=A");
        chinese(b, 16, 1);
        b.xxx("BMF=../up.pcx");
        b.xxx("BMF=" + absolute);
        b.xxx("BMF=%s%n%x");
        b.xxx("BMF=../../../../../../../../../../nowhere/fig");
    });
    std::set<std::string> before = tree(dir.path);
    process_result r = run(in, {"-q", "-y", "-b"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> made;
    for (const std::string& name : tree(dir.path))
        if (before.count(name) == 0 && name != "work/in.dvi")
            made.insert(name);
    EXPECT_EQ(made, (std::set<std::string>{"work/out.dvi", "work/pk", "work/pk/dpi888", "work/pk/dpi888/tmp000.pk",
                                             "work/pk/dpi888/tmp000.tfm"}));

    std::vector<std::string> specials;
    for (const std::string& line : dvi_trace(read_bytes(work + "/out.dvi")))
        if (line.compare(0, 3, "xxx") == 0)
            specials.push_back(line);
    EXPECT_EQ(specials, (std::vector<std::string>{"xxx1 'em:graph ../up.pcx 2.0000in 1.0000in'",
                                                  "xxx1 'em:graph " + lower(dir / "abs/fig.pcx") + " 2.0000in 1.0000in'",
                                                  "xxx1 'em:graph %s%n%x.pcx 2.0000in 1.0000in'"}));
}

// A picture name may point anywhere, at a FIFO too; opening one would make the
// run wait for a writer that never comes.
TEST_F(Safety, PicturesThatCouldBlockAreNotRead)
{
    ASSERT_EQ(mkfifo((work + "/pipe.bmf").c_str(), 0666), 0);
    ASSERT_EQ(mkfifo((work + "/pipe.pcx").c_str(), 0666), 0);
    dvi_builder in = document([](dvi_builder& b) { b.xxx("BMF=pipe.bmf"); });
    process_result r = run(in, {"-y", "-f", "-b"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Warning: can't open/read \"pipe.bmf\" or \"pipe.pcx\"."), std::string::npos) << r.err;
    for (const std::string& line : dvi_trace(read_bytes(work + "/out.dvi")))
        EXPECT_NE(line.compare(0, 3, "xxx"), 0) << line;
}

TEST_F(Safety, PrefixIsTakenLiterally)
{
    process_result r = run(level_one(3), {"-q", "-y", "-p%s%n%x"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pk_fault(pk + "/%s%n%000.pk"), "");
    size_t defined = 0;
    for (const std::string& line : dvi_trace(read_bytes(work + "/out.dvi")))
        defined += line.find(" %s%n%000 ") != std::string::npos;
    EXPECT_EQ(defined, 2u);  // after the preamble and in the postamble
}

// ---- limits ----

TEST_F(Safety, PathsOverTheLimitsAreRefusedWithAMessage)
{
    // The PK path: at most 255 characters, refused before any directory is made.
    const std::string deep = work + "/" + std::string(250 - work.size(), 'k');
    process_result r = run(level_one(1), {"-q", "-y"}, {{"CCPKPATH", deep + "/dpi$d"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "PK file path too long!\n");
    EXPECT_FALSE(file_exists(deep));

    // The glyph font path: the catalogue is read, the font's path is too long.
    const std::string hz = work + "/" + std::string(252 - work.size(), 'h');
    ASSERT_EQ(mkdir(hz.c_str(), 0777), 0);
    write_bytes(hz + "/ccfonts.def", read_bytes(std::string(MOLVERAN_FONTSET) + "/ccfonts.def"));
    r = run(level_one(1), {"-q", "-y"}, {{"CCHZPATH", hz}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Glyph font path \"" + hz + "/l1.pz\" too long!\n");

    // Values of 2000 characters, with printf directives.
    const std::string directives = std::string(1000, '%') + std::string(1000, 's');
    for (const char* variable : {"CCPKPATH", "CCHZPATH"}) {
        r = run(level_one(1), {"-q", "-y"}, {{variable, directives}});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string(variable) + " variable too long!\n");
    }
    r = run(level_one(1), {"-q", "-y", "-p" + directives});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pk_fault(pk + "/%%%%%000.pk"), "");
}

// ---- what a failed run leaves ----

TEST_F(Safety, FailedPassesRemoveTheOutput)
{
    dvi_builder cut = level_one(10);
    cut.bytes.resize(cut.bytes.size() - 20);
    write_text(work + "/out.dvi", "an older output");
    process_result r = run(cut, {"-q", "-y"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unexpected end of the input file (no post_post)! in.dvi: the file ends before its postamble\n");
    EXPECT_FALSE(file_exists(work + "/out.dvi"));
    EXPECT_FALSE(file_exists(work + "/pk"));

    // Through a link the file itself is emptied, and the link is left.
    write_text(work + "/elsewhere.dvi", "an older output");
    ASSERT_EQ(symlink("elsewhere.dvi", (work + "/out.dvi").c_str()), 0);
    r = run(cut, {"-q", "-y"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(file_exists(work + "/out.dvi"));
    EXPECT_EQ(read_bytes(work + "/elsewhere.dvi"), dvi_bytes{});
}

TEST_F(Safety, FailedGenerationLeavesOnlyFinishedPkFiles)
{
    // 188 symbols, 10 characters of A at level 1, one of A at level 2 that the
    // font set lacks (row 57), then 92 characters of B: three generated fonts,
    // the failure in the second.
    dvi_builder in = document([](dvi_builder& b) {
        b.xxx("ZiTi=A");
        for (int row = 1; row <= 2; row++)
            for (int cell = 1; cell <= 94; cell++)
                chinese(b, row, cell);
        for (int cell = 1; cell <= 10; cell++)
            chinese(b, 16, cell);
        chinese(b, 57, 1);
        b.xxx("ZiTi=B");
        for (int cell = 1; cell <= 32; cell++)
            chinese(b, 16, cell);
        for (int cell = 1; cell <= 60; cell++)
            chinese(b, 56, cell);
    });
    ASSERT_EQ(mkdir((work + "/pk").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(pk.c_str(), 0777), 0);
    for (const char* stale : {"tmp001.pk", "tmp002.pk", "tmp003.pk"})
        write_text(pk + "/" + stale, "from another document");

    process_result r = run(in, {"-q", "-y"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "failed to unpack the character. Error code=16, char code=5701 (font \"" MOLVERAN_FONTSET
                     "/l2.pz\": character index out of range)\n");
    EXPECT_EQ(pk_fault(pk + "/tmp000.pk"), "");             // finished before the failure
    EXPECT_FALSE(file_exists(pk + "/tmp001.pk"));            // unfinished
    EXPECT_FALSE(file_exists(pk + "/tmp002.pk"));            // named by the output, not made
    EXPECT_EQ(read_bytes(pk + "/tmp003.pk").size(), 21u);    // not the output's
    EXPECT_EQ(dvi_check_links(read_bytes(work + "/out.dvi")), "");  // the DVI file is complete
}

TEST_F(Safety, PkFileNeverReplacesTheInput)
{
    ASSERT_EQ(mkdir((work + "/pk").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(pk.c_str(), 0777), 0);
    const dvi_bytes doc = level_one(2).bytes;
    write_bytes(pk + "/tmp000.pk", doc);
    process_options o;
    o.cwd = work;
    o.env = {{"CCHZPATH", MOLVERAN_FONTSET}, {"CCPKPATH", work + "/pk/dpi$d"}};
    process_result r = run_molveran({"-q", "-y", "pk/dpi888/tmp000.pk", "out.dvi"}, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "The PK file \"" + pk + "/tmp000.pk\" would replace the input or output file!\n");
    EXPECT_EQ(read_bytes(pk + "/tmp000.pk"), doc);
    EXPECT_EQ(dvi_check_links(read_bytes(work + "/out.dvi")), "");
}

}  // namespace
