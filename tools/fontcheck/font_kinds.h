// font_kinds: the kinds of file that molveran writes for a generated font,
// each with the checksum that it carries, in one table.
#pragma once
#include <cstdint>
#include <string>

enum kind_status {
    KIND_FOUND,       // the file is there and names a checksum
    KIND_ABSENT,      // there is no such file (or the font is not listed in it)
    KIND_UNREADABLE,  // the file is there but damaged; the reason in the result
};

struct kind_result {
    kind_status status;  // what was found
    uint32_t checksum;   // the checksum, for KIND_FOUND
    std::string file;    // the file's name within the directory
    std::string reason;  // for KIND_UNREADABLE
};

// The number of kinds in the table.
int font_kind_count();
// The two roles of a font that has files in the directory.
enum font_role {
    ROLE_GENERATED,  // a generated font of the DVI file (PK, TFM, VF or Type 1 font, map line)
    ROLE_PART,       // a font that a generated font's virtual font sets (TFM, Type 1 font, map line)
};

// True when KIND is one of the files of a font in ROLE.
bool font_kind_applies(int kind, font_role role);
// True for the kinds that every font in ROLE has (PK file, TFM file).
bool font_kind_required(int kind, font_role role);
// True for the kind whose file names the fonts that it sets (the virtual font).
bool font_kind_sets_fonts(int kind);
// The stem of a generated font that FILE, a file of any kind in the table,
// belongs to; false when it is none of them.
bool font_kind_file_stem(const std::string& file, std::string* stem);
// The name of the file of KIND for the font NAME (prefix STEM) within its
// directory.
std::string font_kind_file(int kind, const std::string& name, const std::string& stem);
// What the file of KIND says about the font NAME (prefix STEM) in the
// directory DIR.
kind_result font_kind_read(int kind, const std::string& dir, const std::string& name,
                           const std::string& stem);
// The stem of a generated font's name (NAME without its three digits), or
// "" when NAME is not a prefix of at most 5 characters and three digits.
std::string generated_stem(const std::string& name, bool* matches);
