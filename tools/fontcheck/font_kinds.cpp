// font_kinds: where each kind of font file keeps the font's checksum.
//
//   pk   NAME.pk     preamble: pre, id 89, k, comment[k], ds[4], cs[4]
//   tfm  NAME.tfm    the first header word, after the twelve 2-byte lengths
//   vf   vf/NAME.vf  preamble: pre, id 202, k, comment[k], cs[4], ds[4]
//   pfb  NAME.pfb    the font name [...-]NAME-XXXXXXXX of its clear-text part
//   map  STEM.map    the PostScript name [...-]NAME-XXXXXXXX on the font's line
//
// The generated fonts of a DVI file have all of them (a virtual font in
// place of a Type 1 font when the typefaces have Type 1 fonts of their own);
// the fonts that a virtual font sets, parts of the typefaces' Type 1 fonts,
// have a TFM file, a Type 1 font and a map line. A kind whose file is absent
// says nothing, except the PK file of a generated font and the TFM file of a
// part. A new kind is one more row of the table.
#include "font_kinds.h"

#include "byte_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

static constexpr int PK_PRE = 247;
static constexpr int PK_ID = 89;
static constexpr int VF_ID = 202;
static constexpr size_t TFM_HEADER = 24;         // offset of the checksum in a TFM file
static constexpr size_t PFB_CLEAR_MAX = 65536;   // the font name is read within this
static constexpr size_t NAME_MAX_PREFIX = 5;     // molveran's -p allows at most 5 characters

typedef kind_result (*kind_reader)(const std::string& path, const std::string& file,
                                   const std::string& name);

struct font_kind {
    const char* folder;    // the file's folder within the directory ("" or "vf/")
    const char* suffix;    // the file name's ending, after the font name (or stem)
    bool by_stem;          // the file is named after the prefix (one per prefix), not the font
    unsigned roles;        // the roles (1 << font_role) whose fonts may have one
    unsigned required;     // the roles whose fonts all have one
    bool sets_fonts;       // the file defines the fonts that it sets (a virtual font)
    kind_reader read;      // its checksum, or why there is none
};

static constexpr unsigned GENERATED = 1u << ROLE_GENERATED;
static constexpr unsigned PART = 1u << ROLE_PART;

static kind_result found(const std::string& file, uint32_t checksum)
{
    return kind_result{KIND_FOUND, checksum, file, ""};
}

static kind_result unreadable(const std::string& file, const std::string& reason)
{
    return kind_result{KIND_UNREADABLE, 0, file, reason};
}

static kind_result absent(const std::string& file)
{
    return kind_result{KIND_ABSENT, 0, file, ""};
}

// Loads PATH, or says why not (an absent file is KIND_ABSENT).
static bool load(const std::string& path, const std::string& file, byte_file& data, kind_result& result)
{
    std::string error;
    if (load_file(path, data, &error))
        return true;
    result = errno == ENOENT ? absent(file) : unreadable(file, error);
    return false;
}

// The preamble of a PK or VF file: pre, ID, k, comment[k], then the two
// words of which the checksum is word CHECKSUM_WORD (0 or 1).
static kind_result read_preamble(const std::string& path, const std::string& file, int id,
                                 int checksum_word)
{
    byte_file data;
    kind_result result;
    if (!load(path, file, data, result))
        return result;
    if (read_be(data, 1) != PK_PRE || read_be(data, 1) != static_cast<uint32_t>(id))
        return unreadable(file, "no preamble");
    uint32_t comment = read_be(data, 1);                // k: comment length
    seek_to(data, data.pos + comment);                  // comment
    uint32_t words[2];
    words[0] = read_be(data, 4);
    words[1] = read_be(data, 4);
    if (data.overrun)
        return unreadable(file, "truncated preamble");
    return found(file, words[checksum_word]);
}

static kind_result read_pk(const std::string& path, const std::string& file, const std::string&)
{
    return read_preamble(path, file, PK_ID, 1);        // ds[4], cs[4]
}

static kind_result read_vf(const std::string& path, const std::string& file, const std::string&)
{
    return read_preamble(path, file, VF_ID, 0);        // cs[4], ds[4]
}

static kind_result read_tfm(const std::string& path, const std::string& file, const std::string&)
{
    byte_file data;
    kind_result result;
    if (!load(path, file, data, result))
        return result;
    read_be(data, 2);                                   // lf: file length in words
    uint32_t header = read_be(data, 2);                 // lh: header length in words
    seek_to(data, TFM_HEADER);
    uint32_t checksum = read_be(data, 4);               // header[0]: checksum
    if (data.overrun || header < 1)
        return unreadable(file, "no TFM header");
    return found(file, checksum);
}

// The checksum in a PostScript name TEXT that is NAME-XXXXXXXX or ends in
// -NAME-XXXXXXXX (a part of a typeface's font: its own name in front);
// false for any other name.
static bool checksum_in_name(const std::string& text, const std::string& name, uint32_t* checksum)
{
    std::string tail = name + "-";
    if (text.size() < tail.size() + 8)
        return false;
    size_t at = text.size() - tail.size() - 8;
    if (text.compare(at, tail.size(), tail) != 0 || (at > 0 && text[at - 1] != '-'))
        return false;
    std::string digits = text.substr(at + tail.size());
    if (digits.find_first_not_of("0123456789ABCDEF") != std::string::npos)
        return false;
    *checksum = static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
    return true;
}

// The word after KEY in TEXT, up to white space.
static std::string word_after(const std::string& text, size_t at)
{
    size_t end = text.find_first_of(" \t\r\n", at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

static kind_result read_pfb(const std::string& path, const std::string& file, const std::string& name)
{
    byte_file data;
    kind_result result;
    if (!load(path, file, data, result))
        return result;
    size_t n = data.bytes.size() < PFB_CLEAR_MAX ? data.bytes.size() : PFB_CLEAR_MAX;
    std::string text(data.bytes.begin(), data.bytes.begin() + static_cast<long>(n));
    const std::string key = "/FontName /";
    size_t at = text.find(key);
    if (at == std::string::npos)
        return unreadable(file, "no /FontName");
    std::string font_name = word_after(text, at + key.size());
    uint32_t checksum;
    if (!checksum_in_name(font_name, name, &checksum))
        return unreadable(file, "font name " + font_name + " does not end in " + name + "-<checksum>");
    return found(file, checksum);
}

static kind_result read_map(const std::string& path, const std::string& file, const std::string& name)
{
    byte_file data;
    kind_result result;
    if (!load(path, file, data, result))
        return result;
    std::string text(data.bytes.begin(), data.bytes.end());
    size_t line = 0;
    while (line < text.size()) {
        size_t end = text.find('\n', line);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(line, name.size() + 1, name + " ") == 0) {
            std::string ps_name = word_after(text, line + name.size() + 1);
            uint32_t checksum;
            if (!checksum_in_name(ps_name, name, &checksum))
                return unreadable(file, "its line for " + name + " names " + ps_name);
            return found(file, checksum);
        }
        line = end + 1;
    }
    return absent(file);                                // a font that stays PK only
}

static const font_kind kinds[] = {
    {"", ".pk", false, GENERATED, GENERATED, false, read_pk},
    {"", ".tfm", false, GENERATED | PART, PART, false, read_tfm},
    {"vf/", ".vf", false, GENERATED, 0, true, read_vf},
    {"", ".pfb", false, GENERATED | PART, 0, false, read_pfb},
    {"", ".map", true, GENERATED | PART, 0, false, read_map},
};

int font_kind_count()
{
    return static_cast<int>(sizeof kinds / sizeof kinds[0]);
}

bool font_kind_applies(int kind, font_role role)
{
    return (kinds[kind].roles >> role & 1) != 0;
}

bool font_kind_required(int kind, font_role role)
{
    return (kinds[kind].required >> role & 1) != 0;
}

bool font_kind_sets_fonts(int kind)
{
    return kinds[kind].sets_fonts;
}

std::string font_kind_file(int kind, const std::string& name, const std::string& stem)
{
    const font_kind& k = kinds[kind];
    return k.folder + (k.by_stem ? stem : name) + k.suffix;
}

kind_result font_kind_read(int kind, const std::string& dir, const std::string& name,
                           const std::string& stem)
{
    std::string file = font_kind_file(kind, name, stem);
    return kinds[kind].read(dir + "/" + file, file, name);
}

std::string generated_stem(const std::string& name, bool* matches)
{
    size_t n = name.size();
    *matches = n >= 3 && n <= NAME_MAX_PREFIX + 3 && name.find('/') == std::string::npos &&
               std::strspn(name.c_str() + n - 3, "0123456789") == 3;
    return *matches ? name.substr(0, n - 3) : "";
}

bool font_kind_file_stem(const std::string& file, std::string* stem)
{
    for (const font_kind& k : kinds) {
        size_t n = std::strlen(k.suffix);
        if (file.size() <= n || file.compare(file.size() - n, n, k.suffix) != 0)
            continue;
        std::string base = file.substr(0, file.size() - n);
        bool matches = base.size() <= NAME_MAX_PREFIX;
        *stem = k.by_stem ? base : generated_stem(base, &matches);
        if (matches)
            return true;
    }
    return false;
}
