// source_font: opening and character lookup. The em square's vertical place is
// taken from the OS/2 typographic ascender and descender when they span exactly
// one em (the ideographic em box of CJK fonts); otherwise 4/5 of it lies above
// the baseline.
#include "source_font.h"

#include FT_TRUETYPE_TABLES_H
#include FT_BDF_H

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

// Maps several FreeType codes to one plain phrase; any code without a phrase keeps its number in
// hex, so it can still be looked up. source_open puts the quoted path in front.
static std::string freetype_problem(FT_Error code) {
    switch (code) {
    case FT_Err_Unknown_File_Format: return "not a font file that FreeType can read";
    case FT_Err_Invalid_File_Format:
    case FT_Err_Invalid_Table:
    case FT_Err_Invalid_Offset:
    case FT_Err_Invalid_Stream_Operation:
    case FT_Err_Invalid_Stream_Read:
    case FT_Err_Table_Missing: return "damaged or truncated font file";
    case FT_Err_Out_Of_Memory: return "out of memory";
    default: break;
    }
    char text[64];
    std::snprintf(text, sizeof text, "FreeType cannot load it (error 0x%02X)", static_cast<unsigned>(code));
    return text;
}

static bool is_gb_registry(const char* registry) {
    // Only the first six characters are compared, ignoring case, so a registry of "gb2312.1980"
    // passes too. The null test must come first.
    return registry && (strncasecmp(registry, "GB2312", 6) == 0);
}

// Picks the character map: Unicode first, else a GB 2312 map of either form.
static bool select_charmap(source_font& font) {
    FT_Face face = font.face;
    // A successful select also makes that map the active one in the face. source_glyph looks up
    // through the active map, so font.charmap must always name the same one.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
        font.charmap = MAP_UNICODE;
        return true;
    }
    if (FT_Select_Charmap(face, FT_ENCODING_PRC) == 0) {
        font.charmap = MAP_EUC_CN;
        return true;
    }
    const char* encoding = nullptr;
    const char* registry = nullptr;
    // No encoding tag identifies such a map, so the charset registry of the bitmap font decides,
    // and the first map is taken.
    if (FT_Get_BDF_Charset_ID(face, &encoding, &registry) == 0 && is_gb_registry(registry) &&
        face->num_charmaps > 0) {
        FT_Set_Charmap(face, face->charmaps[0]);
        font.charmap = MAP_GB_ROWCELL;
        return true;
    }
    return false;
}

static double em_top_of(FT_Face face) {
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const int em = face->units_per_EM;
    // FreeType sets version 0xFFFF when the font has no OS/2 table.
    if (os2 && os2->version != 0xFFFF && em > 0 && os2->sTypoAscender > 0) {
        const int span = os2->sTypoAscender - os2->sTypoDescender;
        // The test allows 1% either way in whole numbers: for an em of 1000, spans from 990 to
        // 1010 pass. Ascender 880 and descender -120 span 1000 and give 0.88.
        if (span * 100 >= em * 99 && span * 100 <= em * 101) return double(os2->sTypoAscender) / span;
    }
    return 0.8;
}

// The file starts like an sfnt font or collection: FreeType's refusal then means
// damage rather than a foreign format.
static bool sfnt_signature(const unsigned char* b) {
    static const unsigned char SIGNATURES[][4] = {
        {0x00, 0x01, 0x00, 0x00}, {'O', 'T', 'T', 'O'}, {'t', 't', 'c', 'f'}, {'t', 'r', 'u', 'e'}};
    for (const auto& sig : SIGNATURES)
        if (std::memcmp(b, sig, 4) == 0) return true;
    return false;
}

bool source_open(source_font& font, const std::string& path, int face_index, std::string& error) {
    FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe) {
        error = "cannot open \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    unsigned char start[4] = {0, 0, 0, 0};
    // A file shorter than four bytes counts as no sfnt.
    const bool sfnt = std::fread(start, 1, 4, probe) == 4 && sfnt_signature(start);
    std::fclose(probe);
    if (FT_Init_FreeType(&font.library) != 0) {
        error = "cannot start FreeType";
        return false;
    }
    FT_Face face = nullptr;
    // Face index -1 only asks how many faces the file holds, so a bad face_index gets a message of
    // its own. This temporary face is released before the real one is opened.
    FT_Error code = FT_New_Face(font.library, path.c_str(), -1, &face);
    if (code == FT_Err_Unknown_File_Format && sfnt) code = FT_Err_Invalid_File_Format;
    if (code != 0) {
        error = "\"" + path + "\": " + freetype_problem(code);
        source_close(font);
        return false;
    }
    const long faces = face->num_faces;
    FT_Done_Face(face);
    if (face_index < 0 || face_index >= faces) {
        error = "\"" + path + "\" has " + std::to_string(faces) + (faces == 1 ? " face" : " faces") +
                ": no face " + std::to_string(face_index);
        source_close(font);
        return false;
    }
    code = FT_New_Face(font.library, path.c_str(), face_index, &font.face);
    if (code != 0) {
        error = "\"" + path + "\": " + freetype_problem(code);
        source_close(font);
        return false;
    }
    if (!select_charmap(font)) {
        error = "\"" + path + "\" has no Unicode or GB 2312 character map";
        source_close(font);
        return false;
    }
    font.em_top = em_top_of(font.face);
    return true;
}

// The face goes first, because closing the library would free it as well. Null tests and resets
// let this run on a half-opened font, as source_open's error paths do, or twice.
void source_close(source_font& font) {
    if (font.face) FT_Done_Face(font.face);
    if (font.library) FT_Done_FreeType(font.library);
    font.face = nullptr;
    font.library = nullptr;
}

// Positions count 94 cells to a row, both numbered from 1. Index 94 is row 2, cell 1: code 0xA2A1
// in the EUC-CN map, 0x2221 in the row-cell map.
unsigned source_glyph(const source_font& font, int index, uint32_t unicode) {
    const int row = index / 94 + 1;
    const int cell = index % 94 + 1;
    switch (font.charmap) {
    case MAP_UNICODE: return unicode ? FT_Get_Char_Index(font.face, unicode) : 0;
    case MAP_EUC_CN:
        // The code comes from row and cell alone; unicode only tells whether the position holds a
        // character, so unassigned ones give 0 under every map.
        return unicode ? FT_Get_Char_Index(font.face, (row + 0xA0) * 256 + cell + 0xA0) : 0;
    case MAP_GB_ROWCELL:
        return unicode ? FT_Get_Char_Index(font.face, (row + 0x20) * 256 + cell + 0x20) : 0;
    }
    return 0;
}
