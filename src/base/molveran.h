// molveran: the run settings, fatal errors and warnings, and the file names
// that every module builds from the settings.
#pragma once
#include <cstddef>
#include <cstdint>

// File names and paths are held in buffers of this size (at most 1023 characters).
constexpr size_t PATH_CAP = 1024;
// Longest PK name prefix.
constexpr size_t PREFIX_MAX = 5;

// The run settings, filled once by parse_command_line; only `mag` changes later
// (taken from the DVI preamble when no -m was given).
struct run_options {
    int yes_to_all;             // -y: never ask before overwriting the output [0]
    int quiet;                  // -q: only errors are printed [0]
    double dpix;                // horizontal resolution, 0 < dpix <= 4096 [300]
    double dpiy;                // vertical resolution, 0 < dpiy <= 4096 [300]
    int make_pk;                // run the PK generation; -f clears it [1]
    int bmf_mode;               // 0 no -b, 1 em:graph (-b, -b0), 2 isoscale (-b1) [0]
    char pk_prefix[PREFIX_MAX + 1]; // name prefix of the generated fonts ["tmp"]
    uint32_t mag;               // magnification; 0 = the DVI file's own [0]
    char infile[PATH_CAP];      // input DVI name [""]
    char outfile[PATH_CAP];     // output DVI name [""]
    char hz_path[PATH_CAP];     // glyph font directory, ends in a separator
    char pk_path[PATH_CAP];     // PK directory template + separator + prefix (see build_pk_path)
    int threads;                // -j: threads of the PK generation; 0 = one per processor [0]
    int type1;                  // -t: Type 1 fonts and a map file beside the PK files [0]
};

extern run_options options;     // molveran.cpp
// Thrown by fatal and usage (and by the run where it ends with a message of its
// own): the run catches it, cleans up after itself and ends with `status`.
struct run_failure {
    int status;
};
// Puts every setting back to its default (for runs in one process).
void reset_options();
// The message and a line end on stderr, then run_failure{1}; the run closes the
// open files and removes the unfinished ones (run.h).
[[noreturn]] void fatal(const char* message);
// fatal with "<text> <name>: <reason>", or "<text> <name>" when reason is null or
// empty: the message first, then the file or variable and the system's reason.
[[noreturn]] void fatal_about(const char* text, const char* name, const char* reason);
// "Warning: %s (molveran: line %d)\n"; callers skip it when quiet.
void warning(const char* message, int line);
// Appends ".dvi" to a name without an extension of its own; fatal beyond PATH_CAP.
void add_dvi_ext(char* name);
// The PK file name of generated font `font_no` at resolution `dpi`: the template of
// options.pk_path with its resolution slot filled in, the prefix, three digits and
// ".pk". The template is never used as a printf format. Returns false (and leaves
// `out` empty) when the result would not fit in `cap` bytes.
bool build_pk_path(char* out, size_t cap, long dpi, int font_no);
