// command_line: the options of the command line, the banner, the usage text,
// --help and --version.
#pragma once

extern const char* const banner;         // help.cpp: name and version, one line
extern const char* const version;        // help.cpp: the version number of the banner
extern const char* const banner_purpose; // help.cpp: what the program does, one phrase

// Fills `options` from the command line and the environment; returns only when
// everything is valid, otherwise ends the run through usage or fatal.
void parse_command_line(int argc, char** argv);
// Banner and usage text, then run_failure{1}.
[[noreturn]] void usage();
// --help: the usage in the usual form and the environment on stdout, status 0.
[[noreturn]] void print_help();
// --version: "molveran <version>" on stdout, status 0.
[[noreturn]] void print_version();
