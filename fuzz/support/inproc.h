// inproc: runs molveran's modules inside a fuzzing (or replaying) process.
//
// A failed run ends with a run_failure that the program's run catches and turns
// into its status, so a harness can run the program (or a piece of it) in the
// process, put every module back to its start (reset_run) and go on with the
// next input. Files live in one scratch directory per process, which is also
// the current directory while the harness runs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The scratch directory (made on first use, removed at exit), with a trailing
// '/'. The first call also makes it the current directory and points standard
// input at /dev/null, so that no run can wait for a console.
const std::string& scratch_dir();

// The program's run (run_program) on "molveran <args>"; every module is reset
// afterwards. Returns the exit status the program would have had.
int run_molveran(const std::vector<std::string>& args);
// The status of the last run_molveran, -1 after reset_last_status.
int last_status();
void reset_last_status();
// Calls `body`; when it throws run_failure, cleans up as the run does
// (abandon_run) and returns the failure's status; -1 when it returns normally.
int catch_end(void (*body)(void* context), void* context);

void write_file(const std::string& path, const uint8_t* data, size_t size);
void write_file(const std::string& path, const std::string& text);
std::vector<uint8_t> read_file(const std::string& path);
bool file_exists(const std::string& path);
// Removes every file of a directory tree below `path` (and the directory itself).
void remove_tree(const std::string& path);
// The names of the regular files in a directory, sorted.
std::vector<std::string> list_files(const std::string& dir);

// True when the bytes name a place that a run must not read while fuzzing
// (devices and kernel files, which may block or never end): "dev/", "proc/"
// or "sys/" in any letter case, with '/' or '\\'.
bool names_system_files(const uint8_t* data, size_t size);

// Reports a broken property of the program and aborts (a finding).
[[noreturn]] void fuzz_fail(const char* file, int line, const std::string& what);
#define FUZZ_CHECK(condition, what)                                        \
    do {                                                                   \
        if (!(condition))                                                  \
            fuzz_fail(__FILE__, __LINE__, std::string(#condition) + ": " + (what)); \
    } while (0)
