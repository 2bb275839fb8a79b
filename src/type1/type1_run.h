// type1_run: with -t, a Type 1 font (tmpNNN.pfb) beside the PK file of every
// generated font whose characters all come from outline glyph font files, and
// the map file <prefix>.map naming them, for dvips (-u +file) and dvipdfmx
// (-f file). Without -t, such files left by an earlier run under this run's
// names are removed, since they no longer describe its fonts.
#pragma once

// Glyph units per unit of text space (FontMatrix 1/TYPE1_UNITS): about 1/64
// of a pixel of the PK fonts at any resolution.
constexpr double TYPE1_UNITS = 8000.0;

// After the TFM files: writes or removes the Type 1 fonts and the map file.
// Failures end the run through fatal.
void make_type1_fonts();
// Start-of-run state: no glyph font of this module open in the driver.
void reset_type1_run();
