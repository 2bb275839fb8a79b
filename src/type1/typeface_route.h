// typeface_route: with -t, the PDF glyphs of every generated font whose
// characters all come from glyph font files that have a Type 1 font beside
// them (name.pfb beside name.pz, made by pzmake --type1 from the source
// font's outlines, without the inset that the PK glyphs get). Such a font
// gets a virtual font, <PK directory>/vf/tmpNNN.vf, in place of a Type 1 font
// of its own: each character sets, at the character's own size and place, a
// character of a font of up to 256 characters of its typeface (tmpfQsNN.tfm
// and tmpfQsNN.pfb beside the PK files: typeface Q, part NN, the document's
// characters of that typeface by use, the most used first), whose glyphs are
// copied from the typeface's .pfb. A character thus has one glyph per
// typeface whatever its sizes, and the fonts do not depend on the
// resolution. Drivers read the virtual fonts only where VFFONTS names the vf
// directory, so the PK route stays as it is.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Notes the characters of generated font font_no (which typeface_route_takes)
// for the fonts of the typefaces.
void typeface_route_add(int font_no);
// After the last typeface_route_add: gives each noted character its place
// in its typeface's fonts of 256 characters.
void assign_typeface_slots();
// Finds, for every kind of the catalogue, the Type 1 font beside its glyph
// font file (on the main thread, before the fonts are made).
void find_typeface_fonts();
// True when every character of generated font font_no comes from a glyph
// font file with a Type 1 font beside it.
bool typeface_route_takes(int font_no);
// The virtual font of generated font font_no (which typeface_route_takes);
// notes the fonts of 256 characters it uses.
std::vector<uint8_t> make_typeface_vf(int font_no);
// <PK directory>/vf/<prefix>NNN.vf; "" when the name does not fit.
std::string vf_file_name(int font_no);
// Writes the TFM files and encodings of the fonts of 256 characters that the
// virtual fonts use, and appends their map lines to `map`. Failures end the
// run through fatal.
void write_typeface_fonts(std::string& map);
// Start-of-run state: nothing found, nothing used.
void reset_typeface_route();
