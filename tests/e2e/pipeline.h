// pipeline: the steps of a whole run, from a TeX source to printed pages, and
// the judges that check each step's files.
//
//   typeset          plain TeX with tex/molveran.tex         -> in.dvi
//   make_font_set    pzmake, one .pz per catalogue entry      -> fonts/, ccfonts.def
//   run_molveran     molveran -y -r<dpi> in.dvi out.dvi       -> out.dvi, pk/dpi888/*.pk
//   check_whole_run  dvitype, pktype, dvipng and dvips on the result
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dvitype_trace.h"
#include "e2e_support.h"
#include "support/pk_reader.h"

// One glyph font file built with pzmake and named by the catalogue.
struct glyph_font {
    std::string file;     // name in the glyph font directory, e.g. "ming.pz"
    std::string source;   // TrueType source
    int version;          // .pz version 0..3
    std::string rows;     // pzmake range, e.g. "16-17" or "all"
    bool type1 = false;   // with its Type 1 font beside it (pzmake -T)
};

// Catalogue line k + 1: the file of kind k and its size factor.
struct catalogue_line {
    std::string file;
    double factor;
};

// A GB 2312 character as it stands in a GB 2312 (EUC-CN) TeX source.
std::string gb(int row, int cell);
// `cells` characters of GB 2312 row `row`, from cell `first` on.
std::string row_text(int row, int first, int cells);

// Runs plain TeX on `body` (with \input molveran before it and \bye after it)
// in `dir` (UTF-8 or EUC-CN); "" on success, else TeX's complaint.
std::string typeset(const std::string& dir, const std::string& name, const std::string& body);

// Builds the fonts into `font_dir` and writes its ccfonts.def; "" or the failure.
std::string make_font_set(const std::string& font_dir, const std::vector<glyph_font>& fonts,
                          const std::vector<catalogue_line>& catalogue);

// molveran with CCHZPATH=font_dir and CCPKPATH=<pk_root>/dpi$d, run in `dir`.
run_result run_molveran(const std::string& dir, const std::vector<std::string>& args,
                        const std::string& font_dir, const std::string& pk_root);

// True when strace runs here with fault injection (installed, and tracing allowed).
bool strace_injects();
// run_molveran under strace -f with `trace` (e.g. {"-o", "/dev/null", "-e",
// "inject=unlink:signal=TERM:when=1"});
// meanwhile as for run_program, with the process id of strace.
run_result run_molveran_traced(const std::vector<std::string>& trace, const std::string& dir,
                               const std::vector<std::string>& args, const std::string& font_dir,
                               const std::string& pk_root, const std::function<void(pid_t)>& meanwhile = {});
// Waits until strace's output file `trace_file` reports the group stop of a
// process (SIGSTOP injected); its process id, -1 when none within 60 seconds.
pid_t wait_for_stop(const std::string& trace_file);

// dvitype -dpi=<dpi> of a DVI file with TFMFONTS=<tfm_dirs>; "" or the failure.
std::string trace_dvi(const std::string& dvi, const std::string& tfm_dirs, int dpi, dvi_trace* out);

// A Chinese character of the input as molveran must collect it: its pair's
// position (that of the first code) and its record (kind, index, font).
struct chinese_char {
    int page;
    int64_t h, v;
    int font;    // input font number of the placeholder font
    int kind;    // catalogue entry; for a font of a Unicode plane 64 + 3 typeface + plane slot
    int index;   // (row - 1) * 94 + cell - 1; for a plane's font the code point's low 16 bits
};
// The characters of placeholder fonts in an input trace, paired, with the
// typeface that ZiTi= specials and ccdummy characters select.
std::vector<chinese_char> chinese_chars(const dvi_trace& in);

// Everything a judged run leaves for further checks.
struct judged_run {
    dvi_trace in;                          // input DVI
    dvi_trace out;                         // output DVI, read with TFMs made from the PK files
    std::vector<chinese_char> chars;       // the input's Chinese characters, in order
    std::vector<chinese_char> records;     // distinct records in the order of the generated fonts
    std::vector<pk_file> pk;               // tmp000.pk, tmp001.pk, ...
};

// Paths of a run: the work directory holds in.dvi, out.dvi and pk/dpi888/.
struct run_paths {
    std::string dir;
    std::string tex_dir;   // the repository's tex/, for the placeholder TFMs
    int dpi;
};

// Judges a finished run with GoogleTest assertions:
//  - dvitype reads in.dvi and out.dvi without complaint (with the TFM files
//    that molveran wrote beside the PK files, which tftopl must accept with the
//    PK files' widths, checksums and the bitmaps' heights and depths);
//  - out.dvi sets one character of a generated font where the input set each
//    pair, in the order of the sorted records, 128 per font, and keeps the
//    ordinary characters; no placeholder font or ZiTi special is left;
//  - the PK files are exactly tmp000.pk, ... with 128 characters each but the
//    last, pktype accepts each, and each glyph fills its character's em cell
//    (`factors[kind]` scales it; centred horizontally);
//  - dvipng -D dpi -Q 1 renders every page with each glyph's black pixels where
//    TeX placed the character (with `only_chinese`, also nothing else is black);
//  - dvips -D dpi finds every generated font.
// `blank` holds the records (kind, index) whose glyph must be all white.
judged_run check_whole_run(const run_paths& paths, const std::vector<double>& factors, bool only_chinese,
                           const std::set<std::pair<int, int>>& blank = {});

// Each glyph (GB 2312 index, or Unicode code point with `code_points`, PK
// glyph) matches the TrueType rendering of its own character, and better than
// those of its neighbours in the list (all glyphs from one source font, in
// index order); "" or the glyphs that do not.
std::string check_glyph_identity(const std::string& ttf, const std::vector<std::pair<int, const pk_char*>>& glyphs,
                                 bool code_points = false);

// The UTF-8 form of a code point below U+10000.
std::string utf8(uint32_t cp);
// The three-byte UTF-8 characters of a text whose lead byte is lead_first to
// lead_last (0xE0-0xEF: U+0800 on; 0xE4-0xE9: U+4E00 to U+9FFF), in order.
std::string three_byte_chars(const std::string& text, unsigned lead_first, unsigned lead_last);
