// The host layer: separators, names found without regard to letter case,
// files created as named, and the same-file test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/host.h"
#include "app/tool_harness.h"

namespace {

TEST(HostPath, BackslashesBecomeSeparators)
{
    char out[16];
    EXPECT_TRUE(host_native_path("a\\b/c\\", out, sizeof out));
    EXPECT_STREQ(out, "a/b/c/");
    // The size counts the terminating NUL: 15 characters fill the 16 bytes exactly, while 16
    // characters would need 17, so the call fails and leaves an empty string instead of a cut-off
    // path.
    EXPECT_TRUE(host_native_path("123456789012345", out, sizeof out));
    EXPECT_FALSE(host_native_path("1234567890123456", out, sizeof out));
    EXPECT_STREQ(out, "");
}

// Each test gets its own directory holding Pics/Fig.PCX and in.dvi. The mixed case matters: a
// lookup spelled otherwise can succeed only by a search that ignores case.
class HostFiles : public testing::Test {
protected:
    void SetUp() override
    {
        mkdir((dir / "Pics").c_str(), 0777);
        write_text(dir / "Pics/Fig.PCX", "pcx");
        write_text(dir / "in.dvi", "in");
    }
    // Turns a failed lookup into "(none)", so that success and failure are both checked by one
    // string comparison.
    std::string resolve(const std::string& path)
    {
        char out[4096];
        return host_resolve_read(path.c_str(), out, sizeof out) ? out : "(none)";
    }
    temp_dir dir;
};

TEST_F(HostFiles, ExistingNamesAreFoundWithoutRegardToCase)
{
    EXPECT_EQ(resolve(dir / "Pics/Fig.PCX"), dir / "Pics/Fig.PCX");
    EXPECT_EQ(resolve(dir / "pics/fig.pcx"), dir / "Pics/Fig.PCX");
    EXPECT_EQ(resolve(dir.path + "\\PICS\\fig.pcx"), dir / "Pics/Fig.PCX");
    EXPECT_EQ(resolve(dir / "pics/fig.bmf"), "(none)");
    EXPECT_EQ(resolve(dir / "nodir/fig.pcx"), "(none)");

    FILE* f = host_open_read((dir / "PICS\\FIG.pcx").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char text[8] = {};
    // The buffer is larger than the file, so a count of 3 shows that nothing follows "pcx"; the
    // zeroed rest terminates the string for the next check.
    EXPECT_EQ(fread(text, 1, sizeof text, f), 3u);
    EXPECT_STREQ(text, "pcx");
    fclose(f);
}

TEST_F(HostFiles, RelativeNamesAreResolvedFromTheCurrentDirectory)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    std::string found = resolve("pics\\FIG.pcx");
    // The working directory belongs to the whole process, so it is restored before the result is
    // checked. The expected path stays relative.
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(found, "Pics/Fig.PCX");
}

TEST_F(HostFiles, CreatedFilesKeepTheirCase)
{
    FILE* f = host_open_create((dir.path + "\\Pics\\New.DVI").c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_TRUE(file_exists(dir / "Pics/New.DVI"));
    EXPECT_FALSE(file_exists(dir / "Pics/new.dvi"));
}

TEST_F(HostFiles, SameFileByNameOrByInode)
{
    ASSERT_EQ(symlink((dir / "in.dvi").c_str(), (dir / "link.dvi").c_str()), 0);
    ASSERT_EQ(link((dir / "in.dvi").c_str(), (dir / "hard.dvi").c_str()), 0);
    // Needs a file system that distinguishes case, where this is a second file beside in.dvi.
    write_text(dir / "IN.dvi", "other");
    // Two equal names match even when no such file exists, whereas an existing file and a missing
    // one differ. An exact spelling on disk goes before a match that ignores case, so in.dvi and
    // IN.dvi differ while fig.pcx finds Fig.PCX.
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {"nowhere.dvi", "nowhere.dvi", true},
        {dir / "in.dvi", dir / "link.dvi", true},
        {dir / "link.dvi", dir / "in.dvi", true},
        {dir / "in.dvi", dir / "hard.dvi", true},
        {dir / "in.dvi", dir / "Pics/../in.dvi", true},
        {dir / "in.dvi", dir.path + "\\in.dvi", true},
        {dir / "in.dvi", dir / "IN.dvi", false},
        {dir / "in.dvi", dir / "out.dvi", false},
        {dir / "Pics/fig.pcx", dir / "Pics/Fig.PCX", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host_same_file(c.a.c_str(), c.b.c_str()), c.same) << c.a << " / " << c.b;
}

}  // namespace
