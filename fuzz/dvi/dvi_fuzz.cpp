// dvi_fuzz: the two DVI passes (no PK generation, -f) on a fuzzed DVI file.
//
// Input: one control byte, then the DVI file.
//   bits 0-1  picture specials: none, -b, -b1, -b0
//   bit 2     messages on (no -q)
//   bit 3     -m1500
//   bits 4-5  -r300, -r600, -r1200x600, -r72
// The scratch directory holds pictures that the seeds name (fig.pcx, pic.bmf
// with pic.pcx, bad.bmf). A run ends with status 0 or 1; after 0 the output
// must be a DVI file as the rewriting makes it (check_output_dvi), and
// converting that output once more must give it back byte for byte (it has
// nothing left to rewrite); after 1 no output file may be left.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "inproc.h"
#include "output_checks.h"
#include "pictures.h"

static const char* const modes[] = {nullptr, "-b", "-b1", "-b0"};
static const char* const resolutions[] = {"-r300", "-r600", "-r1200x600", "-r72"};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || names_system_files(data, size))
        return 0;
    static const bool ready = (make_pictures(scratch_dir()),
                               setenv("CCPKPATH", (scratch_dir() + "pk/dpi$d").c_str(), 1) == 0 &&
                                   setenv("CCHZPATH", scratch_dir().c_str(), 1) == 0);
    (void)ready;
    const std::string in = scratch_dir() + "in.dvi", out = scratch_dir() + "out.dvi";
    write_file(in, data + 1, size - 1);
    remove_tree(out);
    uint8_t control = data[0];
    std::vector<std::string> args = {"-f", "-y", resolutions[(control >> 4) & 3]};
    if (modes[control & 3] != nullptr)
        args.push_back(modes[control & 3]);
    if (!(control & 4))
        args.push_back("-q");
    if (control & 8)
        args.push_back("-m1500");
    args.push_back("in.dvi");
    args.push_back("out.dvi");
    int status = run_molveran(args);
    FUZZ_CHECK(status == 0 || status == 1, "status " + std::to_string(status));
    if (status == 0) {
        std::vector<uint8_t> first = read_file(out);
        std::string fault = check_output_dvi(first);
        FUZZ_CHECK(fault.empty(), fault);
        status = run_molveran({"-f", "-y", "-q", "out.dvi", "again.dvi"});
        FUZZ_CHECK(status == 0, "converting the output again: status " + std::to_string(status));
        FUZZ_CHECK(read_file(scratch_dir() + "again.dvi") == first, "converting the output again changes it");
    } else {
        FUZZ_CHECK(!file_exists(out), "a failed run left its output file");
    }
    return 0;
}
