// pz_writer: file images for the driver's tests, written the way the format's
// constants describe them (little-endian fields, scrambled or coded streams).
#include "pz_writer.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

#include "fontdrv/pz_format.h"

// The steps work modulo 256 and their order matters: a reader undoes them backwards, subtracting
// pos_b, applying the same XOR and adding pos_a. scramble keeps pos_a in 0 to 16 and pos_b in 0 to
// 18.
uint8_t scramble_byte(uint8_t t, int pos_a, int pos_b)
{
    uint8_t s = uint8_t(t - pos_a);
    s ^= pz::key_table_a[pos_a] ^ pz::key_table_b[pos_b];
    return uint8_t(s + pos_b);
}

bytes scramble(const bytes& plain, int index)
{
    // Position a counts down and b up, each with its own wrap, so the pair repeats after 17 x 19 =
    // 323 bytes. For index 20 the pairs run (3, 1), (2, 2), (1, 3), (0, 4), (16, 5).
    int a = index % 17, b = index % 19;
    bytes out;
    for (uint8_t t : plain) {
        out.push_back(scramble_byte(t, a, b));
        a = a == 0 ? 16 : a - 1;
        b = b == 18 ? 0 : b + 1;
    }
    return out;
}

bytes identity_code_table()
{
    bytes t(4 + 4 * 255, 0);
    t[0] = 255;
    // Node k stands at byte 4k. Nodes 1 to 127 link to nodes 2k and 2k + 1; from 128 on they hold
    // two byte values. For 0x41 the first seven bits lead from node 1 through 2, 5, 10, 20, 40 and
    // 80 to 160, and the last bit, 1, picks 2 x 32 + 1 = 0x41.
    for (int k = 1; k <= 255; k++) {
        uint8_t* n = &t[4 * k];
        if (k < 128) {
            n[2] = uint8_t(2 * k);
            n[3] = uint8_t(2 * k + 1);
        } else {
            n[0] = uint8_t(2 * (k - 128));
            n[1] = uint8_t(2 * (k - 128) + 1);
        }
    }
    return t;
}

static void put16(bytes& b, int v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

static void put32(bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back(uint8_t(v >> 8 * i));
}

static bytes stored_data(const pz_font& f, size_t i)
{
    const bytes& d = f.chars[i].data;
    if (f.version == 0 || f.version == 3 || f.coded)
        return d;
    return scramble(d, int(i));
}

bytes pz_image(const pz_font& f)
{
    bytes out;
    int last = f.first_char + int(f.chars.size()) - 1;
    if (f.version != 0) {
        put16(out, pz::FONT_MAGIC);
        put16(out, f.version);
    }
    put16(out, f.first_char);
    put16(out, last);
    put16(out, f.design_width);
    put16(out, f.design_height);
    if (f.version == 2) {
        int rs = f.record_size;
        if (rs < 0)
            for (const pz_char& c : f.chars)
                rs = std::max(rs, int(c.data.size()));
        put16(out, rs);
        put16(out, 0);
        for (size_t i = 0; i < f.chars.size(); i++) {
            bytes d = stored_data(f, i);
            // Padding comes after scrambling, so it is plain FF in the file; a record_size below
            // the data's length cuts the data.
            d.resize(size_t(rs), 0xFF);
            out.insert(out.end(), d.begin(), d.end());
        }
        return out;
    }
    bytes table = f.version == 3 ? (f.code_table.empty() ? identity_code_table() : f.code_table)
                                 : bytes();
    // Entries count from the start of the file, so header, index and version-3 table are all added
    // in: a lone version-1 character starts at 12 + 8 = 20.
    uint32_t offset = uint32_t(out.size() + 4 * (f.chars.size() + 1) + table.size());
    bytes body;
    // One pass more than there are characters writes the closing entry, the end of the last one,
    // without version-0 flags.
    for (size_t i = 0; i <= f.chars.size(); i++) {
        uint32_t e = offset + uint32_t(body.size());
        if (i < f.chars.size() && f.version == 0)
            e |= uint32_t(f.chars[i].dyn_f) << pz::V0_DYNF_SHIFT |
                 (f.chars[i].black_first ? pz::V0_BLACK_FIRST : 0u);
        put32(out, e);
        if (i < f.chars.size()) {
            bytes d = stored_data(f, i);
            body.insert(body.end(), d.begin(), d.end());
        }
    }
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::string write_temp(const bytes& image, const std::string& name)
{
    // CTest runs the test cases as parallel processes: each gets names of its own.
    std::string path = testing::TempDir() + "fontdrv_" + std::to_string(getpid()) + "_" + name;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    return path;
}

// Coordinates must lie in 0 to 255, since each goes out as one byte.
bytes polygons(const std::vector<std::vector<pt>>& contours)
{
    bytes s;
    for (const std::vector<pt>& c : contours) {
        for (pt p : c) {
            s.push_back(pz::EL_ABSOLUTE);
            s.push_back(uint8_t(p.x));
            s.push_back(uint8_t(p.y));
        }
        s.push_back(pz::EL_END);
    }
    s.push_back(pz::EL_END);
    return s;
}
