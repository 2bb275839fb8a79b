// tfm_fuzz: the TFM writer (make_tfm) on any record of a generated font, as
// the PK generation keeps it of each PK file it writes.
//
// Input: the record, big-endian: ds, cs, hppp, vppp (4 bytes each), then per
// character 28 bytes: cc, tfm, dx, width, height, hoff, voff (4 bytes each,
// signed where the record's field is); a partial character at the end is left
// out. The writer must refuse the record with a reason or make a TFM file that
// a TFM reader takes and that carries it (check_tfm_for). Built as the replay
// test of the kept cases, with MOLVERAN_TFTOPL naming tftopl, the harness also
// has tftopl read every TFM file made: it must print no complaint.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "font_files.h"
#include "inproc.h"
#include "pk/pk_metrics.h"
#include "support/pk_reader.h"
#include "tfm/tfm_write.h"

static uint32_t be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 16)
        return 0;
    pk_metrics m{be32(data), be32(data + 4), be32(data + 8), be32(data + 12), {}};
    pk_file pk{};  // the same record as the tests' PK reader holds it
    pk.ds = m.ds;
    pk.cs = m.cs;
    pk.hppp = m.hppp;
    pk.vppp = m.vppp;
    for (size_t at = 16; at + 28 <= size; at += 28) {
        const uint8_t* p = data + at;
        pk_char_metrics c{int(int32_t(be32(p))), be32(p + 4), int32_t(be32(p + 8)), int(int32_t(be32(p + 12))),
                          int(int32_t(be32(p + 16))), int(int32_t(be32(p + 20))), int(int32_t(be32(p + 24)))};
        m.chars.push_back(c);
        pk_char q{};
        q.cc = c.cc;
        q.tfm = c.tfm;
        q.dx = c.dx;
        q.width = c.width;
        q.height = c.height;
        q.hoff = c.hoff;
        q.voff = c.voff;
        pk.chars.push_back(q);
    }
    std::string fault;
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
