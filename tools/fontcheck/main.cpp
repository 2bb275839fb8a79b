// molveran-fontcheck: checks that the generated fonts that a DVI file
// defines are the ones in a font directory, before a driver uses them.
//
//   molveran-fontcheck FILE.dvi DIR
//
// A font is generated when its name is a prefix and three digits and DIR
// holds a font file (or map file) of that prefix. Each of its files in DIR
// (PK, TFM, virtual font in DIR/vf, Type 1 font, map line) must carry the
// checksum of the DVI file's fnt_def, and a PK file must be there; each font
// that its virtual font sets must have a TFM file in DIR, and its TFM file,
// Type 1 font and map line must carry the checksum of the virtual font's
// fnt_def. One line on standard error for each font that
// fails. Exit status 0 when all match, 1 when one does not, 2 for a wrong
// command line or a DVI file or directory that cannot be read.
#include "dvi_fonts.h"
#include "font_kinds.h"

#include <cstdio>
#include <dirent.h>
#include <set>
#include <string>
#include <vector>

static constexpr int STATUS_MATCH = 0;
static constexpr int STATUS_MISMATCH = 1;
static constexpr int STATUS_TROUBLE = 2;

// The prefixes of the generated fonts that have files in DIR.
static bool font_stems(const std::string& dir, std::set<std::string>& stems)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return false;
    while (struct dirent* entry = readdir(d)) {
        std::string stem;
        if (font_kind_file_stem(entry->d_name, &stem))
            stems.insert(stem);
    }
    closedir(d);
    return true;
}

// The files of FONT (in ROLE) in DIR that do not carry its checksum, as
// "FILE has XXXXXXXX" phrases joined by ", "; "" when all do. The files of
// the kinds that name the fonts they set (virtual fonts) go to *SETTERS.
static std::string mismatches(const dvi_font& font, const std::string& dir, const std::string& stem,
                              font_role role, std::vector<std::string>* setters)
{
    std::string found;
    for (int kind = 0; kind < font_kind_count(); kind++) {
        if (!font_kind_applies(kind, role))
            continue;
        kind_result r = font_kind_read(kind, dir, font.name, stem);
        char phrase[512];
        phrase[0] = 0;
        if (r.status == KIND_ABSENT && font_kind_required(kind, role))
            std::snprintf(phrase, sizeof phrase, "there is no %s", r.file.c_str());
        else if (r.status == KIND_UNREADABLE)
            std::snprintf(phrase, sizeof phrase, "%s is damaged (%s)", r.file.c_str(), r.reason.c_str());
        else if (r.status == KIND_FOUND && r.checksum != font.checksum)
            std::snprintf(phrase, sizeof phrase, "%s has %08X", r.file.c_str(), (unsigned)r.checksum);
        else if (r.status == KIND_FOUND && font_kind_sets_fonts(kind))
            setters->push_back(r.file);
        if (phrase[0])
            found += (found.empty() ? "" : ", ") + std::string(phrase);
    }
    return found;
}

// Checks FONT of the file FROM (the DVI file or a virtual font) in ROLE, and
// the fonts that its virtual font sets; one line for each font that fails.
static bool check_font(const dvi_font& font, const std::string& from, const std::string& dir,
                       const std::string& stem, font_role role)
{
    std::vector<std::string> setters;
    std::string bad = mismatches(font, dir, stem, role, &setters);
    bool good = bad.empty();
    if (!good)
        std::fprintf(stderr, "font %s of %s (checksum %08X) is not the one in %s: %s\n", font.name.c_str(),
                     from.c_str(), (unsigned)font.checksum, dir.c_str(), bad.c_str());
    for (const std::string& file : setters) {
        std::vector<dvi_font> parts;
        std::string error;
        if (!read_vf_fonts(dir + "/" + file, parts, &error)) {
            std::fprintf(stderr, "font %s of %s: %s in %s is damaged (%s)\n", font.name.c_str(), from.c_str(),
                         file.c_str(), dir.c_str(), error.c_str());
            good = false;
            continue;
        }
        for (const dvi_font& part : parts)
            good = check_font(part, file, dir, stem, ROLE_PART) && good;
    }
    return good;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: molveran-fontcheck FILE.dvi DIR\n");
        return STATUS_TROUBLE;
    }
    std::string dvi = argv[1], dir = argv[2];
    std::vector<dvi_font> fonts;
    std::string error;
    if (!read_dvi_fonts(dvi, fonts, &error)) {
        std::fprintf(stderr, "molveran-fontcheck: %s: %s\n", dvi.c_str(), error.c_str());
        return STATUS_TROUBLE;
    }
    std::set<std::string> stems;
    if (!font_stems(dir, stems)) {
        std::fprintf(stderr, "molveran-fontcheck: cannot read the directory %s\n", dir.c_str());
        return STATUS_TROUBLE;
    }
    int status = STATUS_MATCH;
    std::set<std::string> seen;
    for (const dvi_font& font : fonts) {
        bool matches;
        std::string stem = generated_stem(font.name, &matches);
        if (!matches || !stems.count(stem) || !seen.insert(font.name).second)
            continue;
        if (!check_font(font, dvi, dir, stem, ROLE_GENERATED))
            status = STATUS_MISMATCH;
    }
    return status;
}
