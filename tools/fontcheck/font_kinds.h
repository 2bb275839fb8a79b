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
// True for the kinds that every generated font has (the PK file).
bool font_kind_required(int kind);
// The stem of a generated font that FILE, a file of any kind in the table,
// belongs to; false when it is none of them.
bool font_kind_file_stem(const std::string& file, std::string* stem);
// What the file of KIND says about the generated font NAME (prefix STEM)
// in the directory DIR.
kind_result font_kind_read(int kind, const std::string& dir, const std::string& name,
                           const std::string& stem);
// The stem of a generated font's name (NAME without its three digits), or
// "" when NAME is not a prefix of at most 5 characters and three digits.
std::string generated_stem(const std::string& name, bool* matches);
