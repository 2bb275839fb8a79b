// Whole runs of the built molveran on documents with many PK files (the small
// glyph font set of the fuzzing targets): the checksums of the generated
// fonts, and what failures, signals and concurrent runs leave behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "app/tool_harness.h"
#include "pk_run_support.h"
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

}  // namespace
