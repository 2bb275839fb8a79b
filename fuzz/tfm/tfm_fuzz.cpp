// tfm_fuzz: any bytes where a generated PK file should be, read back for the
// TFM file (read_pk_metrics) and made into one (make_tfm).
//
// Input: the file's bytes. Reading them must end with a reason or give the
// sizes that the strict PK reader of the tests finds (when it reads the file
// at all: it also decodes the rasters, which the TFM step skips, and is not
// given bitmaps of more than 4 million pixels); the same
// from the file and from memory. The TFM writer must then refuse the sizes
// with a reason or make a TFM file that a TFM reader takes and that carries
// them (check_tfm_for). Built as the replay test of the kept cases, with
// MOLVERAN_TFTOPL naming tftopl, the harness also has tftopl read every TFM
// file made: it must print no complaint.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "font_files.h"
#include "inproc.h"
#include "support/pk_reader.h"
#include "tfm/pk_metrics.h"
#include "tfm/tfm_write.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = scratch_dir() + "f.pk";
    write_file(path, data, size);
    pk_metrics m;
    std::string fault = read_pk_metrics(path.c_str(), m);
    pk_metrics from_memory;
    std::string memory_fault = parse_pk_metrics(std::vector<uint8_t>(data, data + size), from_memory);
    FUZZ_CHECK(fault == memory_fault, "\"" + fault + "\" from the file, \"" + memory_fault + "\" from memory");
    // The strict reader decodes every raster: only for bitmaps of a sensible
    // size (the sizes read before a fault included).
    uint64_t pixels = 0;
    for (const pk_char_metrics& c : m.chars)
        pixels += uint64_t(uint32_t(c.width)) * uint32_t(c.height);
    pk_file strict;
    // (The strict reader takes any identification byte; a PK file has 89.)
    bool strict_ok = pixels <= (1u << 22) &&
                     pk_read_bytes(std::vector<uint8_t>(data, data + size), &strict).empty() && strict.id == 89;
    if (!fault.empty()) {
        FUZZ_CHECK(!strict_ok, "refused (" + fault + ") what the strict reader reads");
        return 0;
    }
    FUZZ_CHECK(m.chars.size() == from_memory.chars.size(), "another count from memory");
    // The sizes as the tests' PK record holds them.
    pk_file pk{};
    pk.ds = m.ds;
    pk.cs = m.cs;
    pk.hppp = m.hppp;
    pk.vppp = m.vppp;
    for (const pk_char_metrics& c : m.chars) {
        pk_char p{};
        p.cc = c.cc;
        p.tfm = c.tfm;
        p.dx = c.dx;
        p.width = c.width;
        p.height = c.height;
        p.hoff = c.hoff;
        p.voff = c.voff;
        pk.chars.push_back(p);
    }
    if (strict_ok) {
        FUZZ_CHECK(strict.ds == pk.ds && strict.cs == pk.cs && strict.hppp == pk.hppp && strict.vppp == pk.vppp &&
                       strict.chars.size() == pk.chars.size(),
                   "the preamble or the count differs from the strict reader's");
        for (size_t i = 0; i < pk.chars.size(); i++) {
            const pk_char &a = strict.chars[i], &b = pk.chars[i];
            int32_t dx = a.form == 2 ? a.dx >> 16 : a.dx;
            FUZZ_CHECK(a.cc == b.cc && a.tfm == b.tfm && dx == b.dx && a.width == b.width && a.height == b.height &&
                           a.hoff == b.hoff && a.voff == b.voff,
                       "character " + std::to_string(i) + " differs from the strict reader's");
        }
    }
    std::vector<uint8_t> tfm = make_tfm(m, fault);
    if (!fault.empty()) {
        FUZZ_CHECK(tfm.empty(), "a TFM file and a reason");
        return 0;
    }
    fault = check_tfm_for(tfm, pk);
    FUZZ_CHECK(fault.empty(), fault);
#ifdef MOLVERAN_TFTOPL
    const std::string tfm_path = scratch_dir() + "f.tfm";
    write_file(tfm_path, tfm.data(), tfm.size());
    std::string command = std::string(MOLVERAN_TFTOPL) + " " + tfm_path + " " + scratch_dir() + "f.pl 2>&1";
    std::string complaints;
    FILE* p = popen(command.c_str(), "r");
    FUZZ_CHECK(p != nullptr, "tftopl does not start");
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        complaints.append(buf, n);
    FUZZ_CHECK(pclose(p) == 0 && complaints.empty(), "tftopl: " + complaints);
    FUZZ_CHECK(read_file(scratch_dir() + "f.pl").size() > 0, "tftopl wrote no property list");
#endif
    return 0;
}
