// font_files: the files that a successful run leaves beside its PK files,
// judged against those PK files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct pk_file;

// A TFM file made from the sizes of `pk` (the fields cs, ds, vppp and each
// character's cc, tfm, height and voff): sound (check_tfm), with the PK
// file's checksum and design size, a character for each of its characters
// and no other, each with the PK width and, where the font has at most 15
// heights (depths), the height (depth) of its bitmap about the baseline, else
// one within their range. Returns "" or the first fault.
std::string check_tfm_for(const std::vector<uint8_t>& tfm, const pk_file& pk);

// How many of the PK files must have a Type 1 font.
enum pfb_count { PFB_ANY, PFB_NONE, PFB_EVERY };

// In `pk_dir`, beside each of `pk_files` (<prefix>NNN.pk): its TFM file
// (check_tfm_for). With `type1`: the map file
// <prefix>.map, one line per Type 1 font, naming its TFM file, its FontName
// and its file, in font order; each such font sound (check_pfb, FreeType)
// with the PK file's codes, each glyph's advance the TFM width rounded.
// Without `type1` no Type 1 font and no map file. Returns "" or the first fault.
std::string check_font_files(const std::string& pk_dir, const std::string& prefix,
                             const std::vector<std::string>& pk_files, bool type1, pfb_count pfbs);
