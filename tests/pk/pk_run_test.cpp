// Whole runs of the built molveran on documents with many PK files (the small
// glyph font set of the fuzzing targets): the checksums of the generated
// fonts, and what failures, signals and concurrent runs leave behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "app/tool_harness.h"
#include "fontdrv/pz_format.h"
#include "pk_run_support.h"
#include "pz_writer.h"
#include "support/dvi_builder.h"
#include "support/pk_reader.h"

namespace {

// The fnt_def checksum of each generated font (tmpNNN) of a DVI file.
std::map<std::string, uint32_t> generated_checksums(const dvi_bytes& dvi)
{
    std::vector<dvi_command> commands;
    EXPECT_EQ(dvi_parse(dvi, &commands), "");
    std::map<std::string, uint32_t> sums;
    for (const dvi_command& c : commands)
        if (c.name.compare(0, 7, "fnt_def") == 0 && c.text.compare(0, 3, "tmp") == 0) {
            auto [at, fresh] = sums.emplace(c.text, static_cast<uint32_t>(c.values[1]));
            EXPECT_EQ(at->second, static_cast<uint32_t>(c.values[1])) << "two checksums for " << c.text;
        }
    return sums;
}

class PkChecksum : public pk_run_fixture {
protected:
    // Runs a conversion and returns the checksums, after checking that each PK
    // preamble carries the checksum of the DVI definition.
    std::map<std::string, uint32_t> sums_of(const dvi_builder& in, const std::string& dpi)
    {
        process_result r = run(in, {"-q", "-y", "-r" + dpi});
        EXPECT_EQ(r.status, 0) << r.err;
        std::map<std::string, uint32_t> sums = generated_checksums(read_bytes(work + "/out.dvi"));
        EXPECT_EQ(sums.size(), pk_names().size());
        for (const auto& [name, cs] : sums) {
            pk_file f;
            EXPECT_EQ(pk_read_file(pk + "/" + name + ".pk", &f), "") << name;
            EXPECT_EQ(f.cs, cs) << name;
            EXPECT_NE(cs, 0u) << name;
        }
        return sums;
    }
};

TEST_F(PkChecksum, FollowsTheContentAndTheResolution)
{
    const dvi_builder three = chinese_document(3, "A");
    const std::map<std::string, uint32_t> first = sums_of(three, "300");
    ASSERT_EQ(first.size(), 7u);  // 3 x 282 records
    const dvi_bytes dvi = read_bytes(work + "/out.dvi");
    const std::map<std::string, dvi_bytes> files = pk_contents();

    // The same document again: the same files, byte for byte.
    EXPECT_EQ(sums_of(three, "300"), first);
    EXPECT_EQ(read_bytes(work + "/out.dvi"), dvi);
    EXPECT_EQ(pk_contents(), files);

    // Every font differs from every other one, and at another resolution.
    std::map<uint32_t, std::string> distinct;
    for (const auto& [name, cs] : first)
        EXPECT_TRUE(distinct.emplace(cs, name).second) << name << " and " << distinct[cs];
    for (const auto& [name, cs] : sums_of(three, "600"))
        EXPECT_NE(cs, first.at(name)) << name;
    for (const auto& [name, cs] : sums_of(three, "300x301"))
        EXPECT_NE(cs, first.at(name)) << name;

    // Another typeface (D: the same glyph font, 1.5 times as large) for the
    // same codes: the fonts of that typeface differ,
    // those of the symbols (the same glyphs) do not.
    const std::map<std::string, uint32_t> other = sums_of(chinese_document(3, "D"), "300");
    ASSERT_EQ(other.size(), first.size());
    int same = 0;
    for (const auto& [name, cs] : other)
        same += cs == first.at(name);
    EXPECT_EQ(same, 4) << "564 symbols fill tmp000 to tmp003 in both";
}

// ---- failures, signals and concurrent runs ----

// What goes wrong: a limit on the files' size, a link or a directory in the
// way, or a signal once the run has reached a given point.
struct failure_case {
    const char* name;
    long size_limit;        // RLIMIT_FSIZE: -1 none, -2 just above the output DVI, -3 half of it
    bool planted_link;      // tmp000.pk is a link to a file outside the PK directory
    bool read_only;         // the PK directory exists and cannot be written
    int signal;             // sent once standard error shows `signal_after`, 0 none
    const char* signal_after;
    int status;             // expected exit status
    const char* message;    // regular expression for the end of standard error; {PK} the PK directory
    bool dvi_kept;          // the complete output DVI file stays
};

const failure_case FAILURE_CASES[] = {
    {"pk_files_over_the_size_limit", -2, false, false, 0, "", 1,
     R"(Cannot create the PK file! {PK}/tmp\d{3}\.pk: File too large\n$)", true},
    {"output_over_the_size_limit", -3, false, false, 0, "", 1, R"(Error writing the output file! out\.dvi: File too large\n$)", false},
    {"link_planted_at_a_pk_name", -1, true, false, 0, "", 0, "Number of PK fonts generated=23\n$", true},
    {"read_only_pk_directory", -1, false, true, 0, "", 1,
     R"(Cannot create the PK file! {PK}/tmp000\.pk: Permission denied\n$)", true},
    {"sigint_during_generation", -1, false, false, SIGINT, "tmp003.pk", 128 + SIGINT, "", true},
    {"sigterm_during_generation", -1, false, false, SIGTERM, "tmp003.pk", 128 + SIGTERM, "", true},
    {"sighup_during_generation", -1, false, false, SIGHUP, "tmp003.pk", 128 + SIGHUP, "", true},
    {"sigkill_during_generation", -1, false, false, SIGKILL, "tmp003.pk", 128 + SIGKILL, "", true},
    {"sigterm_while_the_output_is_written", -1, false, false, SIGTERM, "Pass 2, page 10 ", 128 + SIGTERM,
     "", false},
};

void PrintTo(const failure_case& c, std::ostream* os) { *os << c.name; }

class PkFailure : public pk_run_fixture, public testing::WithParamInterface<failure_case> {};

// The document of the signal during the output: 400 pages of one character
// (row 16, cell 1).
dvi_builder many_pages()
{
    dvi_builder b;
    b.pre("pages");
    for (int page = 1; page <= 400; page++) {
        b.bop(page);
        if (page == 1) {
            b.xxx("ZiTi=A");
            b.fnt_def(0, "ccfnt10", 10u << 20, 10 * 65536, 10 * 65536);
        }
        b.fnt(0);
        b.pair(0x30, 0x21);
        b.eop();
    }
    b.post();
    b.post_post();
    return b;
}

// Every case: the status and the message; the output DVI file complete (the
// one of an undisturbed run) or gone; and in the PK directory nothing but PK
// files of this run that an undisturbed run writes too, byte for byte: no
// temporary file (but after SIGKILL), no cut-off file, none of the files of an
// earlier run of another document that this run did not finish.
TEST_P(PkFailure, LeavesOnlyCompleteFilesOfTheRun)
{
    const failure_case& fc = GetParam();
    const bool on_output = std::string(fc.signal_after).compare(0, 4, "Pass") == 0;
    const dvi_builder in = on_output ? many_pages() : chinese_document(10, "A");
    const std::vector<std::string> args = {"-y", "-r1200"};
    ASSERT_EQ(run(in, args).status, 0);
    const dvi_bytes dvi = read_bytes(work + "/out.dvi");
    const std::map<std::string, dvi_bytes> complete = pk_contents();
    ASSERT_EQ(complete.size(), on_output ? 1u : 23u);
    size_t largest_pk = 0;
    for (const auto& [name, bytes] : complete)
        largest_pk = std::max(largest_pk, bytes.size());

    // What an earlier run of another document left.
    ASSERT_EQ(run(chinese_document(11, "D"), {"-q", "-y", "-r300"}).status, 0);
    const std::map<std::string, dvi_bytes> stale = pk_contents();
    ASSERT_EQ(stale.size(), 25u);
    std::filesystem::remove(work + "/out.dvi");
    write_bytes(work + "/victim", {'v'});
    if (fc.planted_link) {
        std::filesystem::remove(pk + "/tmp000.pk");
        std::filesystem::create_symlink(work + "/victim", pk + "/tmp000.pk");
    }
    if (fc.read_only) {
        std::filesystem::remove_all(pk);
        ASSERT_EQ(mkdir(pk.c_str(), 0555), 0);
    }
    child_limits limits;
    limits.as_nobody = fc.read_only;
    limits.pipe_size = fc.signal != 0 ? 4096 : 0;
    if (fc.size_limit == -2) {
        limits.file_size = static_cast<long>(dvi.size()) + 1;
        ASSERT_GT(largest_pk, dvi.size() + 1) << "the limit must fall between the DVI and the PK files";
    } else if (fc.size_limit == -3) {
        limits.file_size = static_cast<long>(dvi.size() / 2);
    }

    write_bytes(work + "/in.dvi", in.bytes);
    child_run child = start_molveran(work, args, environment(), limits);
    if (fc.signal != 0) {
        // The child writes its progress into a pipe of 4 KB that is no longer
        // read: it waits there, long before its end, until the signal comes.
        ASSERT_TRUE(read_until(child, fc.signal_after)) << child.err;
        kill(child.pid, fc.signal);
    }
    const int status = finish(child);
    if (fc.read_only)
        chmod(pk.c_str(), 0755);

    EXPECT_EQ(status, fc.status) << child.err;
    const std::string pattern = std::regex_replace(fc.message, std::regex(R"(\{PK\})"), pk);
    EXPECT_TRUE(std::regex_search(child.err, std::regex(pattern))) << child.err;
    if (fc.dvi_kept)
        EXPECT_EQ(read_bytes(work + "/out.dvi"), dvi);
    else
        EXPECT_FALSE(file_exists(work + "/out.dvi"));
    EXPECT_EQ(read_bytes(work + "/victim"), dvi_bytes{'v'});
    int finished = 0;
    for (const auto& [name, bytes] : pk_contents()) {
        if (fc.signal == SIGKILL && name.find(".tmp") != std::string::npos)
            continue;  // nothing can remove a temporary file then, but it has no PK name
        const bool ours = complete.count(name) == 1 && complete.at(name) == bytes;
        const bool earlier = stale.count(name) == 1 && stale.at(name) == bytes;
        finished += ours;
        if (!fc.dvi_kept || complete.count(name) == 0) {
            EXPECT_TRUE(earlier) << name << " was touched";  // no generation, or a name the output lacks
        } else if (fc.signal == SIGKILL) {
            EXPECT_TRUE(ours || earlier) << name << " is neither this run's nor the earlier one";
        } else {
            EXPECT_TRUE(ours) << name << " is not this run's";
        }
    }
    if (fc.status == 0) {
        EXPECT_EQ(finished, 23);
    } else if (fc.signal != 0 && fc.dvi_kept) {
        EXPECT_GT(finished, 0) << "the files finished before the signal stay";
    }
}

INSTANTIATE_TEST_SUITE_P(Pk, PkFailure, testing::ValuesIn(FAILURE_CASES),
                         [](const testing::TestParamInfo<failure_case>& i) { return std::string(i.param.name); });

// Two runs of different documents into one PK directory at the same time: both
// succeed, and each PK file is whole, as one of them writes it.
TEST_F(PkChecksum, ConcurrentRunsLeaveWholeFiles)
{
    const dvi_builder a = chinese_document(10, "A"), d = chinese_document(10, "D");
    std::map<std::string, dvi_bytes> alone[2];
    int i = 0;
    for (const dvi_builder* in : {&a, &d}) {
        ASSERT_EQ(run(*in, {"-q", "-y", "-r600"}).status, 0);
        alone[i++] = pk_contents();
        std::filesystem::remove_all(work + "/pk");
    }
    for (const char* sub : {"a", "d"})
        ASSERT_EQ(mkdir((work + "/" + sub).c_str(), 0777), 0);
    write_bytes(work + "/a/in.dvi", a.bytes);
    write_bytes(work + "/d/in.dvi", d.bytes);
    for (int round = 0; round < 3; round++) {
        child_run first = start_molveran(work + "/a", {"-q", "-y", "-r600"}, environment());
        child_run second = start_molveran(work + "/d", {"-q", "-y", "-r600"}, environment());
        EXPECT_EQ(finish(first), 0) << first.err;
        EXPECT_EQ(finish(second), 0) << second.err;
        const std::map<std::string, dvi_bytes> files = pk_contents();
        EXPECT_EQ(files.size(), alone[0].size());
        for (const auto& [name, bytes] : files)
            EXPECT_TRUE(bytes == alone[0][name] || bytes == alone[1][name]) << name << " is mixed";
    }
}

// ---- threads ----

// A document in parts, each a typeface and the indices it sets, in every one of
// `fonts` placeholder fonts (10, 11, ... points).
struct doc_part {
    std::string typeface;
    int first, count;  // GB 2312 indices first .. first + count - 1
};

dvi_builder document_of(int fonts, const std::vector<doc_part>& parts)
{
    dvi_builder b;
    b.pre("threads");
    b.bop();
    for (int k = 0; k < fonts; k++) {
        const uint32_t points = 10 + static_cast<uint32_t>(k);
        b.fnt_def(k, "ccfnt" + std::to_string(points), points << 20, points * 65536, points * 65536);
    }
    for (const doc_part& p : parts) {
        b.xxx("ZiTi=" + p.typeface);
        for (int k = 0; k < fonts; k++) {
            b.fnt(k);
            for (int index = p.first; index < p.first + p.count; index++)
                b.pair(0x21 + index / 94, 0x21 + index % 94);
        }
    }
    b.eop();
    b.post();
    b.post_post();
    return b;
}

const int ROW16 = 15 * 94, ROW56 = 55 * 94;

struct threads_case {
    const char* name;
    int fonts;
    std::vector<doc_part> parts;
    int status;
};

// Kinds 1 (symbols), 2 (A, level 1, outlines), 3 (A, level 2), 4 (B, level 1,
// a bitmap font of row 16 cells 1 to 32), 6 (C: its glyph font is missing),
// 8 (D, level 1, enlarged).
const threads_case THREADS_CASES[] = {
    {"one_kind_in_23_files", 10, {{"A", ROW16, 282}}, 0},
    {"five_kinds", 6, {{"A", 0, 188}, {"A", ROW16, 94}, {"A", ROW56, 94}, {"B", ROW16, 32}, {"D", ROW16, 94}}, 0},
    {"unpack_fails_in_the_middle", 6, {{"A", ROW16, 94}, {"B", ROW16, 40}, {"D", ROW16, 94}}, 1},
    {"glyph_font_missing_in_the_middle", 6, {{"A", ROW16, 94}, {"C", ROW16, 94}, {"D", ROW16, 94}}, 1},
};

void PrintTo(const threads_case& c, std::ostream* os) { *os << c.name; }

class PkThreads : public pk_run_fixture, public testing::WithParamInterface<threads_case> {};

// Whatever the number of threads: the same status, the same messages (the
// counter too) and the same files, after a success and after a failure,
// including the clean-up of the files an earlier run left.
TEST_P(PkThreads, EveryByteAndMessageIsTheSameAsWithOneThread)
{
    const threads_case& tc = GetParam();
    const dvi_builder earlier = chinese_document(12, "A"), in = document_of(tc.fonts, tc.parts);
    struct outcome {
        int status;
        std::string err;
        dvi_bytes dvi;
        std::map<std::string, dvi_bytes> pk;
    } one{};
    for (const char* threads : {"1", "2", "5", "16"}) {
        SCOPED_TRACE(std::string("-j") + threads);
        std::filesystem::remove_all(work + "/pk");
        ASSERT_EQ(run(earlier, {"-q", "-y"}).status, 0);
        std::filesystem::remove(work + "/out.dvi");
        const process_result r = run(in, {"-y", "-r600", std::string("-j") + threads});
        outcome o{r.status, r.err, read_bytes(work + "/out.dvi"), pk_contents()};
        if (threads[0] == '1') {
            one = o;
            EXPECT_EQ(one.status, tc.status) << one.err;
            EXPECT_NE(one.err.find("\rCreating \"" + pk + "/tmp000.pk\": 1     \b"),
                      std::string::npos) << one.err;
            continue;
        }
        EXPECT_EQ(o.status, one.status);
        EXPECT_EQ(o.err, one.err);
        EXPECT_EQ(o.dvi, one.dvi);
        EXPECT_EQ(o.pk, one.pk);
    }
}

using PkThreadsOnly = pk_run_fixture;

INSTANTIATE_TEST_SUITE_P(Pk, PkThreads, testing::ValuesIn(THREADS_CASES),
                         [](const testing::TestParamInfo<threads_case>& i) { return std::string(i.param.name); });

// Outline characters may start from the pen that the character before them
// left (EL_RELATIVE first). Here every one does, so each glyph depends on all
// before it, across the files that the threads make apart: the same files.
TEST_F(PkThreadsOnly, GlyphsThatStartFromThePreviousPen)
{
    pz_font f;
    for (int i = 0; i < 94; i++) {
        const uint8_t step = static_cast<uint8_t>(7 + i % 5);
        f.chars.push_back(pz_char{{pz::EL_RELATIVE, step, 11, pz::EL_RELATIVE, 120, 0, pz::EL_RELATIVE, 0, 120,
                                   pz::EL_RELATIVE, 136, 0, pz::EL_END, pz::EL_END}});
    }
    fonts = work + "/hz";
    ASSERT_EQ(mkdir(fonts.c_str(), 0777), 0);
    write_bytes(fonts + "/rel.pz", pz_image(f));
    write_text(fonts + "/ccfonts.def", "rel.pz 1.0\nrel.pz 1.0\nrel.pz 1.0\n");
    const dvi_builder in = document_of(10, {{"A", ROW16, 94}});
    std::map<std::string, dvi_bytes> one;
    for (const char* threads : {"-j1", "-j4"}) {
        std::filesystem::remove_all(work + "/pk");
        const process_result r = run(in, {"-q", "-y", threads});
        ASSERT_EQ(r.status, 0) << r.err;
        if (one.empty())
            one = pk_contents();
        else
            EXPECT_EQ(pk_contents(), one) << threads;
    }
    ASSERT_EQ(one.size(), 8u);
    EXPECT_NE(one.at("tmp001.pk"), one.at("tmp002.pk"));
}

}  // namespace
