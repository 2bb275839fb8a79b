// output_checks: properties of the files that a successful run writes, shared
// by the harnesses of the DVI passes and of the whole run.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// An output DVI file as the rewriting makes it: it parses from its preamble to
// post_post and the trailer; every bop's p and post's p point at the bop or
// post written before it (-1 for the first), post_post's q at the last of
// them (the post, in a file that has one);
// no placeholder font (ccfnt..., ccu0fnt...) or ccdummy is defined and no special begins
// with ZiTi=. Returns "" or the first fault.
std::string check_output_dvi(const std::vector<uint8_t>& dvi);
// The names of the fonts defined in an output DVI file whose checksum is not 0
// and whose name is `prefix` and three digits (the generated fonts), each once,
// sorted; their checksums (of the last definition) go to `checksums` if given.
std::vector<std::string> generated_fonts(const std::vector<uint8_t>& dvi, const std::string& prefix,
                                         std::map<std::string, uint32_t>* checksums = nullptr);
// For every font named in `names`, the character codes that an output DVI
// file sets or puts in it (the font selected since the page began).
std::map<std::string, std::set<int64_t>> codes_used(const std::vector<uint8_t>& dvi,
                                                    const std::vector<std::string>& names);
// The codes of the characters of a PK file, in file order ({} when it does not parse).
std::vector<int> pk_codes(const std::string& path);
// A PK file as the PK writer makes it: it parses, and holds 1 to 128 characters
// with the codes 0, 1, 2, ... in order. Returns "" or the first fault.
std::string check_pk_file(const std::string& path);
