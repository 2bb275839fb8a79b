// tfm_run: a TFM file for every generated font, beside its PK file, and the
// helpers that the other files written beside the PK files share.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pk/pk_metrics.h"

// After the PK generation: writes tmpNNN.tfm beside every tmpNNN.pk of the run.
// Failures end the run through fatal.
void make_tfm_files();
// The name of generated font font_no's PK file with ".pk" replaced by `ext`
// (".tfm", ".pfb"); "" when the name does not fit.
std::string pk_sibling_name(int font_no, const char* ext);
// The record that the PK generation kept of generated font font_no; without
// one (its PK file was not completed by this run) the run ends through fatal
// with "<what> <file>: ...", `file` being the file that was to be made from it.
const pk_metrics& generated_record(int font_no, const char* what, const std::string& file);
// Writes `bytes` as `path` the safe way (font_file); a failure, or a path that
// names the input or output DVI file, ends the run with "<what> <path>: <reason>".
void write_generated_file(const char* what, const std::string& path, const std::vector<uint8_t>& bytes);
