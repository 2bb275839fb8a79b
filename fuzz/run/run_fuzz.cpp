// run_fuzz: the whole run (both DVI passes and the PK generation) on a fuzzed
// DVI file, with the small glyph font set of tests/fuzz/fontset.
//
// Input: one control byte, then the DVI file.
//   bits 0-1  -r72, -r150, -r300, -r100x200
//   bit 2     messages on (no -q)
//   bit 3     -b
//   bit 4     -pab (else the default prefix tmp)
//   bit 5     a glyph font in.pz beside the input (kind 0 then takes it)
//   bit 6     -t: Type 1 fonts and the map file
//   bit 7     -j2 (else the default number of threads)
// The font set serves typeface '@' (kinds 0, 1: rows 16-19, and rows 1-2 of
// the code table), A (kinds 2, 3: rows 16-19 and 56), B (kinds 4, 5: a bitmap
// font of row 16, cells 1-32, and row 56 at factor 0.6), D (kinds 8, 9: rows
// 16-19 at factor 1.5, row 56) and F (kind 12: row 16, cells 1-16, of a real
// font); typeface C names a missing file and the other kinds have no entry. After status 0 the output DVI must be sound
// (check_output_dvi) and every generated font it defines must have a sound PK
// file; after status 1 no output DVI may be left, and every PK file left in the
// PK directory must be complete. After status 0 the TFM files, the Type 1
// fonts and the map file beside the PK files must be sound and agree with them
// (check_font_files).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "font_files.h"
#include "inproc.h"
#include "output_checks.h"
#include "pictures.h"
#include "support/pk_reader.h"

static const char* const resolutions[] = {"-r72", "-r150", "-r300", "-r100x200"};

static bool ends_with(const std::string& s, const char* tail)
{
    std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

static bool set_up()
{
    make_pictures(scratch_dir());
    return setenv("CCPKPATH", (scratch_dir() + "pk/dpi$d").c_str(), 1) == 0 &&
           setenv("CCHZPATH", MOLVERAN_FUZZ_FONTSET, 1) == 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || names_system_files(data, size))
        return 0;
    static const bool ready = set_up();
    (void)ready;
    const std::string in = scratch_dir() + "in.dvi", out = scratch_dir() + "out.dvi";
    const std::string pk_dir = scratch_dir() + "pk/dpi888";
    write_file(in, data + 1, size - 1);
    remove_tree(out);
    remove_tree(scratch_dir() + "pk");
    uint8_t control = data[0];
    remove_tree(scratch_dir() + "in.pz");
    if (control & 32) {
        static const std::vector<uint8_t> font = read_file(std::string(MOLVERAN_FUZZ_FONTSET) + "/l1.pz");
        write_file(scratch_dir() + "in.pz", font.data(), font.size());
    }
    std::string prefix = control & 16 ? "ab" : "tmp";
    std::vector<std::string> args = {"-y", resolutions[control & 3]};
    if (!(control & 4))
        args.push_back("-q");
    if (control & 8)
        args.push_back("-b");
    if (control & 16)
        args.push_back("-pab");
    if (control & 64)
        args.push_back("-t");
    if (control & 128)
        args.push_back("-j2");
    args.push_back("in.dvi");
    args.push_back("out.dvi");
    int status = run_molveran(args);
    FUZZ_CHECK(status == 0 || status == 1, "status " + std::to_string(status));
    // Every PK file left is complete, whatever the status; beside the PK files
    // there are only their TFM files and Type 1 fonts, the map file and the
    // typefaces' fonts of the virtual fonts (<prefix>fQsNN.tfm and .pfb), and
    // no temporary file is left.
    std::vector<std::string> pk_files, tfm_stems;
    for (const std::string& f : list_files(pk_dir)) {
        bool pk = ends_with(f, ".pk"), tfm = ends_with(f, ".tfm");
        bool type1 = (control & 64) && (ends_with(f, ".pfb") || f == prefix + ".map" ||
                                        (tfm && f.compare(0, prefix.size() + 1, prefix + "f") == 0));
        FUZZ_CHECK(pk || tfm || type1, f + " left in the PK directory");
        if (type1)
            continue;
        if (pk)
            pk_files.push_back(f);
        else
            tfm_stems.push_back(f.substr(0, f.size() - 4));
    }
    for (const std::string& stem : tfm_stems)
        FUZZ_CHECK(std::binary_search(pk_files.begin(), pk_files.end(), stem + ".pk"),
                   stem + ".tfm without its PK file");
    for (const std::string& f : pk_files) {
        std::string fault = check_pk_file(pk_dir + "/" + f);
        FUZZ_CHECK(fault.empty(), f + ": " + fault);
    }
    if (status == 0) {
        std::string fault = check_font_files(pk_dir, prefix, pk_files, control & 64, PFB_ANY);
        FUZZ_CHECK(fault.empty(), fault);
    }
    // An output DVI file is left only when it is complete: after every
    // successful run, and after a failure of the PK generation.
    if (status == 1 && !file_exists(out))
        return 0;
    FUZZ_CHECK(file_exists(out), "no output file after a successful run");
    std::vector<uint8_t> dvi = read_file(out);
    std::string fault = check_output_dvi(dvi);
    FUZZ_CHECK(fault.empty(), fault);
    // After success its generated fonts are the PK files; after a failure the
    // PK files are some of them.
    // (A font of the input may carry such a name too; those names are left out.)
    std::map<std::string, uint32_t> checksums;
    std::vector<std::string> fonts = generated_fonts(dvi, prefix, &checksums);
    auto in_input = [&](const std::string& name) {
        return std::search(data, data + size, name.begin(), name.end()) != data + size;
    };
    fonts.erase(std::remove_if(fonts.begin(), fonts.end(), in_input), fonts.end());
    for (std::string& f : fonts)
        f += ".pk";
    pk_files.erase(std::remove_if(pk_files.begin(), pk_files.end(),
                                  [&](const std::string& f) { return in_input(f.substr(0, f.size() - 3)); }),
                   pk_files.end());
    tfm_stems.erase(std::remove_if(tfm_stems.begin(), tfm_stems.end(), in_input), tfm_stems.end());
    if (status == 0) {
        for (const std::string& f : pk_files)
            FUZZ_CHECK(std::binary_search(tfm_stems.begin(), tfm_stems.end(), f.substr(0, f.size() - 3)),
                       f + " without its TFM file");
        FUZZ_CHECK(fonts == pk_files, std::to_string(fonts.size()) + " generated fonts, " +
                                          std::to_string(pk_files.size()) + " PK files");
        // The DVI file sets every character of each generated font (it may set
        // more in that number: a font that the input selects without defining
        // it keeps its number, which a generated font may also take), and only
        // the last font holds fewer than 128.
        std::vector<std::string> names;
        for (const std::string& f : fonts)
            names.push_back(f.substr(0, f.size() - 3));
        std::map<std::string, std::set<int64_t>> used = codes_used(dvi, names);
        for (size_t i = 0; i < names.size(); i++) {
            std::vector<int> codes = pk_codes(pk_dir + "/" + fonts[i]);
            std::set<int64_t> held(codes.begin(), codes.end());
            FUZZ_CHECK(std::includes(used[names[i]].begin(), used[names[i]].end(), held.begin(), held.end()),
                       names[i] + ": " + std::to_string(held.size()) + " characters, " +
                           std::to_string(used[names[i]].size()) + " set");
            FUZZ_CHECK(codes.size() == 128 || i + 1 == names.size(), names[i] + " is not full");
            pk_file pk;
            FUZZ_CHECK(pk_read_file(pk_dir + "/" + fonts[i], &pk).empty() && pk.cs == checksums[names[i]],
                       names[i] + ": the PK checksum is not the one the DVI file defines");
        }
    } else {
        for (const std::string& f : pk_files)
            FUZZ_CHECK(std::binary_search(fonts.begin(), fonts.end(), f), f + " is not a generated font");
    }
    return 0;
}
