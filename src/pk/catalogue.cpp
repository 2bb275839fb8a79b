// catalogue: ccfonts.def, one "name factor" pair per kind, and the opening of
// the glyph font file of a kind.
#include "pk/catalogue.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/char_kinds.h"
#include "base/host.h"
#include "base/molveran.h"
#include "dvi/chars.h"
#include "fontdrv/fontdrv.h"
#include "pk/glyph_sources.h"

// Reads ccfonts.def into one entry per kind, works out which glyph font file serves a kind, and
// wraps the driver's open, unpack and close requests. Opening runs from kind to path, from path to
// driver status, and from a nonzero status to a message, which open_glyph_font treats as fatal and
// open_glyph_font_in hands back. read_catalogue has to run before kinds are opened, since the
// names come from its table. The table and index_buffer are shared by the whole process, while
// open_glyph_font_in works with the driver and index area its caller passes.
catalogue_entry catalogue[CATALOGUE_KINDS];
uint8_t* index_buffer = nullptr;

constexpr size_t PATH_BUFFER = 256;     // glyph font paths: at most 255 characters
constexpr int WORD_MAX = 255;           // longest catalogue word read

uint16_t fontdrv_call(fontdrv_request& request, driver_state* driver)
{
    return driver != nullptr ? fontdrv_entry(*driver, request) : fontdrv_entry(request);
}

uint16_t fontdrv_open(const char* file_name, uint16_t work_size, uint8_t* index_area, driver_state* driver,
                      uint16_t index_entries)
{
    fontdrv_request r{};
    r.service = FD_OPEN;
    r.file_name = file_name;
    r.work_size = work_size;
    r.index_area = index_area;
    // Without an area the count is forced to 0, because the default argument would otherwise
    // announce INDEX_ENTRIES entries of room that does not exist.
    r.index_entries = index_area != nullptr ? index_entries : 0;
    return fontdrv_call(r, driver);
}

uint16_t fontdrv_unpack(uint8_t* bitmap, int16_t char_index, int16_t width, int16_t height,
                        uint8_t flags, uint8_t* work_area, uint32_t bitmap_size, driver_state* driver)
{
    // The empty braces zero the fields that this service does not set, so no stale values reach
    // the driver.
    fontdrv_request r{};
    r.service = FD_UNPACK;
    r.bitmap = bitmap;
    r.char_index = char_index;
    r.width = width;
    r.height = height;
    r.flags = flags;
    r.work_area = work_area;
    r.bitmap_size = bitmap_size;
    return fontdrv_call(r, driver);
}

uint16_t fontdrv_close(driver_state* driver)
{
    fontdrv_request r{};
    r.service = FD_CLOSE;
    return fontdrv_call(r, driver);
}

// One pair of the catalogue into entry e; the file position moves as fscanf's.
// False when the word is longer than WORD_MAX characters.
static bool read_pair(FILE* f, catalogue_entry* e)
{
    // Room for 256 characters and the terminator: one character more than allowed is read, so that
    // a word that is too long shows as length 256 instead of being silently split.
    char word[WORD_MAX + 2];
    double number;
    // The defaults go in first, so each early return below leaves a usable entry: at the end of
    // the file, or for a word with no number after it, the kind has no name and scale 10000.
    e->scale = 10000;
    e->name[0] = '\0';
    if (feof(f))
        return true;
    if (fscanf(f, "%256s", word) != 1)
        return true;
    if (strlen(word) > (size_t)WORD_MAX)
        return false;
    if (fscanf(f, " %lf", &number) != 1)
        return true;
    size_t n = strnlen(word, CATALOGUE_NAME_MAX);  // the name keeps its first 12 characters
    memcpy(e->name, word, n);
    e->name[n] = '\0';
    // Both bounds are exclusive, and a factor outside them keeps 10000. For example 1.2 gives
    // 12000 and 0.5 gives 10000; the upper bound also keeps the result within int16_t.
    if (number > 0.5 && number < 2.0)
        e->scale = (int16_t)(number * 10000 + 0.5);
    return true;
}

void read_catalogue()
{
    char path[PATH_CAP + 16];
    // hz_path is put directly before the file name, so it must bring its own trailing separator.
    snprintf(path, sizeof path, "%sccfonts.def", options.hz_path);
    FILE* f = host_open_read(path, "rt");
    if (f == nullptr) {
        // Taken before the calls that follow, which could change errno.
        const char* reason = strerror(errno);
        const char* from = getenv("CCHZPATH");
        char message[3 * PATH_CAP];
        if (from != nullptr)
            snprintf(message, sizeof message,
                     "**Error : file \"%s\" not found. %s (the directory comes from CCHZPATH=%s)", path,
                     reason, from);
        else
            snprintf(message, sizeof message,
                     "**Error : file \"%s\" not found. %s (CCHZPATH is not set: set it to the"
                     " directory of ccfonts.def and the glyph font files, or build the font set"
                     " with molveran-fontset)",
                     path, reason);
        fatal(message);
    }
    // The position in the file decides the kind: the first pair is kind 0. A file with fewer pairs
    // leaves the remaining kinds empty.
    for (int k = 0; k < CATALOGUE_KINDS; k++) {
        if (!read_pair(f, &catalogue[k])) {
            fclose(f);
            char message[PATH_CAP + 128];
            static_assert(sizeof message > sizeof path + 64, "room for the path");
            snprintf(message, sizeof message, "**Error : a name in \"%s\" is longer than %d characters.",
                     path, WORD_MAX);
            fatal(message);
        }
    }
    fclose(f);
}

void reset_catalogue()
{
    for (catalogue_entry& e : catalogue)
        e = catalogue_entry{"", 10000};
    free(index_buffer);
    // The null pointer makes the next open_glyph_font allocate a new area instead of using the
    // freed one.
    index_buffer = nullptr;
    reset_wide_catalogue();
}

// infile with its extension replaced by ".pz" (or ".pz" appended).
static bool input_font_name(char* out, size_t cap)
{
    const char* name = options.infile;
    const char* dot = strrchr(name, '.');
    // A last dot followed by a separator belongs to a directory such as "..\doc" and starts no
    // extension, so ".pz" is appended there; "doc.dvi" has a stem of 3 and becomes "doc.pz".
    size_t stem = dot != nullptr && dot[1] != '\\' && dot[1] != '/' ? (size_t)(dot - name) : strlen(name);
    // Three characters and the terminator must fit after the stem: with a cap of 256 the longest
    // stem is 252.
    if (stem + 3 >= cap)
        return false;
    memcpy(out, name, stem);
    strcpy(out + stem, ".pz");
    return true;
}

void fontdrv_status_words(uint16_t status, char* out, size_t cap)
{
    size_t len = 0;
    out[0] = '\0';
// Expanded once for each bit in the driver's list. snprintf returns the length it wanted, so len
// can pass cap after a cut; the len < cap test then stops further writes and keeps cap - len from
// wrapping around.
#define STATUS_WORD(name, value, text)                                                        \
    if ((status & (value)) != 0 && len < cap)                                                 \
        len += (size_t)snprintf(out + len, cap - len, "%s%s", len > 0 ? "; " : "", text);
    FONTDRV_STATUS_BITS(STATUS_WORD)
#undef STATUS_WORD
}

// After the message's own text: why the file did not open. A file that the
// system cannot open gives the system's reason, an empty catalogue entry says
// so, anything else is the driver's status in words.
static void open_failed(const char* shown, const char* native, int kind, bool from_input,
                        uint16_t status, char* message, size_t cap)
{
    char reason[PATH_CAP];
    // Opened only to learn the system's reason; errno is read below before any other library call
    // can replace it.
    FILE* f = fopen(native, "rb");
    // Tested first because an empty name leaves only the directory as path, and the reason for
    // that would mislead. A font taken from the input's name does not depend on the catalogue
    // entry.
    if (!from_input && catalogue[kind].name[0] == '\0')
        snprintf(reason, sizeof reason, "ccfonts.def names no glyph font file for kind %d", kind);
    else if (f == nullptr)
        snprintf(reason, sizeof reason, "%s", strerror(errno));
    else
        fontdrv_status_words(status, reason, sizeof reason);
    if (f != nullptr)
        fclose(f);
    snprintf(message, cap, "FONTDRV: cannot open font \"%s\", error code=%d. %s", shown,
             (int)status, reason);
}

int glyph_number(const used_char& r)
{
    // Kind 1 is odd and must be handled before the parity rule below, which would subtract
    // level2_start.
    if (r.kind == 1)
        return r.code;
    if (is_wide_kind(r.kind))
        return wide_glyph_number(r);
    // Even kinds count from level1_start and odd ones from level2_start: with a level1_start of
    // 100, code 130 of kind 4 is glyph 30.
    return r.code - (r.kind % 2 == 0 ? dvi_chars.level1_start : dvi_chars.level2_start);
}

void open_glyph_font(int kind)
{
    char message[OPEN_MESSAGE_CAP];
    // The area is kept for later kinds and released by reset_catalogue.
    if (index_buffer == nullptr) {  // the process-wide driver's index area, made on first use
        index_buffer = (uint8_t*)malloc(INDEX_BUFFER_SIZE);
        if (index_buffer == nullptr)
            fatal("Insufficient memory!");
    }
    if (!open_glyph_font_in(nullptr, index_buffer, kind, message, sizeof message))
        fatal(message);
}

void glyph_font_failure(const char* text, const char* shown, uint16_t status, char* out, size_t cap)
{
    char words[512];
    fontdrv_status_words(status, words, sizeof words);
    snprintf(out, cap, "%s (font \"%s\": %s)", text, shown, words);
}

bool glyph_font_file(const char* name, char (&shown)[GLYPH_FONT_SHOWN_CAP], char (&native)[4096], char* message,
                     size_t cap)
{
    char path[PATH_BUFFER];
    snprintf(shown, sizeof shown, "%s%s", options.hz_path, name);
    // shown is much larger than path, so even a name cut by snprintf is still long enough to be
    // rejected here.
    if (strlen(shown) >= sizeof path) {
        snprintf(message, cap, "Glyph font path \"%s\" too long!", shown);
        return false;
    }
    // Only the path used for the lookup is lowered, directory included; shown keeps its case for
    // messages. The cast is needed because tolower is undefined for negative char values.
    for (size_t i = 0; shown[i] != '\0'; i++)
        path[i] = (char)tolower((unsigned char)shown[i]);
    path[strlen(shown)] = '\0';
    host_resolve_read(path, native, sizeof native);
    return true;
}

// The glyph font file of `kind`: the path as shown in messages, and the
// file's name on this system; false (with the message) when a path is too
// long. from_input: kind 0 taken from the .pz named after the input.
static bool glyph_font_path(int kind, char (&shown)[GLYPH_FONT_SHOWN_CAP], char (&native)[4096], bool& from_input,
                            char* message, size_t cap)
{
    char path[PATH_BUFFER];
    from_input = false;
    if (kind == 0) {
        if (!input_font_name(path, sizeof path)) {
            snprintf(message, cap, "Glyph font path of the input file too long!");
            return false;
        }
        // A trial open: the .pz file wins over the catalogue's entry for kind 0 only if it can be
        // read.
        if (FILE* f = host_open_read(path, "rb")) {
            fclose(f);
            from_input = true;
            snprintf(shown, sizeof shown, "%s", path);
        }
    }
    if (!from_input)
        return glyph_font_file(catalogue[kind].name, shown, native, message, cap);
    // path still holds the .pz name here, and its case is kept, unlike that of catalogue names.
    host_resolve_read(path, native, sizeof native);
    return true;
}

std::string glyph_font_native_path(int kind)
{
    char shown[GLYPH_FONT_SHOWN_CAP];
    char native[4096];
    bool from_input;
    char message[OPEN_MESSAGE_CAP];
    if (!glyph_font_path(kind, shown, native, from_input, message, sizeof message))
        return "";
    // An empty name would otherwise yield the path of the bare directory.
    if (!from_input && catalogue[kind].name[0] == '\0')
        return "";
    return native;
}

bool open_glyph_font_in(driver_state* driver, uint8_t* index_area, int kind, char* message, size_t cap,
                        char* shown_out)
{
    char shown[GLYPH_FONT_SHOWN_CAP];
    char native[4096];
    bool from_input;
    if (!glyph_font_path(kind, shown, native, from_input, message, cap))
        return false;
    uint16_t status = fontdrv_open(native, 65520, index_area, driver);
    if (status != 0) {
        open_failed(shown, native, kind, from_input, status, message, cap);
        return false;
    }
    // Written only after a successful open; the bound is the fixed size of the caller's buffer, as
    // cap belongs to message.
    if (shown_out != nullptr)
        snprintf(shown_out, GLYPH_FONT_SHOWN_CAP, "%s", shown);
    return true;
}
