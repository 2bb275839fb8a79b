// pk_encode_fuzz: the PK encoder and the packet writer on fuzzed bitmaps.
//
// Input: width and height (two big-endian 16-bit words, taken as 1 + w % 4096
// and 1 + h % 4200, the height then cut so that the bitmap takes at most
// 256 KB: more than 4096 rows stay possible up to 496 pixels wide), hoff and voff (two more words, signed), a byte for the
// advance width (1 + b / 8 points), then the bitmap bytes, repeated as often as
// the bitmap needs. The encoder may refuse a bitmap only for one of its three
// limits (more than 4096 rows, more than 4096 runs, a raster above 65520
// bytes); otherwise its raster must decode (tests/support/pk_reader.h) to
// exactly the bitmap given, and the packet written into a PK file must read back
// with the same fields and the same bitmap.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/molveran.h"
#include "dvi/dvi_io.h"
#include "app/run.h"
#include "dvi/dvi_pass.h"
#include "dvi/fonts.h"
#include "inproc.h"
#include "pk/pk_encode.h"
#include "pk/pk_write.h"
#include "support/pk_reader.h"

namespace {

struct encoded {
    uint32_t length;
    int dyn_f, first_black;
};

struct encode_call {
    const std::vector<uint8_t>* bitmap;
    int width, height;
    uint8_t* out;
    encoded result;
};

void encode(void* context)
{
    encode_call& c = *static_cast<encode_call*>(context);
    c.result.length = pkbitimage(c.bitmap->data(), c.out, int16_t(c.width), int16_t(c.height),
                                 &c.result.dyn_f, &c.result.first_black);
}

struct write_call {
    std::string path;
    pk_char_info info;
    const uint8_t* raster;
};

// A PK file with the one character: pk_begin (quiet, 300 dpi, the PK template
// <scratch>/dpi$d/enc), the packet through pk_write_char, and pk_end.
void write_pk(void* context)
{
    write_call& c = *static_cast<write_call*>(context);
    options.quiet = 1;
    std::snprintf(options.pk_path, sizeof options.pk_path, "%sdpi$d/enc", scratch_dir().c_str());
    compute_pk_scaled_size();
    pk_begin(0);
    pk_write_char(c.info, c.raster);
    pk_end();
}

uint16_t word(const uint8_t* b) { return uint16_t(b[0] << 8 | b[1]); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 10)
        return 0;
    int width = 1 + word(data) % 4096, height = 1 + word(data + 2) % 4200;
    constexpr size_t MAX_BITMAP = 256 * 1024;
    if (size_t(width + 7) / 8 * size_t(height) > MAX_BITMAP)
        height = int(MAX_BITMAP / (size_t(width + 7) / 8));
    int hoff = int16_t(word(data + 4)), voff = int16_t(word(data + 6));
    double char_width = 1 + data[8] / 8.0;
    const uint8_t* bits = data + 9;
    size_t nbits = size - 9;
    size_t row_bytes = size_t(width + 7) / 8;
    std::vector<uint8_t> bitmap(row_bytes * size_t(height));
    for (size_t done = 0; done < bitmap.size(); done += nbits)
        std::memcpy(bitmap.data() + done, bits, std::min(nbits, bitmap.size() - done));
    std::vector<uint8_t> out(PK_OUT_SIZE);

    encode_call e{&bitmap, width, height, out.data(), {}};
    if (catch_end(encode, &e) >= 0) {
        // refused: only for one of the encoder's limits
        FUZZ_CHECK(height > PK_MAX_ROWS || size_t(width) * size_t(height) > PK_MAX_RUNS,
                   std::to_string(width) + " x " + std::to_string(height) + " refused");
        reset_run();
        return 0;
    }
    FUZZ_CHECK(e.result.length <= PK_OUT_SIZE && e.result.dyn_f >= 0 && e.result.dyn_f <= 14, "result");
    FUZZ_CHECK(e.result.first_black == ((bitmap[0] & 0x80) ? 128 : 0), "first_black");
    // The bitmap as a reader gives it back: spare bits of each row cleared.
    std::vector<uint8_t> want = bitmap;
    if (width % 8 != 0)
        for (int r = 0; r < height; r++)
            want[size_t(r) * row_bytes + row_bytes - 1] &= uint8_t(0xFF << (8 - width % 8));
    std::vector<uint8_t> decoded;
    std::string fault = pk_decode_raster(out.data(), e.result.length, e.result.dyn_f, e.result.first_black,
                                         width, height, &decoded);
    FUZZ_CHECK(fault.empty(), fault);
    FUZZ_CHECK(decoded == want, "the raster decodes to another bitmap");

    reset_options();
    options.dpix = options.dpiy = 300;
    options.mag = 1000;
    write_call w{scratch_dir() + "dpi888/enc000.pk",
                 pk_char_info{int(data[8] % 128), width, height, e.result.length, char_width, 29.6,
                              e.result.dyn_f, e.result.first_black, hoff, voff},
                 out.data()};
    int status = catch_end(write_pk, &w);
    reset_run();
    FUZZ_CHECK(status < 0, "pk_write_char refused the character");
    pk_file pk;
    fault = pk_read_file(w.path, &pk);
    FUZZ_CHECK(fault.empty(), fault);
    FUZZ_CHECK(pk.chars.size() == 1, "characters");
    const pk_char& c = pk.chars[0];
    FUZZ_CHECK(c.cc == w.info.cc && c.width == width && c.height == height && c.hoff == hoff && c.voff == voff &&
                   c.dyn_f == e.result.dyn_f && (c.first_black != 0) == (e.result.first_black != 0),
               "packet fields");
    FUZZ_CHECK(c.dx == int32_t(char_width / 72.27 * 300) && c.tfm == uint32_t(char_width / 29.6 * 1048576),
               "dx " + std::to_string(c.dx) + ", tfm " + std::to_string(c.tfm));
    FUZZ_CHECK(c.bitmap == want, "the packet reads back as another bitmap");
    return 0;
}
