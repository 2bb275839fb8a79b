// pk_write: writes the generated PK files, one per generated font.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pk/pk_metrics.h"

// One character as handed to pk_write_char.
struct pk_char_info {
    int cc;                 // code in the font, 0..127
    int width;              // bitmap width, pixels
    int height;             // bitmap height, pixels
    uint32_t raster_length; // bytes of raster (pkbitimage's result)
    double char_width;      // advance width, points
    double size;            // size the TFM width is relative to, points
    int dyn_f;              // 0..13 packed, 14 raw
    int first_black;        // non-zero: the first run is black
    int hoff;               // horizontal offset of the reference point, pixels
    int voff;               // vertical offset of the reference point, pixels
};

// Ends the open PK file, if any, and starts the file of generated font font_no
// (making the directories on the first call of the run). The file is written
// under a temporary name in its directory, created exclusively; every write is
// checked, and a failure ends the run with "Cannot create the PK file!", the
// name and the system's reason. With `record`, its preamble fields (ds, cs,
// hppp, vppp) receive what the file's preamble holds; its characters are left alone.
void pk_begin(int font_no, pk_metrics* record = nullptr);
// Appends one character packet to the open PK file (short or extended short
// form); fields that not even the extended form holds end the run through fatal.
void pk_write_char(const pk_char_info& info, const uint8_t* raster);
// The TFM width, as a fix_word before it is cut toward zero, of a character
// char_width points wide in a font of `size` points.
double pk_tfm_exact(double char_width, double size);
// Largest character preamble.
constexpr size_t PK_PREAMBLE_MAX = 24;
// The character preamble of pk_write_char into `pre` (PK_PREAMBLE_MAX bytes);
// returns its length. Fields that do not fit: the message goes to *error (left
// alone otherwise) and 0 is returned. With `sizes`, it receives the packet's
// fields as written. Safe to call from any thread.
size_t pk_char_preamble(const pk_char_info& info, uint8_t* pre, const char** error,
                        pk_char_metrics* sizes = nullptr);
// Appends character packets that pk_pack_char built.
void pk_write_packets(const uint8_t* packets, size_t n);
// Postamble, close, and the rename to the final name; nothing when no PK file
// is open.
void pk_end();
// True while a PK file is open.
bool pk_file_open();
// After a failure: closes and removes the temporary file of the open PK file.
void pk_discard_file();
// The name of the PK file of generated font font_no, as pk_begin makes it;
// false (no message) when the sizes or the name do not fit.
bool pk_file_name(int font_no, char* out, size_t cap);
// Forgets that the directories were made and discards an open file (start of
// a run; used by tests).
void pk_reset_writer();
