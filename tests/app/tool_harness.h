// tool_harness: runs the built molveran and TeX Live's tools as child processes,
// with temporary directories and whole-file helpers for the tests.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "support/dvi_builder.h"

// A fresh directory under $TMPDIR (or /tmp), removed with its contents at the end.
struct temp_dir {
    std::string path;
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

struct process_result {
    int status = -1;     // exit status, or 128 + signal
    std::string out;     // standard output
    std::string err;     // standard error
};

struct process_options {
    std::vector<std::pair<std::string, std::string>> env;  // set (or replaced)
    std::vector<std::string> unset;                        // removed from the environment
    std::string cwd;                                       // "" keeps the current one
    std::string input;                                     // standard input, then its end
};

// Runs argv[0] (a path) with the arguments; every stream is captured.
process_result run_process(const std::vector<std::string>& argv, const process_options& opts = {});
// Runs the built molveran with CCPKPATH and CCHZPATH removed unless opts sets them.
process_result run_molveran(const std::vector<std::string>& args, const process_options& opts = {});
// The path of the built molveran.
std::string molveran_path();

dvi_bytes read_bytes(const std::string& path);
void write_bytes(const std::string& path, const dvi_bytes& bytes);
void write_text(const std::string& path, const std::string& text);
bool file_exists(const std::string& path);

// One run of molveran on a DVI file in a temporary directory.
struct conversion {
    process_result run;
    dvi_bytes out;                   // out.dvi after the run (empty if none)
    std::vector<std::string> trace;  // its trace
};

// Writes `input` as dir/in.dvi and runs "molveran <args> in.dvi out.dvi" in dir,
// with CCPKPATH=dir/pk/dpi$d and CCHZPATH=dir/hz unless opts sets them.
conversion convert_dvi(const std::string& dir, const dvi_bytes& input,
                       const std::vector<std::string>& args, process_options opts = {});
// The judges of an output DVI file: its links (dvi_check_links) and dvitype,
// with a test TFM for every font the file defines. "" or the complaints.
std::string judge_dvi(const std::string& dir, const std::string& dvi_path);

// Writes NAME.tfm into `dir` for each name: design size 10 pt, checksum 0, the
// characters 0..255 half an em wide (made once with pltotf, then copied).
void make_test_tfms(const std::string& dir, const std::vector<std::string>& names);
// Runs dvitype on a DVI file with TFMFONTS=tfm_dir. Returns "" when it exits 0
// and prints no complaint, otherwise its status and complaint lines.
std::string dvitype_complaints(const std::string& dvi_path, const std::string& tfm_dir);
