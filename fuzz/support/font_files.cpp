// font_files: every PK file read by the strict reader of the tests, its TFM
// file and Type 1 font by those of font_checks.
#include "font_files.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "font_checks.h"
#include "inproc.h"
#include "support/pk_reader.h"

// A length of `pixels` at ppp (16.16 pixels per point) as a fix_word of the design size ds.
static double pixels_to_design(int64_t pixels, uint32_t ppp, uint32_t ds)
{
    // Undoes three scalings: ppp carries 2^16, ds carries 2^20 and the result is wanted in units
    // of 2^-20, which makes 2^56 in all. With ppp 65536 (one pixel per point) and ds 10485760 (10
    // points), 5 pixels give 524288, half the design size.
    return std::ldexp(static_cast<double>(pixels), 56) / (static_cast<double>(ppp) * static_cast<double>(ds));
}

// The TFM heights (or depths) `got` against the bitmap's `want` (rounded, and
// negative ones 0): exact where the values are 15 or fewer, else in their range.
static std::string compare_sizes(const char* what, const std::vector<int64_t>& got, const std::vector<double>& want)
{
    // A TFM character has four bits for its height index and four for its depth index, and entry 0
    // is the zero size, so at most 15 nonzero values can be stored exactly. Zeros are therefore
    // left out of the count.
    std::set<int64_t> distinct;
    for (double w : want)
        if (std::llround(std::max(0.0, w)) != 0)
            distinct.insert(std::llround(std::max(0.0, w)));
    for (size_t i = 0; i < got.size(); i++) {
        int64_t w = std::llround(std::max(0.0, want[i]));
        // Up to 15 distinct values, a difference of one fix_word unit is allowed for rounding.
        // Beyond that values must have been merged: zero must stay zero, and another size need
        // only lie between the smallest and largest wanted. The set cannot be empty on that
        // branch, so begin() and rbegin() are valid.
        bool ok = distinct.size() <= 15 ? std::llabs(got[i] - w) <= 1
                                        : (w == 0 ? got[i] == 0 : got[i] >= *distinct.begin() && got[i] <= *distinct.rbegin());
        if (!ok)
            return std::string(what) + " " + std::to_string(got[i]) + " of character " + std::to_string(i) +
                   " for " + std::to_string(w);
    }
    return "";
}

std::string check_tfm_for(const std::vector<uint8_t>& tfm, const pk_file& pk)
{
    tfm_info t{};
    std::string fault = check_tfm(tfm, &t);
    if (!fault.empty())
        return fault;
    if (t.checksum != pk.cs || t.design_size != pk.ds)
        return "TFM checksum or design size differs from the PK file's";
    std::vector<int64_t> heights, depths;
    std::vector<double> want_heights, want_depths;
    std::set<int> codes;
    for (const pk_char& c : pk.chars) {
        codes.insert(c.cc);
        // The range test has to come before the subtraction below, as the tables are indexed from
        // bc.
        if (c.cc < t.bc || c.cc > t.ec)
            return "character " + std::to_string(c.cc) + " missing from the TFM file";
        size_t i = size_t(c.cc - t.bc);
        // A gap inside bc..ec passes the range test, but carries width -1 and is then held against
        // the PK width here.
        if (t.width[i] != int64_t(c.tfm))
            return "TFM width of character " + std::to_string(c.cc) + " is not the PK width";
        heights.push_back(t.height[i]);
        depths.push_back(t.depth[i]);
        want_heights.push_back(pixels_to_design(c.voff, pk.vppp, pk.ds));
        // The rows below the baseline: a bitmap 12 rows high with voff 10 has a depth of 2 pixels.
        // With voff 14 it ends above the baseline, and compare_sizes takes the -2 as 0.
        want_depths.push_back(pixels_to_design(int64_t(c.height) - c.voff, pk.vppp, pk.ds));
    }
    // The opposite direction to the loop above: with both passed, the TFM and PK files hold the
    // same set of codes.
    for (int c = t.bc; c <= t.ec; c++)
        if (t.width[size_t(c - t.bc)] >= 0 && !codes.count(c))
            return "TFM character " + std::to_string(c) + " not in the PK file";
    fault = compare_sizes("height", heights, want_heights);
    return fault.empty() ? compare_sizes("depth", depths, want_depths) : fault;
}

// Fills info for the caller too, which needs the FontName for the map file and for finding
// duplicates.
static std::string check_pfb_of(const std::string& path, const pk_file& pk, pfb_info& info)
{
    std::vector<uint8_t> pfb = read_file(path);
    std::string fault = check_pfb(pfb, &info);
    // FreeType's view is compared with what check_pfb put into info, so it is asked only once that
    // parse has succeeded.
    if (fault.empty())
        fault = check_pfb_freetype(pfb, info);
    if (!fault.empty())
        return fault;
    // Equal counts, together with the lookup of each PK code below, leave no room for an encoded
    // code that the PK file lacks.
    if (info.encoding.size() != pk.chars.size())
        return std::to_string(info.encoding.size()) + " encoded glyphs for " + std::to_string(pk.chars.size()) +
               " PK characters";
    for (const pk_char& c : pk.chars) {
        auto e = info.encoding.find(c.cc);
        if (e == info.encoding.end())
            return "code " + std::to_string(c.cc) + " not encoded";
        // The PK width is a fix_word, so dividing by 2^20 gives a fraction of the design size,
        // which units turns into glyph units. A width of 524288 at 1000 units is 500.
        double advance = c.tfm / 1048576.0 * info.units;
        // The advance is a whole number, so it may be half a unit off: for 333.33 units 333 passes
        // and 334 fails. The 1e-9 keeps an exact half from failing through floating-point error.
        // The at() calls lean on check_pfb's rule that every encoded name has a charstring.
        if (std::fabs(info.glyphs.at(e->second).advance - advance) > 0.5 + 1e-9)
            return e->second + ": advance " + std::to_string(info.glyphs.at(e->second).advance) + " for a width of " +
                   std::to_string(advance) + " units";
    }
    return "";
}

// The virtual font of a generated font taken by the typeface route: the PK
// file's checksum, design size, codes and widths; each character set in a
// local font that the PK directory holds as a sound TFM file (with the
// checksum the definition gives) having that character. The local fonts'
// names go to `locals`, each with the codes set in it.
static std::string check_vf_of(const std::string& pk_dir, const std::string& path, const pk_file& pk,
                               std::map<std::string, std::set<int64_t>>& locals)
{
    vf_info vf;
    std::string fault = check_vf(read_file(path), &vf);
    if (!fault.empty())
        return fault;
    if (vf.checksum != pk.cs || vf.design_size != pk.ds)
        return "the virtual font's checksum or design size differs from the PK file's";
    if (vf.chars.size() != pk.chars.size())
        return std::to_string(vf.chars.size()) + " virtual characters for " + std::to_string(pk.chars.size());
    for (const pk_char& c : pk.chars) {
        auto v = vf.chars.find(c.cc);
        if (v == vf.chars.end() || v->second.tfm != c.tfm)
            return "virtual character " + std::to_string(c.cc) + " missing or of another width";
    }
    // Kept by font number, because the characters' sets name their fonts that way in the second
    // loop.
    std::map<int64_t, tfm_info> tfms;
    for (const auto& f : vf.fonts) {
        const std::string tfm_path = pk_dir + "/" + f.second.name + ".tfm";
        if (!file_exists(tfm_path))
            return "local font " + f.second.name + " without its TFM file";
        fault = check_tfm(read_file(tfm_path), &tfms[f.first]);
        if (!fault.empty())
            return f.second.name + ".tfm: " + fault;
        // By TeX's convention a checksum of 0 in a font definition asks for no comparison.
        if (f.second.checksum != 0 && f.second.checksum != tfms[f.first].checksum)
            return "local font " + f.second.name + " with another checksum than its TFM file's";
        // The bare subscript enters the name with an empty set of codes, so a local font that is
        // defined but never set from still counts as one that needs a map line.
        locals[f.second.name];
    }
    for (const auto& v : vf.chars)
        for (const auto& set : v.second.sets) {
            // at() relies on check_vf accepting sets only in fonts that the virtual font defines;
            // the loop above has loaded a TFM for each of those.
            const tfm_info& t = tfms.at(set.first);
            if (set.second < t.bc || set.second > t.ec || t.width[size_t(set.second - t.bc)] < 0)
                return "virtual character " + std::to_string(v.first) + " sets a character that its font lacks";
            // Keyed by name rather than number, so codes from several virtual fonts that share a
            // local font gather in one set.
            locals[vf.fonts.at(set.first).name].insert(set.second);
        }
    return "";
}

std::string check_font_files(const std::string& pk_dir, const std::string& prefix,
                             const std::vector<std::string>& pk_files, bool type1, pfb_count pfbs)
{
    std::vector<std::string> expected_map;  // the lines of the generated fonts' own Type 1 fonts
    std::set<std::string> names_seen;
    std::map<std::string, std::set<int64_t>> locals;  // the virtual fonts' local fonts, with the codes they set
    for (const std::string& f : pk_files) {
        // Drops the three characters of ".pk"; the names of the other files are built on this
        // stem.
        std::string stem = f.substr(0, f.size() - 3);
        pk_file pk;
        std::string fault = pk_read_file(pk_dir + "/" + f, &pk);
        // From here on each step runs only while fault is empty, so the first fault is the one
        // reported and later steps can count on a PK file that was read.
        if (fault.empty())
            fault = file_exists(pk_dir + "/" + stem + ".tfm") ? check_tfm_for(read_file(pk_dir + "/" + stem + ".tfm"), pk)
                                                              : "no TFM file";
        std::string pfb = pk_dir + "/" + stem + ".pfb", vf = pk_dir + "/vf/" + stem + ".vf";
        bool has_pfb = file_exists(pfb), has_vf = file_exists(vf);
        if (fault.empty() && (has_pfb || has_vf) && !type1)
            fault = "a Type 1 or virtual font without -t";
        if (fault.empty() && has_pfb && has_vf)
            fault = "both a Type 1 font and a virtual font";
        // With PFB_NONE a font that is present is the fault, with PFB_EVERY one that is absent; a
        // virtual font counts the same as a Type 1 font. PFB_ANY accepts both.
        if (fault.empty() && (has_pfb || has_vf) != (pfbs == PFB_EVERY) && pfbs != PFB_ANY)
            fault = has_pfb || has_vf ? "a Type 1 or virtual font of bitmaps" : "no Type 1 font";
        if (fault.empty() && has_pfb) {
            pfb_info info;
            fault = check_pfb_of(pfb, pk, info);
            // insert() reports false for a name already present. The same set serves the local
            // fonts further down, so a FontName must be unique across both kinds.
            if (fault.empty() && !names_seen.insert(info.font_name).second)
                fault = "FontName " + info.font_name + " twice";
            expected_map.push_back(stem + " " + info.font_name + " <" + stem + ".pfb");
        }
        if (fault.empty() && has_vf)
            fault = check_vf_of(pk_dir, vf, pk, locals);
        if (!fault.empty())
            return f + ": " + fault;
    }
    std::string map_path = pk_dir + "/" + prefix + ".map";
    if (!type1)
        return file_exists(map_path) ? "a map file without -t" : "";
    // Without PK files no map file is demanded, and one that exists is not looked at.
    if (pk_files.empty())
        return "";
    if (!file_exists(map_path))
        return "no map file";
    std::vector<map_entry> entries;
    std::string fault = parse_map(read_file(map_path), &entries);
    if (!fault.empty())
        return fault;
    // The own fonts' lines in font order, then one for each local font of the
    // virtual fonts: a sound Type 1 font of that name beside the PK files.
    if (entries.size() != expected_map.size() + locals.size())
        return std::to_string(entries.size()) + " map lines for " + std::to_string(expected_map.size()) +
               " Type 1 fonts and " + std::to_string(locals.size()) + " local fonts";
    for (size_t i = 0; i < entries.size(); i++) {
        std::string line = entries[i].tfm + " " + entries[i].font_name + " <" + entries[i].file;
        // The own fonts come first and are compared by position, so their order matters. A font
        // that has only a virtual font adds no line of its own here, just those of its local
        // fonts.
        if (i < expected_map.size()) {
            if (line != expected_map[i])
                return "map line \"" + line + "\", not \"" + expected_map[i] + "\"";
            continue;
        }
        // Local fonts may come in any order. A second line for the same one would repeat its
        // FontName and fail below, so with the totals equal each local font has exactly one line.
        if (!locals.count(entries[i].tfm) || entries[i].file != entries[i].tfm + ".pfb")
            return "map line \"" + line + "\" for no local font";
        std::vector<uint8_t> bytes = read_file(pk_dir + "/" + entries[i].file);
        pfb_info info;
        fault = check_pfb(bytes, &info);
        if (fault.empty())
            fault = check_pfb_freetype(bytes, info);
        if (fault.empty() && info.font_name != entries[i].font_name)
            fault = "FontName " + info.font_name + " in the map as " + entries[i].font_name;
        if (fault.empty() && !names_seen.insert(info.font_name).second)
            fault = "FontName " + info.font_name + " twice";
        // Each code that a virtual font sets must be encoded in the Type 1 font too, as having it
        // in the TFM file alone would leave nothing to draw.
        for (int64_t code : locals[entries[i].tfm])
            if (fault.empty() && !info.encoding.count(int(code)))
                fault = "no glyph for code " + std::to_string(code) + ", which a virtual font sets";
        if (!fault.empty())
            return entries[i].file + ": " + fault;
    }
    return "";
}
