// catalogue_fuzz: the catalogue reader ccfonts.def and the opening of a
// kind's glyph font file, on a fuzzed catalogue.
//
// Input: one control byte, then the catalogue text.
//   bits 0-5  the kind whose glyph font is opened (modulo 54)
//   bits 6-7  the glyph font directory: hz/, hz\ (backslash), a path of about
//             240 characters, a path of about 260 characters
// The directory holds a.pz (a glyph font of the fuzzing font set), B.PZ (the
// same, found through the letter case rule) and bad.pz (not a glyph font). Whatever
// the text, every entry must hold at most 12 characters without blanks (a word
// may begin with a NUL byte, which leaves the name empty) and a scale of 10000
// or one in 5000..20000, and the run may end only through fatal.
#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/molveran.h"
#include "app/run.h"
#include "dvi/dvi_pass.h"
#include "fontdrv/fontdrv.h"
#include "inproc.h"
#include "pk/catalogue.h"

namespace {

std::string directory(int form)
{
    const std::string& s = scratch_dir();
    switch (form) {
    case 0:
        return s + "hz/";
    case 1:
        return s + "hz\\";
    default: {
        std::string d = s;
        while (d.size() < (form == 2 ? 240u : 262u))
            d += "./";
        return d + "hz/";
    }
    }
}

void open_kind(void* context)
{
    int kind = *static_cast<int*>(context);
    read_catalogue();
    for (const catalogue_entry& e : catalogue) {
        size_t n = strnlen(e.name, sizeof e.name);
        FUZZ_CHECK(n <= CATALOGUE_NAME_MAX, "name without its end");
        for (size_t i = 0; i < n; i++)
            FUZZ_CHECK(!isspace(static_cast<unsigned char>(e.name[i])), std::string("name '") + e.name + "'");
        FUZZ_CHECK(e.scale == 10000 || (e.scale >= 5000 && e.scale <= 20000), "scale " + std::to_string(e.scale));
    }
    index_buffer = static_cast<uint8_t*>(malloc(INDEX_BUFFER_SIZE));
    open_glyph_font(kind);
    fontdrv_close();
}

bool set_up()
{
    const std::string hz = scratch_dir() + "hz/";
    if (mkdir(hz.c_str(), 0777) != 0)
        abort();
    std::vector<uint8_t> font = read_file(std::string(MOLVERAN_FUZZ_FONTSET) + "/l1.pz");
    if (font.empty())
        abort();
    write_file(hz + "a.pz", font.data(), font.size());
    write_file(hz + "B.PZ", font.data(), font.size());
    write_file(hz + "bad.pz", "not a glyph font");
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || names_system_files(data, size))
        return 0;
    static const bool ready = set_up();
    (void)ready;
    write_file(scratch_dir() + "hz/ccfonts.def", data + 1, size - 1);
    reset_options();
    snprintf(options.hz_path, sizeof options.hz_path, "%s", directory(data[0] >> 6).c_str());
    snprintf(options.infile, sizeof options.infile, "%sin.dvi", scratch_dir().c_str());
    int kind = (data[0] & 63) % 54;
    int status = catch_end(open_kind, &kind);
    FUZZ_CHECK(status == -1 || status == 1, "status " + std::to_string(status));
    reset_run();
    reset_options();
    return 0;
}
