// pk_checksum: the checksum of a generated font, written into its DVI font
// definitions and into its PK preamble.
#pragma once
#include <cstdint>

// A non-zero 32-bit digest of everything the DVI side knows that decides the
// glyphs of generated font font_no: the resolution, the magnification and the
// DVI units, the Vorsteg layout, and for each of its characters, in order, the
// index, the kind and the placeholder font's size and design size. A PK file
// of another document or of another resolution under the same name thus
// carries another checksum, which drivers report; two runs of one document at
// one resolution give the same one. The glyph font files themselves are not
// part of it (the DVI file is written before they are read).
uint32_t generated_font_checksum(int font_no);
