// run: the whole program: the command line, one conversion (files, preamble,
// both passes, trailer, statistics, PK generation), and the one clean-up after
// a failure.
#pragma once

// Runs molveran on its command line and returns the exit status: 0 after a
// complete run; 1 after a failure, once the unfinished files are removed.
int run_program(int argc, char** argv);
// Converts options.infile into options.outfile and generates the PK fonts
// (options already set). Starts from reset_run, so a process may convert more
// than once. A failure throws run_failure.
void convert_dvi_file();
// After a failure: closes the input, removes the unfinished output DVI file and
// the PK files of the run that are not complete (abandon_output, abandon_pk_files).
void abandon_run();
// Puts the state of every module of a conversion (dvi, pics, pk; not the
// options) back to its start, closing files and releasing memory.
void reset_run();
