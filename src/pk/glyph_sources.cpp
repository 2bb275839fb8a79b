// glyph_sources: unifonts.def and the glyph font file of each record.
#include "pk/glyph_sources.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/char_kinds.h"
#include "base/host.h"
#include "base/molveran.h"
#include "dvi/chars.h"
#include "fontdrv/fontdrv.h"
#include "pk/catalogue.h"

namespace {

// Maps each character record to a source number, which the other functions turn into a scale, a
// name or an opened font. Numbers below CATALOGUE_KINDS go to the fixed catalogue; from there on
// they index the lines read from unifonts.def, so they hold only while that list stays as it is.
// read_wide_catalogue must therefore run before wide records are looked up, and
// reset_wide_catalogue makes the earlier wide numbers void. The lines, the read flag and the
// reason for a missing font are shared through one file-level object.
constexpr size_t PATH_BUFFER = 256;   // glyph font paths: at most 255 characters

// One line of unifonts.def.
struct wide_file {
    int typeface;       // 0 ('@') .. 26 ('Z')
    uint32_t first;     // code point of the file's character 0
    uint32_t last;      // code point of its last character
    std::string name;   // file name in the glyph font directory
    int32_t scale;      // size factor in 1/10000
};

struct sources_state {
    std::vector<wide_file> files;   // the lines, in the file's order [empty]
    bool read;                      // unifonts.def was looked for [false]
    std::string missing;            // why no line covers a character, for the reports [""]
};

sources_state sources{{}, false, ""};

[[noreturn]] void bad_line(const char* path, int line, const char* what)
{
    char message[PATH_CAP + 160];
    snprintf(message, sizeof message, "**Error : line %d of \"%s\": %s.", line, path, what);
    fatal(message);
}

// One line's fields into f; "" when it holds one, else what is wrong.
const char* parse_line(const char* text, wide_file& f)
{
    char face[8], first[16], last[16], name[PATH_BUFFER + 1];
    double factor;
    char tail[2];
    // The sixth conversion exists only to catch surplus text: a good line yields exactly 5. Each
    // width leaves room for the terminating null.
    int n = sscanf(text, "%7s %15s %15s %256s %lf %1s", face, first, last, name, &factor, tail);
    if (n != 5)
        return "give typeface, first and last code point, file name and factor";
    // '@' gives 0, 'A' 1 and 'Z' 26; lower-case letters are accepted as their capitals.
    int t = toupper((unsigned char)face[0]) - '@';
    if (face[1] != '\0' || t < 0 || t > 26)
        return "the typeface is '@' or a letter";
    char* end;
    unsigned long a = strtoul(first, &end, 16);
    // strtoul stops at the first non-hex character, so a field such as 4E0G leaves end short of
    // the null and is refused.
    bool bad = *end != '\0';
    unsigned long b = strtoul(last, &end, 16);
    bad = bad || *end != '\0';
    if (bad || a > 0x10FFFF || b > 0x10FFFF || b < a || a >> 16 != b >> 16 || wide_plane_slot((int)(a >> 16)) < 0)
        return "the code points are hexadecimal, first <= last, within plane 0, 2 or 3";
    if (b - a + 1 > (unsigned long)WIDE_FILE_CHARS)
        return "a glyph font file holds at most 32768 characters";
    // The scan takes one character more than is allowed, so a name of 256 characters is noticed
    // here instead of being cut silently.
    if (strlen(name) > PATH_BUFFER - 1)
        return "the file name is too long";
    f.typeface = t;
    f.first = (uint32_t)a;
    f.last = (uint32_t)b;
    f.name = name;
    // Rounds to the nearest unit, so 1.2 becomes 12000. A factor outside the open range 0.5 to 2.0
    // is not an error but counts as 1.0.
    f.scale = factor > 0.5 && factor < 2.0 ? (int32_t)(factor * 10000 + 0.5) : 10000;
    return "";
}

// The wide kinds sort after the GB 2312 ones (and before none that a run keeps).
bool has_wide_chars()
{
    // Stops at the first kind below WIDE_KIND_FIRST, so used_chars must already be sorted by kind.
    for (int32_t j = dvi_chars.used_count - 1; j >= 0 && dvi_chars.used_chars[j].kind >= WIDE_KIND_FIRST; j--)
        if (is_wide_kind(dvi_chars.used_chars[j].kind))
            return true;
    return false;
}

// The line covering code point cp of typeface t, or -1.
int covering_line(int t, uint32_t cp)
{
    // Where lines overlap, the earliest one in the file wins.
    for (size_t i = 0; i < sources.files.size(); i++) {
        const wide_file& f = sources.files[i];
        if (f.typeface == t && cp >= f.first && cp <= f.last)
            return (int)i;
    }
    return -1;
}

}  // namespace

void read_wide_catalogue()
{
    // Without wide characters the read flag stays false, so a later call can still load the file.
    if (sources.read || !has_wide_chars())
        return;
    // Set before the open, so a missing file is not tried again until the reset.
    sources.read = true;
    char path[PATH_CAP + 16];
    snprintf(path, sizeof path, "%sunifonts.def", options.hz_path);
    FILE* f = host_open_read(path, "rt");
    if (f == nullptr) {
        sources.missing = std::string("no ") + path + ": " + strerror(errno);
        return;
    }
    sources.missing = std::string("unifonts.def names no glyph font file for it");
    char text[1024];
    for (int line = 1; fgets(text, sizeof text, f) != nullptr; line++) {
        // No newline before the end of the file means the line did not fit in text; a last line
        // without a newline is accepted.
        if (strchr(text, '\n') == nullptr && !feof(f)) {
            fclose(f);
            bad_line(path, line, "the line is too long");
        }
        // Cuts at the first '#' wherever it stands, so a file name cannot contain one.
        if (char* hash = strchr(text, '#'))
            *hash = '\0';
        const char* p = text;
        while (isspace((unsigned char)*p))
            p++;
        if (*p == '\0')
            continue;
        wide_file w;
        const char* fault = parse_line(p, w);
        if (*fault != '\0') {
            fclose(f);
            bad_line(path, line, fault);
        }
        sources.files.push_back(w);
    }
    fclose(f);
}

void reset_wide_catalogue()
{
    sources.files.clear();
    sources.read = false;
    sources.missing.clear();
}

int glyph_source_count()
{
    return CATALOGUE_KINDS + (int)sources.files.size();
}

int glyph_source(const used_char& r)
{
    if (!is_wide_kind(r.kind))
        return r.kind;
    // A record covered by the third line (index 2) gets CATALOGUE_KINDS + 2.
    int line = covering_line(wide_kind_typeface(r.kind), wide_code_point(r.kind, r.code));
    return line < 0 ? NO_GLYPH_SOURCE : CATALOGUE_KINDS + line;
}

int32_t glyph_source_scale(int source)
{
    if (source >= CATALOGUE_KINDS)
        return sources.files[(size_t)(source - CATALOGUE_KINDS)].scale;
    return source >= 0 ? catalogue[source].scale : 10000;
}

const char* glyph_source_name(int source)
{
    // The pointer belongs to the stored line, so it must not be kept past a reset.
    if (source >= CATALOGUE_KINDS)
        return sources.files[(size_t)(source - CATALOGUE_KINDS)].name.c_str();
    return source >= 0 ? catalogue[source].name : sources.missing.c_str();
}

int wide_glyph_number(const used_char& r)
{
    int source = glyph_source(r);
    if (source < CATALOGUE_KINDS)
        return 0;
    // In a file starting at 4E00, code point 4E10 is character 16.
    return (int)(wide_code_point(r.kind, r.code) - sources.files[(size_t)(source - CATALOGUE_KINDS)].first);
}

bool open_glyph_source_in(driver_state* driver, uint8_t* index_area, uint8_t** wide_area, int source,
                          char* message, size_t cap, char* shown_out)
{
    if (source < CATALOGUE_KINDS)
        return open_glyph_font_in(driver, index_area, source, message, cap, shown_out);
    const wide_file& f = sources.files[(size_t)(source - CATALOGUE_KINDS)];
    // Allocated once and reused by later calls through the same pointer; it stays with the caller
    // even when the open fails.
    if (*wide_area == nullptr)
        *wide_area = (uint8_t*)malloc(WIDE_INDEX_BUFFER_SIZE);
    if (*wide_area == nullptr) {
        snprintf(message, cap, "Insufficient memory!");
        return false;
    }
    char shown[GLYPH_FONT_SHOWN_CAP], native[4096];
    if (!glyph_font_file(f.name.c_str(), shown, native, message, cap))
        return false;
    // Filled in before the driver opens the font, so the caller has the name even if that fails.
    if (shown_out != nullptr)
        snprintf(shown_out, GLYPH_FONT_SHOWN_CAP, "%s", shown);
    // One entry more than there are characters: 4E00 to 4FFF is 512 characters and 513 entries.
    // The 32768 limit keeps this at 32769 at most, which fits 16 bits and matches
    // WIDE_INDEX_BUFFER_SIZE.
    uint16_t entries = (uint16_t)(f.last - f.first + 2);
    uint16_t status = fontdrv_open(native, 65520, *wide_area, driver, entries);
    if (status == 0)
        return true;
    char reason[PATH_CAP];
    // Tells two failures apart: if the file opens here, the driver's status is put into words;
    // otherwise the system's own error is the reason.
    if (FILE* probe = fopen(native, "rb")) {
        fclose(probe);
        fontdrv_status_words(status, reason, sizeof reason);
    } else {
        snprintf(reason, sizeof reason, "%s", strerror(errno));
    }
    snprintf(message, cap, "FONTDRV: cannot open font \"%s\", error code=%d. %s", shown, (int)status, reason);
    return false;
}
