// type1_run: with -t, a Type 1 font (tmpNNN.pfb) beside the PK file of every
// generated font whose characters all come from outline glyph font files, and
// the map file <prefix>.map naming them, for dvips (-u +file) and dvipdfmx
// (-f file).
#pragma once
#include <string>

// Glyph units per unit of text space (FontMatrix 1/TYPE1_UNITS): about 1/16
// of a pixel of the PK fonts at any resolution.
constexpr double TYPE1_UNITS = 2000.0;

// The map file: <directory of the PK files>/<prefix>.map.
std::string font_map_name();
// Before the PK generation (after begin_pk_files): removes the TFM files, Type 1 fonts, virtual
// fonts and map file that an earlier run left under this run's names, and every part of the
// typefaces' fonts (<prefix>f<q>s<NN>.tfm, .pfb) beside the PK files (regular files only), so that
// whatever stops this run, none of them stands beside a PK file it no longer
// describes.
void remove_stale_font_files();
// After the TFM files, with -t: writes the Type 1 fonts, the parts of the typefaces' fonts, then
// the virtual fonts over them, and last the map file.
// Failures end the run through fatal.
void make_type1_fonts();
// Start-of-run state: no glyph font of this module open in the driver.
void reset_type1_run();
