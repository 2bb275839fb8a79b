// catalogue: the font catalogue ccfonts.def and the host side of the glyph
// font driver calls.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int CATALOGUE_KINDS = 54;         // kinds 0..53
constexpr int CATALOGUE_NAME_MAX = 12;      // characters of a glyph font file name
constexpr int INDEX_ENTRIES = 3761;         // room of index_buffer, 4-byte entries
constexpr uint32_t INDEX_BUFFER_SIZE = 4 * INDEX_ENTRIES;  // 15044 bytes
// Room for the message of a glyph font file that does not open: its name as
// shown (two paths) and the reason (one path's worth).
constexpr size_t OPEN_MESSAGE_CAP = 3 * 1024 + 96;

struct catalogue_entry {
    char name[CATALOGUE_NAME_MAX + 1];  // glyph font file name, "" when none
    int16_t scale;                      // size factor in 1/10000 [10000]
};

extern catalogue_entry catalogue[CATALOGUE_KINDS];
extern uint8_t* index_buffer;   // the driver's index area for every glyph font file

// Hands one request to `driver` (nullptr: the driver module's own); returns
// its status.
uint16_t fontdrv_call(struct fontdrv_request& request, struct driver_state* driver = nullptr);
uint16_t fontdrv_open(const char* file_name, uint16_t work_size, uint8_t* index_area,
                      struct driver_state* driver = nullptr, uint16_t index_entries = INDEX_ENTRIES);
// The driver's status bits in words, "; " between them.
void fontdrv_status_words(uint16_t status, char* out, size_t cap);
uint16_t fontdrv_unpack(uint8_t* bitmap, int16_t char_index, int16_t width, int16_t height,
                        uint8_t flags, uint8_t* work_area, uint32_t bitmap_size = 0,
                        struct driver_state* driver = nullptr);
uint16_t fontdrv_close(struct driver_state* driver = nullptr);

// Fills catalogue from hz_path + "ccfonts.def"; fatal when it is missing.
void read_catalogue();
// Start-of-run state: every entry empty with scale 10000, no index area.
void reset_catalogue();
// Opens the glyph font file of `kind` in the driver, or ends the run.
void open_glyph_font(int kind);
// The character of record r in the glyph font file of its kind (kind 1 holds
// every index; the others begin at the first index of their level; a wide
// character's file begins at the first code point of its unifonts.def line).
int glyph_number(const struct used_char& r);
// The same in `driver` with its own index area (INDEX_BUFFER_SIZE bytes); on
// failure the message goes to `message` and false is returned. For threads.
// With `shown`, it receives the glyph font file's name as the messages show it
// (GLYPH_FONT_SHOWN_CAP bytes).
bool open_glyph_font_in(struct driver_state* driver, uint8_t* index_area, int kind, char* message,
                        size_t cap, char* shown = nullptr);
// Room for a glyph font file's name as the messages show it.
constexpr size_t GLYPH_FONT_SHOWN_CAP = 2 * 1024;
// `text`, then the glyph font file and the driver's status in words on the
// same line: "<text> (font "<shown>": <words>)".
void glyph_font_failure(const char* text, const char* shown, uint16_t status, char* out, size_t cap);
// The name on this system of the glyph font file that open_glyph_font_in
// opens for `kind` (it need not exist); "" when the catalogue names none or
// the path is too long.
std::string glyph_font_native_path(int kind);
// The glyph font file `name` of the glyph font directory: the path as messages
// show it (options.hz_path and the name) and the file's name on this system
// (the path in lower case, found without regard to case); false with the
// message when the path is too long.
bool glyph_font_file(const char* name, char (&shown)[GLYPH_FONT_SHOWN_CAP], char (&native)[4096], char* message,
                     size_t cap);
