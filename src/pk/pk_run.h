// pk_run: the PK generation run after the second pass.
#pragma once

#include "pk/pk_metrics.h"

// Before anything beside the PK files is removed or written: from here on a
// failure (abandon_pk_files) or a signal removes every PK file that the output
// names and the run has not finished, with the TFM file and Type 1 font beside
// it, and `map_name` (the map file, "" none) while any PK file is unfinished.
void begin_pk_files(const char* map_name);
// Renders every collected character through the glyph font driver, encodes it
// and writes the generated PK files. Failures end the run through fatal.
void make_pk_fonts();
// After a failure (fatal) from begin_pk_files on: removes the PK files of the
// run from the first one not completed to the last one the output DVI names,
// with their TFM files, Type 1 fonts and virtual fonts (vf/ beside them; and
// the map file while any of them is unfinished), so that none of them is
// partial or left over from an earlier run.
void abandon_pk_files();
// Start-of-run state: no glyph font open in the driver, no bitmap, no files.
void reset_pk_run();
// The processors this process may run on (the default of -j).
int pk_processors();
// The record of generated font font_no as this run wrote its PK file (what
// the TFM file and the Type 1 font of that font are made from); nullptr until
// its PK file is complete.
const pk_metrics* generated_pk_font(int font_no);
