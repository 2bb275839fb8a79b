// output_checks: judges of the output DVI and PK files, on top of the strict
// readers of the tests (tests/support).
#include "output_checks.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include "support/dvi_builder.h"
#include "support/pk_reader.h"

// Judges finished DVI and PK files from the lists that dvi_parse and pk_read_file build. The two
// check functions return the first fault as text, while the other functions collect names,
// checksums and character codes for a harness to compare with each other. Those collectors do not
// report a parse fault, so a caller needs the matching check first. In the whole-run harness the
// names from generated_fonts go on to codes_used, whose sets are then held against pk_codes.
static bool starts_without_case(const std::string& text, const char* start)
{
    return strncasecmp(text.c_str(), start, strlen(start)) == 0;
}

std::string check_output_dvi(const std::vector<uint8_t>& dvi)
{
    std::vector<dvi_command> commands;
    std::string fault = dvi_parse(dvi, &commands);
    if (!fault.empty())
        return fault;
    if (commands.empty() || commands[0].name != "pre")
        return "no preamble";
    int64_t last = -1;
    bool done = false;
    for (const dvi_command& c : commands) {
        std::string at = " at " + std::to_string(c.offset);
        if (c.name == "bop" || c.name == "post") {
            if (c.values[c.name == "bop" ? 10 : 0] != last)
                return c.name + " points at " + std::to_string(c.values[c.name == "bop" ? 10 : 0]) +
                       ", not " + std::to_string(last) + at;
            last = static_cast<int64_t>(c.offset);
        } else if (c.name == "post_post") {
            if (c.values[0] != last)
                return "post_post points at " + std::to_string(c.values[0]) + at;
            done = true;
        } else if (c.name == "trailer") {
            if (c.values[0] < 4 || c.values[0] > 7)
                return std::to_string(c.values[0]) + " trailer bytes";
        } else if (c.name.compare(0, 7, "fnt_def") == 0) {
            const bool plane_font = c.text.size() >= 7 && starts_without_case(c.text, "ccu") &&
                                    (c.text[3] == '0' || c.text[3] == '2' || c.text[3] == '3') &&
                                    starts_without_case(c.text.substr(4), "fnt");
            if (starts_without_case(c.text, "ccfnt") || plane_font || strcasecmp(c.text.c_str(), "ccdummy") == 0)
                return "definition of " + c.text + at;
        } else if (c.name.compare(0, 3, "xxx") == 0) {
            if (starts_without_case(c.text, "ziti="))
                return "special " + c.text + at;
        }
    }
    if (!done)
        return "no post_post";
    if (dvi.size() % 4 != 0)
        return "length " + std::to_string(dvi.size());
    return "";
}

std::vector<std::string> generated_fonts(const std::vector<uint8_t>& dvi, const std::string& prefix,
                                         std::map<std::string, uint32_t>* checksums)
{
    std::vector<dvi_command> commands;
    dvi_parse(dvi, &commands);
    std::set<std::string> names;
    for (const dvi_command& c : commands) {
        const std::string& n = c.text;
        // values[1] is the checksum. The exact length is tested before the prefix, so with "tmp"
        // only names of six characters such as "tmp007" get as far as the digit test.
        if (c.name.compare(0, 7, "fnt_def") != 0 || c.values[1] == 0 || n.size() != prefix.size() + 3 ||
            n.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (std::all_of(n.begin() + static_cast<long>(prefix.size()), n.end(),
                        [](char ch) { return isdigit(static_cast<unsigned char>(ch)) != 0; })) {
            names.insert(n);
            // A repeated definition overwrites the checksum, while the set keeps the name once.
            if (checksums != nullptr)
                (*checksums)[n] = static_cast<uint32_t>(c.values[1]);
        }
    }
    return std::vector<std::string>(names.begin(), names.end());
}

std::map<std::string, std::set<int64_t>> codes_used(const std::vector<uint8_t>& dvi,
                                                    const std::vector<std::string>& names)
{
    std::vector<dvi_command> commands;
    dvi_parse(dvi, &commands);
    std::map<int64_t, std::string> defined;
    std::map<std::string, std::set<int64_t>> used;
    // Gives every requested name an entry, so a font that sets nothing yields an empty set instead
    // of being absent.
    for (const std::string& n : names)
        used[n];
    // False until a page selects a font; characters before that are not counted, even if an
    // earlier page had one selected.
    bool selected = false;
    int64_t font = 0;
    for (const dvi_command& c : commands) {
        const std::string& n = c.name;
        if (n.compare(0, 7, "fnt_def") == 0) {
            // emplace keeps the first definition of a number, so a later one, such as the repeat
            // in the postamble, changes nothing.
            defined.emplace(c.values[0], c.text);
        } else if (n == "bop") {
            selected = false;
        } else if (n == "fnt_num" || (n.compare(0, 3, "fnt") == 0 && n.size() == 4)) {
            // The length test on the name admits the four-character forms such as fnt1 and keeps
            // longer names out.
            selected = true;
            font = c.values[0];
        } else if (selected && (n == "set_char" || n.compare(0, 3, "put") == 0 ||
                                (n.compare(0, 3, "set") == 0 && n.size() == 4))) {
            auto d = defined.find(font);
            // Characters in an undefined font number, or in a font the caller did not ask for, are
            // skipped.
            if (d != defined.end() && used.count(d->second) != 0)
                used[d->second].insert(c.values[0]);
        }
    }
    return used;
}

std::vector<int> pk_codes(const std::string& path)
{
    pk_file pk;
    std::vector<int> codes;
    // A parse fault is dropped here; the caller sees only an empty list.
    if (pk_read_file(path, &pk).empty())
        for (const pk_char& c : pk.chars)
            codes.push_back(c.cc);
    return codes;
}

std::string check_pk_file(const std::string& path)
{
    pk_file pk;
    std::string fault = pk_read_file(path, &pk);
    if (!fault.empty())
        return fault;
    if (pk.chars.empty() || pk.chars.size() > 128)
        return std::to_string(pk.chars.size()) + " characters";
    // Codes must equal positions: with codes 0, 1, 3 the fault is that character 2 has the code 3.
    // This also rules out duplicates.
    for (size_t i = 0; i < pk.chars.size(); i++)
        if (pk.chars[i].cc != static_cast<int>(i))
            return "character " + std::to_string(i) + " has the code " + std::to_string(pk.chars[i].cc);
    return "";
}
