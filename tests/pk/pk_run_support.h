// pk_run_support: documents with many PK files, a fixture that runs the built
// molveran on them with the glyph font set of the fuzzing targets, and a child
// process that the tests can limit, pause and signal.
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "app/tool_harness.h"
#include "support/dvi_builder.h"

// `fonts` placeholder fonts of 10, 11, ... points; each sets the 188 symbols
// (rows 1 and 2) and row 16 under typeface `typeface`, then the characters of
// `extra` (GB 2312 indices) under the same typeface: 282 records per font.
dvi_builder chinese_document(int fonts, const std::string& typeface, const std::vector<int>& extra = {});

// A molveran child process with its standard error in a pipe that the test
// reads at its own pace.
struct child_run {
    pid_t pid = -1;
    int err_fd = -1;        // read end of its standard error
    std::string err;        // what has been read from it
};

struct child_limits {
    long file_size = -1;    // RLIMIT_FSIZE in bytes, -1 none
    bool as_nobody = false; // run as user and group 65534 (when started as root)
    int pipe_size = 0;      // F_SETPIPE_SZ of the stderr pipe, 0 as it is
};

// Starts "molveran <args> in.dvi out.dvi" in `dir` with `env`.
child_run start_molveran(const std::string& dir, const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& env,
                         const child_limits& limits = {});
// Reads standard error until `text` has appeared in it; false at its end.
bool read_until(child_run& c, const std::string& text);
// Reads the rest of standard error and waits: the exit status, or 128 + the
// signal that ended it.
int finish(child_run& c);

// Runs in dir/work with the font set; PK files go to dir/work/pk/dpi888.
class pk_run_fixture : public testing::Test {
protected:
    void SetUp() override;
    // "molveran <args> in.dvi out.dvi" on `in`, run to its end.
    process_result run(const dvi_builder& in, const std::vector<std::string>& args,
                       const child_limits& limits = {});
    std::vector<std::pair<std::string, std::string>> environment() const;
    // The regular files of the PK directory but the TFM files (which the
    // end-to-end tests judge), sorted.
    std::vector<std::string> pk_names() const;
    // Their contents.
    std::map<std::string, dvi_bytes> pk_contents() const;
    // "" when every file of the PK directory is a PK file named tmpNNN.pk that
    // the strict reader accepts; otherwise the faults.
    std::string pk_faults() const;

    temp_dir dir;
    std::string fonts = MOLVERAN_FONTSET;  // CCHZPATH
    const std::string work = dir / "work";
    const std::string pk = work + "/pk/dpi888";
};
